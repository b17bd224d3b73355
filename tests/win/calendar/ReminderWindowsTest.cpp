// The alert and warning windows as designed: frame, size, stacking, the controls' places and fonts, and
// texts that fit their boxes.

#include "CalendarWindowsFixture.h"

#include "platform/Font.h"

#include <gtest/gtest.h>

namespace {

using namespace qxtest;

// Compares the alert and warning windows, once started, with fixed design values in pixels: each
// test sets the clock, starts the calendar and reads the live form, handing its controls to
// expectPlaces as a table of these records. In bounds the last two RECT members hold width and
// height, not the right and bottom edges, so {192, 137, 73, 25} means a control that ends at x 265
// and y 162.
struct Place {
    const char* name;
    const platform::Control* control;
    RECT bounds;
};

void expectPlaces(const std::vector<Place>& places)
{
    // The trace puts the control's name into each failure, and since EXPECT does not stop the
    // loop, one run reports every misplaced control.
    for (const auto& p : places) {
        SCOPED_TRACE(p.name);
        const RECT r = p.control->BoundsRect();
        EXPECT_EQ(r.left, p.bounds.left);
        EXPECT_EQ(r.top, p.bounds.top);
        EXPECT_EQ(r.right - r.left, p.bounds.right);
        EXPECT_EQ(r.bottom - r.top, p.bounds.bottom);
    }
}

class ReminderWindowsTest : public CalendarFixture {};

TEST_F(ReminderWindowsTest, AlertWindowAsDesigned)
{
    setNow(core::encodeDateTime(2026, 12, 16, 14, 5, 10));
    start();
    TForm2& f = *Form2;
    EXPECT_EQ(f.Caption(), "Event alert!");
    EXPECT_EQ(f.ClientWidth(), 272);
    EXPECT_EQ(f.ClientHeight(), 171);
    EXPECT_TRUE(GetWindowLongA(f.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    // A zero result means that none of the three bits is set: no sizing border, no minimize box
    // and no maximize box.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(f.Handle(), GWL_STYLE)) &
                  (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX),
              0u);
    // Back to front, as the design lists them.
    const platform::Control* order[] = {&f.Bevel3, &f.Bevel1,       &f.Label1, &f.Label2,
                                        &f.Bevel2, &f.SpeedButton1, &f.Label3, &f.SpeedButton2};
    // ASSERT ends the test here on another count, so the loop below cannot ask ControlAt for an
    // index that does not exist.
    ASSERT_EQ(f.ControlCount(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(&f.ControlAt(i), order[i]) << i;
    // Label2 lies 2 pixels right of and below Label1 and in front of it, and both end at x 257 (8
    // + 249 and 10 + 247). The buttons touch: 119 + 73 = 192.
    expectPlaces({{"Bevel3", &f.Bevel3, {7, 136, 257, 27}},
                  {"Bevel1", &f.Bevel1, {0, 0, 272, 171}},
                  {"Label1", &f.Label1, {8, 8, 249, 33}},
                  {"Label2", &f.Label2, {10, 10, 247, 33}},
                  {"Bevel2", &f.Bevel2, {8, 48, 257, 81}},
                  {"SpeedButton1", &f.SpeedButton1, {192, 137, 73, 25}},
                  {"Label3", &f.Label3, {16, 56, 241, 65}},
                  {"SpeedButton2", &f.SpeedButton2, {119, 137, 73, 25}}});
    EXPECT_EQ(f.SpeedButton1.Caption(), "&Dismiss");
    EXPECT_EQ(f.SpeedButton2.Caption(), "&Later");
    EXPECT_TRUE(f.SpeedButton1.Flat() && f.SpeedButton2.Flat());
    EXPECT_EQ(f.Label1.Font().Height, 24);
    EXPECT_EQ(f.Label1.Font().Color, GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(f.Label2.Font().Color, platform::kColorWhite);
    EXPECT_TRUE(f.Label1.Transparent() && f.Label2.Transparent());
    EXPECT_TRUE(f.Label3.Font().Bold);

    // The longest date and time of the default formats fits the label.
    const SIZE date = platform::measureText(f.Label1.Font(), "12/31/2026 12:59:59 PM", DT_SINGLELINE);
    // The limits are the size of Label2, the narrower of the two overlapping labels, so a text
    // that fits here also fits the 249 pixels of Label1.
    EXPECT_LE(date.cx, 247);
    EXPECT_LE(date.cy, 33);
}

TEST_F(ReminderWindowsTest, WarningWindowAsDesigned)
{
    setNow(core::encodeDateTime(2026, 12, 16, 12, 0, 0));
    start();
    TForm3& f = *Form3;
    EXPECT_EQ(f.Caption(), "Event warning!");
    EXPECT_EQ(f.ClientWidth(), 409);
    EXPECT_EQ(f.ClientHeight(), 280);
    EXPECT_FALSE(GetWindowLongA(f.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST) << "not kept on top";
    // Label1 sits 3 pixels inside Bevel2 on every side: 8 + 3 = 11 on the left and 11 + 387 = 398
    // against 401 on the right.
    expectPlaces({{"Bevel3", &f.Bevel3, {8, 247, 393, 27}},
                  {"Bevel1", &f.Bevel1, {0, 0, 409, 280}},
                  {"Bevel2", &f.Bevel2, {8, 8, 393, 25}},
                  {"Label1", &f.Label1, {11, 11, 387, 19}},
                  {"SpeedButton2", &f.SpeedButton2, {327, 248, 73, 25}},
                  {"ListView1", &f.ListView1, {8, 40, 393, 201}}});
    EXPECT_EQ(f.Label1.Caption(), "Obsolete event's found");
    EXPECT_TRUE(f.Label1.Font().Bold);
    EXPECT_EQ(f.SpeedButton2.Caption(), "&Dismiss");
    const platform::ListView& list = f.ListView1;
    EXPECT_FALSE(list.Border());
    EXPECT_FALSE(list.ShowColumnHeaders());
    EXPECT_TRUE(list.GridLines());
    EXPECT_TRUE(list.RowSelect());
    EXPECT_TRUE(list.ReadOnly());
    EXPECT_FALSE(list.ColumnClick());
    ASSERT_EQ(list.ColumnCount(), 3);
    EXPECT_EQ(list.ColumnCaption(0), "Date");
    EXPECT_EQ(list.ColumnCaption(1), "Time");
    EXPECT_EQ(list.ColumnCaption(2), "Event");
    // The first two columns take 60 pixels each, which leaves 393 - 120 = 273 for the event text.
    // This holds only while no border or vertical scroll bar narrows the client area.
    EXPECT_EQ(list.ClientWidth() - 120, 273);
}

} // namespace
