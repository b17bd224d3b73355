// Forms at a DPI other than 96: the design (96-DPI pixels) is shown scaled, fonts included, and a form
// told that its monitor changed scale (WM_DPICHANGED) lays itself out again for it.

#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Dpi.h"
#include "platform/Form.h"
#include "platform/ListView.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace platform;

namespace {

// A dialog with one of each windowed control and an autosized label, all at design positions.
class DesignForm : public Form {
public:
    DesignForm()
        : Text(AddControl<Label>()), Button(AddControl<SpeedButton>()), Lines(AddControl<ListBox>()),
          Rows(AddControl<ListView>())
    {
        SetCaption("DPI Test");
        SetBorderStyle(FormBorder::bsDialog);
        SetClientWidth(300);
        SetClientHeight(200);
        Text.SetBounds(10, 10, 0, 0);
        Text.SetCaption("A label that sizes itself");
        Button.SetBounds(200, 160, 73, 25);
        Button.SetCaption("&Dismiss");
        Lines.SetBounds(10, 40, 120, 100);
        Lines.SetItemHeight(13);
        Rows.SetBounds(140, 40, 150, 100);
        Rows.AddColumn("Date", 60);
        Rows.AddColumn("Event", 80);
    }
    Label& Text;
    SpeedButton& Button;
    ListBox& Lines;
    ListView& Rows;
};

RECT childRect(HWND child)
{
    RECT rect{};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

RECT clientRect(HWND window)
{
    RECT rect{};
    GetClientRect(window, &rect);
    return rect;
}

// The character height of the font a control window uses.
int fontHeight(HWND control)
{
    auto font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    LOGFONTA logFont{};
    GetObjectA(font, sizeof logFont, &logFont);
    return logFont.lfHeight < 0 ? -logFont.lfHeight : logFont.lfHeight;
}

// Sends what the system sends when the window moves to a monitor at `dpi`.
void moveToMonitorAt(Form& form, int dpi)
{
    RECT suggested{};
    GetWindowRect(form.Handle(), &suggested);
    OffsetRect(&suggested, 7, 5);
    SendMessageA(form.Handle(), kDpiChangedMessage, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&suggested));
}

class DpiScaling : public ::testing::Test {
protected:
    void SetUp() override { app.Initialize(); }
    Application app;
};

} // namespace

TEST_F(DpiScaling, FormMovedToAnotherScaleLaysOutTheDesignAtThatScale)
{
    auto& form = app.CreateForm<DesignForm>();
    ASSERT_EQ(systemDpi(), form.Dpi());

    for (const int dpi : {144, 192, 120, 96}) {
        SCOPED_TRACE(testing::Message() << dpi << " DPI");
        RECT before{};
        GetWindowRect(form.Handle(), &before);
        moveToMonitorAt(form, dpi);
        const auto px = [&](int design) { return MulDiv(design, dpi, 96); };
        EXPECT_EQ(dpi, form.Dpi());

        // The design stays as it was; the window shows it at the new scale, where the system suggested.
        EXPECT_EQ(300, form.ClientWidth());
        EXPECT_EQ(200, form.ClientHeight());
        EXPECT_EQ(px(300), clientRect(form.Handle()).right);
        EXPECT_EQ(px(200), clientRect(form.Handle()).bottom);
        RECT after{};
        GetWindowRect(form.Handle(), &after);
        EXPECT_EQ(before.left + 7, after.left);
        EXPECT_EQ(before.top + 5, after.top);

        const RECT button = childRect(form.Button.Handle());
        EXPECT_EQ(px(200), button.left);
        EXPECT_EQ(px(160), button.top);
        EXPECT_EQ(px(273), button.right);
        EXPECT_EQ(px(185), button.bottom);
        const RECT lines = childRect(form.Lines.Handle());
        EXPECT_EQ(px(10), lines.left);
        EXPECT_EQ(px(140), lines.bottom);
        EXPECT_EQ(px(13), static_cast<int>(SendMessageA(form.Lines.Handle(), LB_GETITEMHEIGHT, 0, 0)));
        EXPECT_EQ(px(11), fontHeight(form.Lines.Handle()));
        EXPECT_EQ(px(11), fontHeight(form.Rows.Handle()));
        EXPECT_EQ(px(150), childRect(form.Rows.Handle()).right - px(140));
        EXPECT_EQ(px(60), static_cast<int>(SendMessageA(form.Rows.Handle(), LVM_GETCOLUMNWIDTH, 0, 0)));
        EXPECT_EQ(60, form.Rows.ColumnWidth(0));
    }
}

// A shape given in design pixels (as the runner's window gives its own) covers the scaled window.
TEST_F(DpiScaling, WindowShapeIsScaledWithTheForm)
{
    auto& form = app.CreateForm<DesignForm>();
    moveToMonitorAt(form, 192);
    form.SetWindowShape(GdiObject(CreateRectRgn(0, 0, form.Width(), form.Height())));
    GdiObject shape(CreateRectRgn(0, 0, 0, 0));
    ASSERT_NE(ERROR, GetWindowRgn(form.Handle(), static_cast<HRGN>(shape.get())));
    RECT box{};
    GetRgnBox(static_cast<HRGN>(shape.get()), &box);
    RECT window{};
    GetWindowRect(form.Handle(), &window);
    EXPECT_NEAR(window.right - window.left, box.right, 2);
    EXPECT_NEAR(window.bottom - window.top, box.bottom, 2);
}
