/*
 * Checks window forms, their controls and the application's error box by driving real windows
 * through the Win32 API. The fixture gives each test a fresh application with a known title. Tests
 * create forms through it, set handlers or properties, trigger them with Show, Run or a message,
 * then read the outcome back from the window handles, the window region or rendered pixels.
 * Expected error boxes are closed by a helper thread that finds them by the application's title,
 * so the helper has to be started before the call that raises the error.
 */
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Form.h"
#include "shared/ShapeToControls.h"

#include "MessageBoxText.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <climits>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// Also the search key for the error box: ErrorBoxCloser looks for a dialog with exactly this
// title, so it must stay different from the caption DialogForm sets.
constexpr const char* kTitle = "Forms Test";

// The runner's window design: dialog frame around a 339 x 378 client area, on top, centred.
class DialogForm : public Form {
public:
    DialogForm()
    {
        SetCaption("Forms Test Dialog");
        SetBorderStyle(FormBorder::bsDialog);
        SetFormStyle(FormKind::fsStayOnTop);
        SetPosition(FormPosition::poScreenCenter);
        SetClientWidth(339);
        SetClientHeight(378);
    }
};

// Waits (at most 5 s) on its own thread for the application's error box, reads its text and presses OK,
// as a user would; the box blocks the thread that shows it.
class ErrorBoxCloser {
public:
    // The thread starts polling at once. Construct the closer before the call that fails, because
    // that call does not return until the box has been closed.
    ErrorBoxCloser() : m_thread([this] { run(); }) {}
    ~ErrorBoxCloser()
    {
        // Covers a test that leaves early without calling text(): destroying a thread that is
        // still joinable would terminate the process.
        if (m_thread.joinable())
            m_thread.join();
    }

    // The text of the box, or "(no box)" when none appeared.
    std::string text()
    {
        // Joining first means m_text is read only after the thread has finished writing it, so no
        // lock is needed. A second call would throw, as the thread is no longer joinable.
        m_thread.join();
        return m_text;
    }

private:
    void run()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        HWND box = nullptr;
        // "#32770" is the system's window class for dialogs, message boxes included. The box may
        // not exist yet when the thread starts, hence the polling every 10 ms; after the deadline
        // the loop ends with a null handle.
        while (!(box = FindWindowA("#32770", kTitle)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!box) {
            m_text = "(no box)";
            return;
        }
        m_text = qxtest::messageBoxText(box);
        // Posted rather than sent, so this thread does not wait on the box. The text has to be
        // read before this, since the box goes away once it handles IDOK.
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    }

    // Must be declared before m_thread: members are built in declaration order, and the thread
    // writes to this string as soon as it runs.
    std::string m_text;
    std::thread m_thread;
};

// Reads the lines out of the window itself, so that tests compare what the control really holds
// and not only what Items reports. An empty list, or a count of LB_ERR (-1), gives an empty
// vector.
std::vector<std::string> listBoxLines(HWND list)
{
    std::vector<std::string> lines;
    const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        lines.push_back(text);
    }
    return lines;
}

class FormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs before each test body, so tests can create forms straight away. The title set next
        // is what lets ErrorBoxCloser recognise this application's box.
        app.Initialize();
        app.SetTitle(kTitle);
    }

    Application app;
};

// A plain TEST without the fixture, as errorBoxText is a function of its argument alone. The last
// case fixes the edge: an empty message stays empty and gets no lone full stop.
TEST(Forms_ErrorBoxText, AppendsAFullStopUnlessThereIsOne)
{
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Failed to get data", "Failed to get data."},
        {"Invalid date.", "Invalid date."},
        {"Failed to set data for 'X'", "Failed to set data for 'X'."},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(errorBoxText(c.message), c.shown);
    }
}

TEST_F(FormsTest, Application_WindowIsHiddenOwnerOfForms)
{
    char title[64] = {};
    GetWindowTextA(app.Handle(), title, sizeof title);
    EXPECT_STREQ(title, kTitle);
    EXPECT_FALSE(IsWindowVisible(app.Handle()));
    EXPECT_EQ(GetParent(app.Handle()), nullptr);

    // The first form created becomes the main form; the application's hidden window is its owner,
    // not its parent.
    auto& form = app.CreateForm<DialogForm>();
    EXPECT_EQ(app.MainForm(), &form);
    EXPECT_EQ(GetWindow(form.Handle(), GW_OWNER), app.Handle());
}

