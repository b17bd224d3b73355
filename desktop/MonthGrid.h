#pragma once

#include "core/DateTime.h"
#include "core/MonthLayout.h"
#include "reminders/CalendarSettings.h"

#include <string>
#include <utility>
#include <vector>

class TRegistryEnhanced;
namespace platform {
class DibSection;
}

// The entries stored for `day` as the month grid lists them: each the value's name and
// its line (the name, a blank and the value's text; an integer value gives its decimal
// text), sorted by name with the platform's case-insensitive comparison. Leaves Reg at
// hkLocalMachine and the day's entry key. A day that cannot be listed has no entries; a
// value that cannot be read raises the registry's exception.
std::vector<std::pair<std::string, std::string>> TodaysEntries(TRegistryEnhanced& Reg, core::TDateTime day);

// The desktop month calendar is drawn in two steps. The content: today (platform::now()) in
// the user's formats, the settings' letters, order, size and colours, and today's entries (a
// value that cannot be read raises the registry's exception).
core::MonthGridContent MonthGridContentFor(TRegistryEnhanced& Reg, const TCalendarSettings& settings);
// The drawing of that content with GDI text into the 8-bit image with the grid's top-left
// corner at (x, y): everything black but the header band, the day numbers with today framed,
// and today's entries under the grid.
void PaintMonthGrid(const core::MonthGridContent& content, platform::DibSection& image, int x, int y);
// The rectangle that holds everything but black that PaintMonthGrid draws at (x, y), with
// texts measured as GDI draws them.
core::Rect MonthGridExtent(const core::MonthGridContent& content, int x, int y);
