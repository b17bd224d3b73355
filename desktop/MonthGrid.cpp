/*
 * Gathers what the desktop month calendar shows into one plain value, then draws or measures it.
 * The clock, the user's formats, the settings and the registry are read while that value is built;
 * painting and measuring are given only the value and a position. Both use the same kind of GDI
 * text painter, so an extent measured first fits the drawing made afterwards.
 */
#include "desktop/MonthGrid.h"

#include "core/MonthLayout.h"
#include "platform/Bitmap.h"
#include "platform/Regional.h"
#include "reminders/EntryStore.h"
#include "shared/RegistryEnhanced.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

namespace {

// SmallInt and Byte can go through asInteger() because Variant keeps every integer kind in the
// same field: a Byte of 200 gives "200". Kinds such as Boolean or Double give an empty text.
std::string valueText(const core::Variant& value)
{
    switch (value.kind()) {
    case core::VarKind::String:
        return value.asString();
    case core::VarKind::Integer:
    case core::VarKind::SmallInt:
    case core::VarKind::Byte:
        return std::to_string(value.asInteger());
    default:
        return "";
    }
}

} // namespace

std::vector<std::pair<std::string, std::string>> TodaysEntries(TRegistryEnhanced& Reg, core::TDateTime day)
{
    Reg.RootKey = hkLocalMachine;
    Reg.Key = EntryValueKey(day);
    core::StringList names;
    try {
        Reg.GetValueNames("", names);
    } catch (const std::exception&) {
        // Drops names gathered before the failure, so a day is listed whole or not at all.
        names.clear();
    }
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return lstrcmpiA(a.c_str(), b.c_str()) < 0;
    });
    std::vector<std::pair<std::string, std::string>> entries;
    for (const std::string& name : names) {
        core::Variant value;
        // Outside the try block, so a failed read reaches the caller. The Variant is new in each
        // round; one left Empty gives the name and a trailing blank.
        Reg.ReadValue(name, value);
        entries.emplace_back(name, name + " " + valueText(value));
    }
    return entries;
}

core::MonthGridContent MonthGridContentFor(TRegistryEnhanced& Reg, const TCalendarSettings& settings)
{
    // One clock reading serves the grid, the long date and the entries, so midnight cannot split
    // them over two days.
    const core::TDateTime now = platform::now();
    const core::DateParts today = core::decodeDate(now);
    const platform::RegionalFormats formats = platform::userRegionalFormats();

    core::MonthGridContent content;
    content.year = today.year;
    content.month = today.month;
    content.day = today.day;
    content.longDate = core::formatDateTime(formats.longDate, now, formats.names);
    content.weekLetters = settings.WeekLetters;
    content.order = settings.Order;
    content.size = settings.Size;
    content.frameIt = settings.FrameIT;
    content.borderColour = platform::resolveColour(settings.Bordercolor);
    content.fontColour = platform::resolveColour(settings.Fontcolor);
    content.noteFontColour = platform::resolveColour(settings.NoteFontcolor);
    content.highlightColour = platform::resolveColour(settings.HighLightcolor);
    content.highlightFontColour = platform::resolveColour(settings.HighLightFont);
    // The entries are read before anything is drawn: a value that cannot be read ends the
    // drawing, and no wallpaper is written on that pass either way.
    content.entries = TodaysEntries(Reg, core::dateOf(now));
    return content;
}

void PaintMonthGrid(const core::MonthGridContent& content, platform::DibSection& image, int x, int y)
{
    platform::DibTextPainter text(image);
    core::paintMonthGrid(image.image(), x, y, content, text);
}

core::Rect MonthGridExtent(const core::MonthGridContent& content, int x, int y)
{
    // Any section measures alike: its DC is compatible with the screen.
    platform::DibSection measuring(1, 1, core::PixelFormat::pf8bit);
    platform::DibTextPainter text(measuring);
    return core::monthGridExtent(x, y, content, text);
}