TEST_F(FormsTest, Form_DialogFrameAroundDesignedClientArea)
{
    auto& form = app.CreateForm<DialogForm>();
    EXPECT_EQ(form.ClientWidth(), 339);
    EXPECT_EQ(form.ClientHeight(), 378);
    // Wine draws a 3-pixel dialog frame and a 19-pixel caption; the design's system drew 4 and 19
    // (347 x 405).
    EXPECT_EQ(form.Width(), 345);
    // 378 rows of client area, 19 of caption and 3 for each of the two frame edges: 378 + 19 + 6 =
    // 403. The width has no caption part: 339 + 6 = 345.
    EXPECT_EQ(form.Height(), 403);

    const auto style = static_cast<DWORD>(GetWindowLongA(form.Handle(), GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongA(form.Handle(), GWL_EXSTYLE));
    // WS_CAPTION is itself two bits, so the masked value is compared with the full mask; a test
    // for non-zero would also accept a window with just a border.
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), DWORD(WS_CAPTION | WS_SYSMENU));
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u) << "dialog frame is fixed";
    EXPECT_TRUE(exStyle & WS_EX_DLGMODALFRAME);
    EXPECT_TRUE(exStyle & WS_EX_TOPMOST) << "fsStayOnTop";
    char caption[64] = {};
    GetWindowTextA(form.Handle(), caption, sizeof caption);
    EXPECT_STREQ(caption, "Forms Test Dialog");
}

// The runner's sequence: created at zero size, brought to full size inside OnShow; the centring must use
// the size after OnShow and the window must become visible only after it.
TEST_F(FormsTest, Form_ShowRunsOnShowThenCentresBySizeAfterIt)
{
    auto& form = app.CreateForm<DialogForm>();
    form.OnCreate = nullptr;
    form.SetHeight(0);
    form.SetWidth(0);
    EXPECT_EQ(form.Width(), 0);
    EXPECT_EQ(form.Height(), 0);

    // Starts as true so that the test also fails when OnShow never runs.
    bool visibleDuringShow = true;
    form.OnShow = [&] {
        visibleDuringShow = form.Visible();
        form.SetHeight(405);
        form.SetWidth(347);
    };
    form.Show();

    RECT rect{};
    GetWindowRect(form.Handle(), &rect);
    EXPECT_FALSE(visibleDuringShow);
    EXPECT_TRUE(form.Visible());
    // On a screen 1024 wide this is (1024 - 347) / 2 = 338. Centring by the zero width from before
    // OnShow would give 512 instead.
    EXPECT_EQ(rect.left, (GetSystemMetrics(SM_CXSCREEN) - 347) / 2);
    EXPECT_EQ(rect.top, (GetSystemMetrics(SM_CYSCREEN) - 405) / 2);
    EXPECT_EQ(rect.right - rect.left, 347);
    EXPECT_EQ(rect.bottom - rect.top, 405);
}

// An exception in OnShow ends the handler there, shows the standard box and the show goes on.
TEST_F(FormsTest, Application_ExceptionInOnShowShowsErrorBoxAndShowGoesOn)
{
    auto& form = app.CreateForm<DialogForm>();
    bool laterStepRan = false;
    form.OnShow = [&] {
        throw std::runtime_error("Failed to get data for 'Interval'");
        laterStepRan = true;
    };
    // Started before Show, because the box opens inside Show and blocks this thread until the
    // helper presses OK.
    ErrorBoxCloser closer;
    form.Show();
    EXPECT_EQ(closer.text(), "Failed to get data for 'Interval'.");
    EXPECT_FALSE(laterStepRan);
    EXPECT_TRUE(form.Visible());
}

// Closing the main form inside OnShow lets the handler finish, then ends the loop; forms are freed last
// created first, each after its OnDestroy.
TEST_F(FormsTest, Application_ClosingMainFormInOnShowEndsRunAfterTheEvent)
{
    std::vector<std::string> events;
    auto& main = app.CreateForm<DialogForm>();
    auto& second = app.CreateForm<Form>();
    main.OnShow = [&] {
        main.Close();
        events.push_back("after close");
    };
    main.OnDestroy = [&] { events.push_back("main destroyed"); };
    second.OnDestroy = [&] { events.push_back("second destroyed"); };

    // Run frees the forms before it returns, so main and second must not be used below; the checks
    // go through app and the events vector, which outlives the handlers that write to it.
    app.Run();
    EXPECT_TRUE(app.Terminated());
    EXPECT_EQ(app.MainForm(), nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"after close", "second destroyed", "main destroyed"}));
}

