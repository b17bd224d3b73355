/*
 * Reads the desktop calendar's settings from the registry into one structure, together with the
 * current day and the list of entry days. The structure is first put back to its defaults, then
 * each value is read on its own through Loader, so one bad value does not cost the others. The
 * first error is held back and raised at the very end, when everything that could be read is in
 * place.
 */
#include "calendar/CalendarSettings.h"

#include "calendar/EntryStore.h"
#include "platform/Regional.h"
#include "shared/RegistryEnhanced.h"

#include <exception>

namespace {

constexpr std::size_t kWeekLetters = 7;
constexpr std::size_t kImagePathLimit = 255;

// Runs the reads one by one; a read that raises leaves its setting at the default, and the first error
// is kept to be raised once all reads are done.
class Loader {
public:
    explicit Loader(TRegistryEnhanced& reg) : m_reg(reg) {}

    // Exceptions of any type are caught, and later ones are dropped once one is held. The error
    // stays hidden unless raiseFirstError is called after the last read.
    template <typename Read> void guarded(Read read)
    {
        try {
            read();
        } catch (...) {
            if (!m_firstError)
                m_firstError = std::current_exception();
        }
    }

    void flag(const char* name, bool& target)
    {
        guarded([&] {
            // The target still holds its default here and serves as the fallback: a flag that
            // defaults to true passes 1. Any nonzero result counts as true.
            const std::int32_t fallback = target ? 1 : 0;
            target = ReadIntegerSetting(HKEY_LOCAL_MACHINE, std::string("\\") + kCalendarSettingsKey, name,
                                        fallback) != 0;
        });
    }

    template <typename T> void integer(const char* name, T& target)
    {
        guarded([&] {
            core::Variant v;
            select();
            m_reg.ReadValue(name, v);
            // A value of another kind is ignored without an error, and the default stands.
            if (v.isInteger())
                target = static_cast<T>(v.asInteger());
        });
    }

    void text(const char* name, std::string& target, std::size_t limit)
    {
        guarded([&] {
            core::Variant v;
            select();
            m_reg.ReadValue(name, v);
            if (v.isString())
                target = v.asString().substr(0, limit);
        });
    }

    void raiseFirstError() const
    {
        if (m_firstError)
            std::rethrow_exception(m_firstError);
    }

private:
    // Selects the settings key afresh for each read, so that a read does not depend on where the
    // shared registry component was left.
    void select()
    {
        m_reg.RootKey = hkLocalMachine;
        m_reg.Key = kCalendarSettingsKey;
    }

    TRegistryEnhanced& m_reg;
    std::exception_ptr m_firstError;
};

} // namespace

void LoadCalendarSettings(TRegistryEnhanced& Reg, TCalendarSettings& S, core::DateParts& wallpaperDay,
                          core::StringList& entryDates)
{
    // Has to come before the reads: a failed read leaves its field untouched, which must then be
    // the default and not a value from an earlier load.
    S = TCalendarSettings{};
    entryDates.clear();
    Loader load(Reg);
    Reg.RootKey = hkLocalMachine;
    Reg.Key = kCalendarSettingsKey;

    load.text("Days", S.WeekLetters, kWeekLetters);
    // Makes the text exactly 7 characters, whatever was read: "MTW" becomes "MTW____".
    S.WeekLetters.resize(kWeekLetters, '_');
    load.integer("Order", S.Order);

    load.flag("Wallpaper", S.Wallpaper);
    load.flag("Enabled", S.Enabled);
    load.flag("Background", S.Background);
    load.flag("ImageShift", S.ImageShift);

    load.text("DefaultImage", S.DefaultImage, kImagePathLimit);

    load.integer("ImagePos", S.ImagePos);
    // Only the low 8 bits of the cell size count: 300 gives 44.
    load.integer("Size", S.Size);
    load.integer("Left", S.Left);
    load.integer("Top", S.Top);

    load.flag("FrameIT", S.FrameIT);
    load.flag("PopUP", S.PopUP);
    load.flag("CleanUP", S.CleanUP);

    load.integer("Backgroundcolor", S.Backgroundcolor);
    load.integer("Bordercolor", S.Bordercolor);
    load.integer("Fontcolor", S.Fontcolor);
    load.integer("NoteFontcolor", S.NoteFontcolor);
    load.integer("HighLightcolor", S.HighLightcolor);
    load.integer("HighLightFont", S.HighLightFont);

    wallpaperDay = core::decodeDate(platform::today());

    // Guarded as well, so that an error here cannot replace one already held from the settings.
    load.guarded([&] { LoadEntryDates(Reg, entryDates); });
    // A caller that catches this error still has the settings, the day and the dates that were
    // loaded.
    load.raiseFirstError();
}
