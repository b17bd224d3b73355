#include "reminders/CalendarSettings.h"

#include "platform/Regional.h"
#include "reminders/EntryStore.h"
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
            const std::int32_t fallback = target ? 1 : 0;
            target = ReadIntegerSetting(HKEY_LOCAL_MACHINE, kCalendarKey, name, fallback) != 0;
        });
    }

    template <typename T> void integer(const char* name, T& target)
    {
        guarded([&] {
            core::Variant v;
            select();
            m_reg.ReadValue(name, v);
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
    void select()
    {
        m_reg.RootKey = hkLocalMachine;
        m_reg.Key = kCalendarKey;
    }

    TRegistryEnhanced& m_reg;
    std::exception_ptr m_firstError;
};

} // namespace

void LoadCalendarSettings(TRegistryEnhanced& Reg, TCalendarSettings& S, core::DateParts& wallpaperDay,
                          core::StringList& entryDates)
{
    S = TCalendarSettings{};
    entryDates.clear();
    Loader load(Reg);
    Reg.RootKey = hkLocalMachine;
    Reg.Key = kCalendarKey;

    load.text(valueName::kDays, S.WeekLetters, kWeekLetters);
    S.WeekLetters.resize(kWeekLetters, '_');
    load.integer(valueName::kOrder, S.Order);

    load.flag(valueName::kWallpaper, S.Wallpaper);
    load.flag(valueName::kEnabled, S.Enabled);
    load.flag(valueName::kBackground, S.Background);
    load.flag(valueName::kImageShift, S.ImageShift);

    load.text(valueName::kDefaultImage, S.DefaultImage, kImagePathLimit);

    load.integer(valueName::kImagePos, S.ImagePos);
    // Only the low 8 bits of the cell size count: 300 gives 44.
    load.integer(valueName::kSize, S.Size);
    load.integer(valueName::kLeft, S.Left);
    load.integer(valueName::kTop, S.Top);

    load.flag(valueName::kFrameIT, S.FrameIT);
    load.flag(valueName::kPopUP, S.PopUP);
    load.flag(valueName::kCleanUP, S.CleanUP);

    load.integer(valueName::kBackgroundcolor, S.Backgroundcolor);
    load.integer(valueName::kBordercolor, S.Bordercolor);
    load.integer(valueName::kFontcolor, S.Fontcolor);
    load.integer(valueName::kNoteFontcolor, S.NoteFontcolor);
    load.integer(valueName::kHighLightcolor, S.HighLightcolor);
    load.integer(valueName::kHighLightFont, S.HighLightFont);

    wallpaperDay = core::decodeDate(platform::today());

    load.guarded([&] { LoadEntryDates(Reg, entryDates); });
    load.raiseFirstError();
}