// A click that another program posts to the button reaches OnClick; closing the main form there ends Run.
TEST_F(FormsTest, SpeedButton_PostedClickClosesMainFormAndEndsRun)
{
    auto& form = app.CreateForm<DialogForm>();
    auto& button = form.AddControl<SpeedButton>();
    button.SetBounds(16, 330, 306, 18);
    button.SetCaption("File CRC changes detected!");
    button.SetFlat(true);
    int clicks = 0;
    button.OnClick = [&] {
        ++clicks;
        form.Close();
    };

    // Looks the button up by class and caption, as another program has to, and so proves that it
    // is a real child window carrying its caption as window text.
    HWND found = FindWindowExA(form.Handle(), nullptr, kSpeedButtonClass, "File CRC changes detected!");
    ASSERT_EQ(found, button.Handle());
    // The message waits in the queue until Run's loop fetches it. It must be posted before Run,
    // which returns only after the click has closed the main form.
    PostMessageA(found, BM_CLICK, 0, 0);
    app.Run();
    EXPECT_EQ(clicks, 1);
}

TEST_F(FormsTest, SpeedButton_ExceptionInOnClickShowsErrorBox)
{
    auto& form = app.CreateForm<DialogForm>();
    auto& button = form.AddControl<SpeedButton>();
    button.SetBounds(0, 0, 50, 20);
    button.OnClick = [] { throw std::runtime_error("Click failed"); };
    ErrorBoxCloser closer;
    // Sent, not posted: OnClick and the error box run inside this call, without a message loop of
    // the test's own.
    SendMessageA(button.Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(closer.text(), "Click failed.");
}

TEST_F(FormsTest, ListBox_SortedSwitchSortsExistingLinesAndKeepsThemWhenOff)
{
    auto& form = app.CreateForm<DialogForm>();
    auto& list = form.AddControl<ListBox>();
    list.SetBounds(16, 52, 305, 277);
    list.SetItemHeight(13);
    for (const char* line : {"Z", "a", "B"})
        list.Items.Add(line);
    EXPECT_EQ(listBoxLines(list.Handle()), (std::vector<std::string>{"Z", "a", "B"})) << "unsorted appends";

    // Switching on reorders the lines already there: Z, a, B becomes a, B, Z. By character code
    // the capitals would come first, giving B, Z, a.
    list.SetSorted(true);
    EXPECT_EQ(listBoxLines(list.Handle()), (std::vector<std::string>{"a", "B", "Z"})) << "case ignored";
    list.Items.Add("c");
    EXPECT_EQ(listBoxLines(list.Handle()), (std::vector<std::string>{"a", "B", "c", "Z"}));

    // Switching off does not bring back the order of insertion. It only makes later lines append,
    // so "A" lands after "Z" although it would sort near the top.
    list.SetSorted(false);
    list.Items.Add("A");
    EXPECT_EQ(listBoxLines(list.Handle()), (std::vector<std::string>{"a", "B", "c", "Z", "A"}));
    EXPECT_EQ(list.Items.ToList(), listBoxLines(list.Handle()));
    EXPECT_EQ(SendMessageA(list.Handle(), LB_GETITEMHEIGHT, 0, 0), 13);
    EXPECT_EQ(GetParent(list.Handle()), form.Handle());
}

TEST_F(FormsTest, Label_AutoSizeFitsTextAndRightAlignedKeepsRightEdge)
{
    auto& form = app.CreateForm<DialogForm>();
    auto& label = form.AddControl<Label>();
    label.SetBounds(16, 358, 100, 40);
    label.SetCaption("Label5");
    EXPECT_EQ(label.Left(), 16);
    // The caption shrinks the 100 x 40 bounds to the text, 32 x 13, while the left edge stays at
    // 16. The numbers depend on the installed font.
    EXPECT_EQ(label.Width(), 32) << "MS Sans Serif 11 must be installed in the prefix";
    EXPECT_EQ(label.Height(), 13);

    auto& right = form.AddControl<Label>();
    right.SetAlignment(TextAlignment::taRightJustify);
    right.SetBounds(200, 0, 100, 20);
    right.SetCaption("Label5");
    // The right edge was set to 200 + 100 = 300. When the label narrows to its text, Left has to
    // move right by the width lost to keep that sum.
    EXPECT_EQ(right.Left() + right.Width(), 300);

    auto& fixed = form.AddControl<Label>();
    fixed.SetAutoSize(false);
    fixed.SetBounds(4, 8, 319, 37);
    fixed.SetCaption("Tollivandrian");
    EXPECT_EQ(fixed.Width(), 319);
    EXPECT_EQ(fixed.Height(), 37);
}

class ShapeForm : public DialogForm {
public:
    ShapeForm()
    {
        frame.SetShape(BevelShape::bsFrame);
        frame.SetAlign(ControlAlign::alClient);
        frame.SetVisible(false);
        box.SetBounds(8, 8, 50, 20);
        hidden.SetBounds(200, 360, 50, 10);
        hidden.SetVisible(false);
        list.SetBounds(16, 52, 305, 277);
    }
    // These initialisers run after the DialogForm base is built and before the constructor body,
    // so the body can already use the references.
    Bevel& frame = AddControl<Bevel>();
    Bevel& box = AddControl<Bevel>();
    Label& hidden = AddControl<Label>();
    ListBox& list = AddControl<ListBox>();
};

// Takes window coordinates, counted from the outer top left corner, not client ones. GetWindowRgn
// copies into a region that must already exist, hence the empty one.
bool inWindowRegion(HWND wnd, int x, int y)
{
    GdiObject region(CreateRectRgn(0, 0, 0, 0));
    // ERROR means that no region is set; the window then shows its full rectangle, so the point
    // counts as inside.
    if (GetWindowRgn(wnd, static_cast<HRGN>(region.get())) == ERROR)
        return true;
    return PtInRegion(static_cast<HRGN>(region.get()), x, y) != FALSE;
}

TEST_F(FormsTest, ShapeToControls_KeepsFrameAndVisibleControlsOnly)
{
    auto& form = app.CreateForm<ShapeForm>();
    ShapeToControls(form);
    // Offsets from window to client coordinates. With a 345 x 403 window around 339 x 378, b is 6
    // / 2 = 3 and t is 403 - 378 - 3 = 22. The bevel at (8, 8) sized 50 x 20 covers client columns
    // 8 to 57 and rows 8 to 27, so b + 57 is inside and b + 58 is not.
    const int b = (form.Width() - form.ClientWidth()) / 2;
    const int t = form.Height() - form.ClientHeight() - b;
    const struct {
        const char* where;
        int x, y;
        bool inside;
    } points[] = {
        {"outer frame", 1, 1, true},
        {"caption", form.Width() / 2, t - 3, true},
        {"bottom frame", form.Width() / 2, form.Height() - 1, true},
        {"client, no control", b + 2, t + 2, false},
        {"client under the hidden frame bevel", b + 100, t + 40, false},
        {"visible bevel", b + 10, t + 10, true},
        {"visible bevel, last pixel", b + 57, t + 27, true},
        {"right of visible bevel", b + 58, t + 10, false},
        {"list box", b + 100, t + 100, true},
        {"hidden label", b + 210, t + 362, false},
    };
    for (const auto& p : points) {
        SCOPED_TRACE(p.where);
        EXPECT_EQ(inWindowRegion(form.Handle(), p.x, p.y), p.inside);
    }

    // The runner restores the whole rectangle once it has findings.
    form.SetWindowShape(GdiObject(CreateRectRgn(0, 0, form.Width(), form.Height())));
    EXPECT_TRUE(inWindowRegion(form.Handle(), b + 2, t + 2));
}

// At zero size nothing is left, not even a control that fills the client area (it shrinks with it).
TEST_F(FormsTest, ShapeToControls_ZeroSizeFormShowsNothing)
{
    auto& form = app.CreateForm<ShapeForm>();
    form.frame.SetVisible(true);
    form.box.SetVisible(false);
    form.list.SetVisible(false);
    form.SetHeight(0);
    form.SetWidth(0);
    EXPECT_EQ(form.frame.Width(), 0);
    ShapeToControls(form);
    GdiObject region(CreateRectRgn(0, 0, 0, 0));
    // NULLREGION says that a region is set and that it is empty. A window with no region would
    // return ERROR, so the two cases are not confused.
    EXPECT_EQ(GetWindowRgn(form.Handle(), static_cast<HRGN>(region.get())), NULLREGION);
}

// Draws the form's client area (painted controls only) into a 32-bit bitmap.
std::vector<COLORREF> renderClient(Form& form)
{
    const int width = form.ClientWidth();
    const int height = form.ClientHeight();
    BITMAPINFO info{};
    // The negative height makes the bitmap top-down: index 0 is the top left pixel and index /
    // width is the row, which labelInk relies on.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    GdiObject bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    MemoryDC dc(CreateCompatibleDC(nullptr));
    SelectObjectScope select(dc.get(), bitmap.get());
    SendMessageA(form.Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.get()),
                 PRF_CLIENT | PRF_ERASEBKGND);
    // GDI may batch drawing calls; they have to be completed before the bitmap's memory is read
    // directly.
    GdiFlush();
    std::vector<COLORREF> pixels(static_cast<size_t>(width) * height);
    const auto* source = static_cast<const DWORD*>(bits);
    // A bitmap pixel holds blue in its low byte, a COLORREF holds red there, so the outer two are
    // swapped: 0x00112233 in the bitmap has red 0x11 and becomes RGB(0x11, 0x22, 0x33).
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = RGB(GetBValue(source[i]), GetGValue(source[i]), GetRValue(source[i]));
    return pixels;
}

