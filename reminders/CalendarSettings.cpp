#include "reminders/CalendarSettings.h"

#include "platform/Regional.h"
#include "reminders/EntryStore.h"
#include "shared/RegistryEnhanced.h"

#include <exception>
#include <type_traits>
#include <variant>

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

// The settings between the week letters and the colours, in the order of the settings table, each read as
// its member's type: a flag, the one text (the default image, at most kImagePathLimit characters) or a
// number. Only the low 8 bits of the cell size count: 300 gives 44.
struct CalendarValue {
    const char* name;
    std::variant<bool TCalendarSettings::*, std::string TCalendarSettings::*,
                 std::int32_t TCalendarSettings::*, std::uint8_t TCalendarSettings::*>
        member;
};

const CalendarValue kCalendarValues[] = {
    {valueName::kOrder, &TCalendarSettings::Order},
    {valueName::kWallpaper, &TCalendarSettings::Wallpaper},
    {valueName::kEnabled, &TCalendarSettings::Enabled},
    {valueName::kBackground, &TCalendarSettings::Background},
    {valueName::kImageShift, &TCalendarSettings::ImageShift},
    {valueName::kDefaultImage, &TCalendarSettings::DefaultImage},
    {valueName::kImagePos, &TCalendarSettings::ImagePos},
    {valueName::kSize, &TCalendarSettings::Size},
    {valueName::kLeft, &TCalendarSettings::Left},
    {valueName::kTop, &TCalendarSettings::Top},
    {valueName::kFrameIT, &TCalendarSettings::FrameIT},
    {valueName::kPopUP, &TCalendarSettings::PopUP},
    {valueName::kCleanUP, &TCalendarSettings::CleanUP},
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
    for (const CalendarValue& value : kCalendarValues)
        std::visit(
            [&](auto member) {
                using Target = std::remove_reference_t<decltype(S.*member)>;
                if constexpr (std::is_same_v<Target, bool>)
                    load.flag(value.name, S.*member);
                else if constexpr (std::is_same_v<Target, std::string>)
                    load.text(value.name, S.*member, kImagePathLimit);
                else
                    load.integer(value.name, S.*member);
            },
            value.member);
    for (const CalendarColour& colour : kCalendarColours)
        load.integer(colour.value, S.*colour.field);

    wallpaperDay = core::decodeDate(platform::today());

    load.guarded([&] { LoadEntryDates(Reg, entryDates); });
    load.raiseFirstError();
}