class ShadowForm : public DialogForm {
public:
    ShadowForm()
    {
        for (auto* label : {&shadow, &title}) {
            label->SetAutoSize(false);
            label->SetAlignment(TextAlignment::taCenter);
            label->SetTransparent(true);
        }
        // Both labels have the same size, alignment and text, so the 2 pixel offset right and down
        // moves the grey glyphs by exactly that much.
        shadow.SetBounds(6, 10, 319, 37);
        title.SetBounds(4, 8, 319, 37);
        shadow.SetFont({"MS Sans Serif", 32, true, kColorGray});
        title.SetFont({"MS Sans Serif", 32, true, kColorBlack});
        shadow.SetCaption("Tollivandrian");
        title.SetCaption("Tollivandrian");
    }
    // Declaration order is creation order and thereby paint order: shadow has to come before title
    // for the black text to lie on top.
    Label& shadow = AddControl<Label>();
    Label& title = AddControl<Label>();
};

// The later label lies above the earlier one: every glyph pixel of the black title stays black where the
// grey twin overlaps it, and the grey shows beside it as a shadow.
TEST_F(FormsTest, Label_LaterTransparentLabelPaintsAboveEarlierOne)
{
    auto& form = app.CreateForm<ShadowForm>();
    const auto both = renderClient(form);
    form.shadow.SetVisible(false);
    // Without the shadow, the black pixels are just the title's own glyphs and serve as the
    // reference for the first picture.
    const auto titleOnly = renderClient(form);

    int titlePixels = 0, overwritten = 0, shadowPixels = 0;
    for (size_t i = 0; i < both.size(); ++i) {
        if (titleOnly[i] == kColorBlack) {
            ++titlePixels;
            overwritten += both[i] != kColorBlack;
        }
        shadowPixels += both[i] == kColorGray;
    }
    // The lower bounds on title and shadow pixels keep the test from passing on a blank picture,
    // where overwritten would be 0 as well.
    EXPECT_GT(titlePixels, 500);
    EXPECT_EQ(overwritten, 0);
    EXPECT_GT(shadowPixels, 100);
}

struct InkBox {
    int pixels = 0;
    int rows = 0;
};

// The black pixels a label draws, and how many rows they span.
InkBox labelInk(Application& app, const Font& font)
{
    // Each call adds another form to the application, so the labels measured never share a
    // picture.
    auto& form = app.CreateForm<DialogForm>();
    auto& label = form.AddControl<Label>();
    label.SetFont(font);
    label.SetCaption("Tollivandrian");
    const auto pixels = renderClient(form);
    const int width = form.ClientWidth();
    InkBox ink;
    int top = INT_MAX, bottom = -1;
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (pixels[i] != kColorBlack)
            continue;
        ++ink.pixels;
        top = std::min(top, static_cast<int>(i) / width);
        bottom = std::max(bottom, static_cast<int>(i) / width);
    }
    // With no black pixel, top stays INT_MAX and bottom -1, which gives 0 rows. Ink in rows 3 to
    // 12 gives 12 - 3 + 1 = 10.
    ink.rows = bottom >= top ? bottom - top + 1 : 0;
    return ink;
}

// Each designed font height draws its glyphs at that height, and bold draws heavier than regular.
TEST_F(FormsTest, Font_DesignedHeightsDrawAtSizeAndBoldIsHeavier)
{
    const struct {
        int height;
        // Lower than the font height, as the text drawn has no descenders and so does not fill the
        // whole height.
        int minRows;
    } cases[] = {{11, 9}, {13, 10}, {32, 22}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        const InkBox regular = labelInk(app, {"MS Sans Serif", c.height, false, kColorBlack});
        const InkBox bold = labelInk(app, {"MS Sans Serif", c.height, true, kColorBlack});
        EXPECT_GE(regular.rows, c.minRows);
        EXPECT_GE(bold.rows, c.minRows);
        // Bold must have over a tenth more ink: 200 regular pixels call for at least 221 bold
        // ones.
        EXPECT_GT(bold.pixels, regular.pixels * 11 / 10);
    }
}

} // namespace
