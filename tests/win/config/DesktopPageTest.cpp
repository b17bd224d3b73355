#include "config/DesktopPage.h"

#include "config/DesktopPageIds.h"
#include "config/LogonIds.h"
#include "config/LogonPage.h"
#include "core/PixelImage.h"
#include "desktop/Wallpaper.h"
#include "driver/Driver.h"
#include "platform/Bitmap.h"
#include "platform/Desktop.h"
#include "platform/PictureImport.h"
#include "platform/Regional.h"
#include "PumpMessages.h"
#include "RegistryFixture.h"
#include "shared/RegistryEnhanced.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using qxtest::RawValue;
using qxtest::ScratchKey;
using namespace std::chrono_literals;

constexpr const char* kPictureFolder = "C:\\QxDesktopPagePictures";
constexpr const char* kSourceFolder = "C:\\QxDesktopPageSources";

// The quadrants of tests/win/config/make-pictures.py: top-left, top-right, bottom-left, bottom-right.
const core::Colour kQuadrants[4] = {core::rgb(200, 30, 40), core::rgb(20, 180, 60), core::rgb(30, 60, 210),
                                    core::rgb(240, 220, 40)};
constexpr int kPictureWidth = 64, kPictureHeight = 48;

std::string pictureFixture(const std::string& name)
{
    return std::string(QX_CONFIG_PICTURES) + "/" + name;
}

// Every pixel the same in both pictures (size, depth and content; row padding aside).
::testing::AssertionResult samePixels(const core::Image& a, const core::Image& b)
{
    if (a.width() != b.width() || a.height() != b.height() || a.format() != b.format())
        return ::testing::AssertionFailure() << a.width() << "x" << a.height() << " against " << b.width()
                                             << "x" << b.height() << " or another depth";
    const std::size_t rowBytes =
        static_cast<std::size_t>(a.width()) * static_cast<std::size_t>(a.bytesPerPixel());
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.row(y), b.row(y), rowBytes) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    return ::testing::AssertionSuccess();
}

// A bitmap file as a DIB section of its own, so that it can be scaled as the preview is.
std::unique_ptr<platform::DibSection> sectionOf(const std::string& path)
{
    const std::optional<platform::BitmapFile> file = platform::loadBitmapFile(path);
    if (!file)
        return nullptr;
    const core::Image& image = file->image();
    auto section = std::make_unique<platform::DibSection>(image.width(), image.height(), image.format());
    std::memcpy(section->image().bits(), image.bits(), image.byteSize());
    return section;
}

std::string desktopWallpaperValue()
{
    char text[MAX_PATH] = {};
    DWORD size = sizeof text;
    RegGetValueA(HKEY_CURRENT_USER, "Control Panel\\desktop", "Wallpaper", RRF_RT_REG_SZ, nullptr, text,
                 &size);
    return text;
}

// The page alone in a modeless sheet, its dialogs replaced: the colour and file dialogs give what
// the test set, messages are collected.
class DesktopPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
        qxtest::removeTree(kPictureFolder);
        qxtest::makeFolders(kPictureFolder);
        qxtest::makeFolders(kSourceFolder);
        qxtest::makeFolders(core::kSystemFolder);
        DeleteFileA(core::kDesktopBitmapPath);
        page.pictureFolder = kPictureFolder;
        page.chooseColour = [this](HWND, COLORREF) { return nextColour; };
        page.choosePicture = [this](HWND, const std::string&) -> std::optional<std::wstring> {
            if (!nextPicture)
                return std::nullopt;
            return platform::widePath(*nextPicture);
        };
        page.report = [this](HWND, const std::string& message) { messages.push_back(message); };
    }

    void TearDown() override
    {
        if (sheet != nullptr)
            DestroyWindow(sheet);
        qxtest::removeTree(kPictureFolder);
        qxtest::removeTree(kSourceFolder);
    }

    // Opens the sheet once the registry holds what the test wants the page to load.
    void open()
    {
        config::Page* const pages[] = {&page};
        sheet = reinterpret_cast<HWND>(config::ShowSheet(pages, nullptr, true));
        ASSERT_NE(sheet, nullptr);
        window = PropSheet_GetCurrentPageHwnd(sheet);
        ASSERT_NE(window, nullptr);
    }

    HWND control(int id) const { return GetDlgItem(window, id); }
    void click(int id) const { SendMessageA(control(id), BM_CLICK, 0, 0); }
    void type(int id, const std::string& text) const
    {
        SendMessageA(control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), reinterpret_cast<LPARAM>(control(id)));
    }
    void choose(int id, int item) const
    {
        SendMessageA(control(id), CB_SETCURSEL, static_cast<WPARAM>(item), 0);
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(control(id)));
    }
    // The item of a combo box with this text.
    int itemOf(int id, const std::string& text) const
    {
        return static_cast<int>(SendMessageA(control(id), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                             reinterpret_cast<LPARAM>(text.c_str())));
    }
    std::string textOf(int id) const
    {
        char text[512] = {};
        GetWindowTextA(control(id), text, sizeof text);
        return text;
    }
    bool apply() const { return PropSheet_Apply(sheet) != FALSE; }

    std::optional<RawValue> stored(const std::string& name) const { return settings.value("", name); }
    std::vector<std::string> storedNames() const
    {
        std::vector<std::string> names;
        platform::RegKey key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kCalendarKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS)
            return names;
        char name[256];
        for (DWORD i = 0;; ++i) {
            DWORD size = sizeof name;
            if (RegEnumValueA(key.get(), i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            names.emplace_back(name, size);
        }
        return names;
    }

    static TCalendarSettings readBack()
    {
        TRegistryEnhanced Reg;
        TCalendarSettings read;
        core::DateParts day{};
        core::StringList dates;
        LoadCalendarSettings(Reg, read, day, dates);
        return read;
    }

    ScratchKey settings{HKEY_LOCAL_MACHINE, kCalendarKey};
    config::DesktopPage page;
    HWND sheet = nullptr;
    HWND window = nullptr;
    std::optional<COLORREF> nextColour;
    std::optional<std::string> nextPicture;
    std::vector<std::string> messages;
};

int colourChooser(int index)
{
    return IDC_DESK_COLOUR + index;
}

TEST_F(DesktopPageTest, ApplyWritesEveryValueInTheTypeCalendarReads)
{
    open();
    click(IDC_DESK_ENABLED);
    click(IDC_DESK_BACKGROUND);
    click(IDC_DESK_FRAMEIT);
    click(IDC_DESK_WALLPAPER); // on by default: off
    click(IDC_DESK_POPUP);
    click(IDC_DESK_CLEANUP);
    click(IDC_DESK_IMAGESHIFT);
    type(IDC_DESK_LEFT, "-5");
    type(IDC_DESK_TOP, "300");
    type(IDC_DESK_SIZE, "200");
    type(IDC_DESK_DAYS, "LMMJVSD");
    type(IDC_DESK_PICTURE, "C:\\Pictures\\Default.bmp");
    choose(IDC_DESK_ORDER, itemOf(IDC_DESK_ORDER, "Monday"));
    choose(IDC_DESK_IMAGEPOS, itemOf(IDC_DESK_IMAGEPOS, "Tile"));
    choose(IDC_DESK_MONTH, 2);
    type(IDC_DESK_MONTH_PICTURE, "C:\\Pictures\\March.bmp");
    choose(IDC_DESK_MONTH, 11);
    type(IDC_DESK_MONTH_PICTURE, "C:\\Pictures\\December.bmp");
    // A plain colour through the colour dialog, a system colour from the list.
    nextColour = RGB(0x12, 0x34, 0x56);
    choose(colourChooser(0), 0);
    choose(colourChooser(1), itemOf(colourChooser(1), "Window"));
    choose(colourChooser(5), itemOf(colourChooser(5), "Selected text"));
    ASSERT_TRUE(apply());
    EXPECT_TRUE(messages.empty()) << messages.front();

    struct Expected {
        const char* name;
        RawValue value;
    };
    const Expected expected[] = {
        {"Days", ScratchKey::sz("LMMJVSD")},
        {"Order", ScratchKey::dword(0)},
        {"Wallpaper", ScratchKey::dword(0)},
        {"Enabled", ScratchKey::dword(1)},
        {"Background", ScratchKey::dword(1)},
        {"ImageShift", ScratchKey::dword(1)},
        {"DefaultImage", ScratchKey::sz("C:\\Pictures\\Default.bmp")},
        {"ImagePos", ScratchKey::dword(1)},
        {"Size", ScratchKey::dword(200)},
        {"Left", ScratchKey::dword(0xFFFFFFFBu)},
        {"Top", ScratchKey::dword(300)},
        {"FrameIT", ScratchKey::dword(1)},
        {"PopUP", ScratchKey::dword(1)},
        {"CleanUP", ScratchKey::dword(1)},
        {"Backgroundcolor", ScratchKey::dword(0x563412)},
        {"Bordercolor", ScratchKey::dword(0x80000000u | COLOR_WINDOW)},
        {"HighLightFont", ScratchKey::dword(0x80000000u | COLOR_HIGHLIGHTTEXT)},
        {"Image_03", ScratchKey::sz("C:\\Pictures\\March.bmp")},
        {"Image_12", ScratchKey::sz("C:\\Pictures\\December.bmp")},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const std::optional<RawValue> value = stored(e.name);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->type, e.value.type);
        EXPECT_EQ(value->bytes, e.value.bytes);
    }
    // Months without a picture have no value at all, and the colours the user did not touch none either.
    EXPECT_EQ(storedNames().size(), std::size(expected));

    // calendar's own reader takes every value as the page showed it.
    const TCalendarSettings read = readBack();
    EXPECT_EQ(read.WeekLetters, "LMMJVSD");
    EXPECT_EQ(read.Order, 0);
    EXPECT_FALSE(read.Wallpaper);
    EXPECT_TRUE(read.Enabled && read.Background && read.ImageShift && read.FrameIT && read.PopUP &&
                read.CleanUP);
    EXPECT_EQ(read.DefaultImage, "C:\\Pictures\\Default.bmp");
    EXPECT_EQ(read.ImagePos, 1);
    EXPECT_EQ(read.Size, 200);
    EXPECT_EQ(read.Left, -5);
    EXPECT_EQ(read.Top, 300);
    EXPECT_EQ(read.Backgroundcolor, 0x563412u);
    EXPECT_EQ(read.Bordercolor, 0x80000000u | COLOR_WINDOW);
    EXPECT_EQ(read.HighLightFont, 0x80000000u | COLOR_HIGHLIGHTTEXT);
    EXPECT_EQ(read.Fontcolor, 0xC0C0C0u);
    TRegistryEnhanced Reg;
    EXPECT_EQ(ReadMonthImage(Reg, 3), "C:\\Pictures\\March.bmp");
    EXPECT_EQ(ReadMonthImage(Reg, 12), "C:\\Pictures\\December.bmp");
    EXPECT_EQ(ReadMonthImage(Reg, 4), "");
}

// Values another writer stored, some of them outside what the page's own lists offer: shown, and
// written back unchanged in meaning when nothing is touched.
// "Enabled", "Background" and "PopUP" show on the Logon page too. A change on either page shows on the
// other at once, a page made later shows a change that is not yet applied, and a later Apply of one page
// never writes an old value back over the user's change on the other.
TEST_F(DesktopPageTest, CalendarFlagsSharedWithTheLogonPageKeepTheUsersLastChange)
{
    const ScratchKey runner{HKEY_LOCAL_MACHINE, kSettingsKey};
    config::LogonPage logon;
    logon.report = page.report;
    config::Page* const pages[] = {&page, &logon};
    sheet = reinterpret_cast<HWND>(config::ShowSheet(pages, nullptr, true));
    ASSERT_NE(sheet, nullptr);
    window = PropSheet_GetCurrentPageHwnd(sheet);
    auto isChecked = [](HWND at, int id) { return IsDlgButtonChecked(at, id) == BST_CHECKED; };

    click(IDC_DESK_POPUP);
    PropSheet_SetCurSel(sheet, nullptr, 1);
    const HWND logonWindow = PropSheet_GetCurrentPageHwnd(sheet);
    ASSERT_NE(logonWindow, window);
    EXPECT_TRUE(isChecked(logonWindow, IDC_LOGON_POPUP)) << "made after the change on the other page";
    EXPECT_FALSE(isChecked(logonWindow, IDC_LOGON_ENABLED));

    SendMessageA(GetDlgItem(logonWindow, IDC_LOGON_ENABLED), BM_CLICK, 0, 0);
    EXPECT_TRUE(isChecked(window, IDC_DESK_ENABLED)) << "shown on the Desktop page at once";
    EXPECT_TRUE(page.Shown().Enabled);
    ASSERT_TRUE(apply());
    EXPECT_TRUE(readBack().Enabled);
    EXPECT_TRUE(readBack().PopUP);

    // Both pages go on showing what is stored; another change and Apply on the Desktop page keep the flag.
    SendMessageA(GetDlgItem(logonWindow, IDC_LOGON_BACKGROUND), BM_CLICK, 0, 0);
    SendMessageA(GetDlgItem(logonWindow, IDC_LOGON_BACKGROUND), BM_CLICK, 0, 0);
    PropSheet_SetCurSel(sheet, nullptr, 0);
    click(IDC_DESK_FRAMEIT);
    ASSERT_TRUE(apply());
    const TCalendarSettings stored = readBack();
    EXPECT_TRUE(stored.Enabled);
    EXPECT_TRUE(stored.PopUP);
    EXPECT_FALSE(stored.Background);
    EXPECT_TRUE(stored.FrameIT);
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(DesktopPageTest, LoadShowsStoredValuesAndApplyKeepsThem)
{
    settings.setDword("", "Order", 5);                         // any value but 0: Sunday
    settings.setDword("", "ImagePos", 4);                      // places nothing
    settings.setDword("", "Size", 300);                        // the reader keeps 44
    settings.setValue("", "Enabled", ScratchKey::binary({1})); // a one-byte binary flag is on
    settings.setDword("", "Left", 0xFFFFFFF6u);
    settings.setString("", "Days", "ABC");
    settings.setString("", "DefaultImage", "C:\\Stored.bmp");
    settings.setDword("", "Fontcolor", 0x80000012u);     // button text
    settings.setDword("", "NoteFontcolor", 0x80000019u); // an index the list does not name
    settings.setDword("", "Image_07", 42);               // an integer names "42"
    const TCalendarSettings before = readBack();
    open();

    EXPECT_EQ(IsDlgButtonChecked(window, IDC_DESK_ENABLED), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(window, IDC_DESK_WALLPAPER), BST_CHECKED);
    EXPECT_EQ(textOf(IDC_DESK_SIZE), "44");
    EXPECT_EQ(textOf(IDC_DESK_LEFT), "-10");
    EXPECT_EQ(textOf(IDC_DESK_DAYS), "ABC____");
    EXPECT_EQ(textOf(IDC_DESK_PICTURE), "C:\\Stored.bmp");
    EXPECT_EQ(textOf(IDC_DESK_ORDER), "Sunday");
    EXPECT_EQ(textOf(IDC_DESK_IMAGEPOS), "None (4)");
    EXPECT_EQ(textOf(colourChooser(2)), "Button text");
    EXPECT_EQ(textOf(colourChooser(3)), "System colour 25");
    EXPECT_EQ(textOf(colourChooser(1)), "Custom #808080");
    choose(IDC_DESK_MONTH, 6);
    EXPECT_EQ(textOf(IDC_DESK_MONTH_PICTURE), "42");

    ASSERT_TRUE(apply());
    const TCalendarSettings after = readBack();
    EXPECT_EQ(after.Order, before.Order);
    EXPECT_EQ(after.ImagePos, before.ImagePos);
    EXPECT_EQ(after.Size, before.Size);
    EXPECT_EQ(after.Enabled, before.Enabled);
    EXPECT_EQ(after.Left, before.Left);
    EXPECT_EQ(after.WeekLetters, before.WeekLetters);
    EXPECT_EQ(after.DefaultImage, before.DefaultImage);
    EXPECT_EQ(after.Fontcolor, before.Fontcolor);
    EXPECT_EQ(after.NoteFontcolor, before.NoteFontcolor);
    EXPECT_EQ(after.Bordercolor, before.Bordercolor);
    TRegistryEnhanced Reg;
    EXPECT_EQ(ReadMonthImage(Reg, 7), "42");
}

TEST_F(DesktopPageTest, CancelWritesNothing)
{
    open();
    click(IDC_DESK_ENABLED);
    type(IDC_DESK_LEFT, "99");
    choose(IDC_DESK_MONTH, 0);
    type(IDC_DESK_MONTH_PICTURE, "C:\\January.bmp");
    PropSheet_PressButton(sheet, PSBTN_CANCEL);
    // The sheet handles the button through its message queue.
    EXPECT_TRUE(qxtest::pumpUntil([&] { return PropSheet_GetCurrentPageHwnd(sheet) == nullptr; },
                                  std::chrono::seconds(10)));
    EXPECT_TRUE(storedNames().empty());
    EXPECT_FALSE(qxtest::pathExists(core::kDesktopBitmapPath));
}

// Apply writes what the user changed and nothing more, and installs the desktop picture only when a
// value that shapes it changed: the reminder switches do not, a position does.
TEST_F(DesktopPageTest, ApplyWritesOnlyWhatChangedAndInstallsOnlyForThePicture)
{
    settings.setDword("", "Left", 25);
    settings.setString("", "Days", "ABCDEFG");
    const qxtest::RegistryTree before = qxtest::qornexTree();
    const std::string wallpaper = desktopWallpaperValue();
    open();
    click(IDC_DESK_POPUP);
    click(IDC_DESK_CLEANUP);
    ASSERT_TRUE(apply());
    EXPECT_TRUE(messages.empty()) << messages.front();
    qxtest::RegistryTree expected = before;
    expected[std::string(kCalendarKey) + "\\PopUP"] = ScratchKey::dword(1);
    expected[std::string(kCalendarKey) + "\\CleanUP"] = ScratchKey::dword(1);
    EXPECT_EQ(qxtest::qornexTree(), expected);
    EXPECT_FALSE(qxtest::pathExists(core::kDesktopBitmapPath)) << "installed for a change that shapes no picture";
    EXPECT_EQ(desktopWallpaperValue(), wallpaper);

    type(IDC_DESK_TOP, "80");
    ASSERT_TRUE(apply());
    expected[std::string(kCalendarKey) + "\\Top"] = ScratchKey::dword(80);
    EXPECT_EQ(qxtest::qornexTree(), expected);
    EXPECT_TRUE(qxtest::pathExists(core::kDesktopBitmapPath));
}

// A typed picture whose conversion fails after another one succeeded leaves the page as it was before
// Apply: its values and its fields show the same names, the ones typed, and a later Apply converts both.
TEST_F(DesktopPageTest, AConversionThatFailsHalfWayLeavesTheFieldsAndTheValuesAgreeing)
{
    // In this folder the bitmap made of the long name gets a name longer than calendar reads (258
    // characters: still short enough for the fixture to remove it).
    const std::string deeper = std::string(kPictureFolder) + "\\converted pictures here";
    ASSERT_TRUE(qxtest::makeFolders(deeper));
    page.pictureFolder = deeper;
    const std::string longName = std::string(kSourceFolder) + "\\" + std::string(205, 'L') + ".png";
    ASSERT_EQ(deeper.size() + 1 + 205 + 4, 258u);
    ASSERT_TRUE(CopyFileA(pictureFixture("Quadrants.png").c_str(), longName.c_str(), FALSE));
    open();
    type(IDC_DESK_PICTURE, pictureFixture("Quadrants.jpg"));
    choose(IDC_DESK_MONTH, 4);
    type(IDC_DESK_MONTH_PICTURE, longName);
    EXPECT_FALSE(apply());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(textOf(IDC_DESK_PICTURE), pictureFixture("Quadrants.jpg"));
    EXPECT_EQ(page.Shown().DefaultImage, textOf(IDC_DESK_PICTURE));
    EXPECT_EQ(textOf(IDC_DESK_MONTH_PICTURE), longName);
    EXPECT_EQ(page.ShownMonthImages()[4], textOf(IDC_DESK_MONTH_PICTURE));
    EXPECT_TRUE(storedNames().empty());

    type(IDC_DESK_MONTH_PICTURE, pictureFixture("Quadrants.png"));
    ASSERT_TRUE(apply());
    EXPECT_EQ(page.Shown().DefaultImage, textOf(IDC_DESK_PICTURE));
    EXPECT_EQ(page.ShownMonthImages()[4], textOf(IDC_DESK_MONTH_PICTURE));
    EXPECT_EQ(stored("DefaultImage"), ScratchKey::sz(textOf(IDC_DESK_PICTURE)));
    EXPECT_EQ(stored("Image_05"), ScratchKey::sz(textOf(IDC_DESK_MONTH_PICTURE)));
    EXPECT_EQ(textOf(IDC_DESK_PICTURE).rfind(deeper, 0), 0u) << textOf(IDC_DESK_PICTURE);
}

// A number that calendar could not take keeps the sheet open and writes nothing.
TEST_F(DesktopPageTest, ApplyRefusesANumberOutOfRange)
{
    struct Case {
        int id;
        const char* text;
        const char* told;
    };
    const Case cases[] = {{IDC_DESK_SIZE, "256", "cell size"},
                          {IDC_DESK_LEFT, "12px", "left edge"},
                          {IDC_DESK_TOP, "4294967296", "top edge"},
                          {IDC_DESK_LEFT, "", "left edge"}};
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        messages.clear();
        type(IDC_DESK_LEFT, "10");
        type(IDC_DESK_TOP, "10");
        type(IDC_DESK_SIZE, "30");
        type(c.id, c.text);
        EXPECT_FALSE(apply());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(c.told), std::string::npos) << messages[0];
        EXPECT_TRUE(storedNames().empty());
    }
}

// Apply installs the picture at once, and the preview showed, before Apply, what was installed.
TEST_F(DesktopPageTest, ApplyInstallsWhatThePreviewShowed)
{
    open();
    ASSERT_NE(page.Preview(), nullptr);
    const std::unique_ptr<platform::DibSection> blank = sectionOf(core::kDesktopBitmapPath);
    EXPECT_EQ(blank, nullptr);

    // A small white picture, centred on the margin colour.
    const std::string picture = std::string(kSourceFolder) + "\\White.bmp";
    platform::saveBitmapFile(picture, core::Image(16, 16, core::PixelFormat::pf24bit));
    type(IDC_DESK_PICTURE, picture);
    click(IDC_DESK_ENABLED);
    click(IDC_DESK_BACKGROUND);
    click(IDC_DESK_FRAMEIT);
    type(IDC_DESK_LEFT, "40");
    type(IDC_DESK_TOP, "60");
    type(IDC_DESK_SIZE, "36");
    nextColour = RGB(0, 0, 160);
    choose(colourChooser(0), 0); // the margin around a (missing) centred picture
    // A colour of the calendar's 8-bit halftone palette, so that it shows unchanged.
    nextColour = RGB(255, 204, 0);
    choose(colourChooser(1), 0);
    ASSERT_NE(page.PreviewDesktop(), nullptr);
    const platform::ScreenSize screen = platform::screenSize();
    EXPECT_EQ(page.PreviewDesktop()->image().width(), screen.width);
    EXPECT_EQ(page.PreviewDesktop()->image().height(), screen.height);
    // The preview follows every change: the header colour shows at the grid's top-left corner.
    EXPECT_EQ(page.PreviewDesktop()->image().pixel(42, 62), core::rgb(255, 204, 0));
    const core::Image& shownDesktop = page.PreviewDesktop()->image();
    core::Image shown(shownDesktop.width(), shownDesktop.height(), shownDesktop.format());
    std::memcpy(shown.bits(), shownDesktop.bits(), shown.byteSize());
    const core::Image& shownPreview = page.Preview()->image();
    core::Image preview(shownPreview.width(), shownPreview.height(), shownPreview.format());
    std::memcpy(preview.bits(), shownPreview.bits(), preview.byteSize());
    EXPECT_TRUE(storedNames().empty());

    ASSERT_TRUE(apply());
    EXPECT_TRUE(messages.empty()) << messages.front();
    const std::unique_ptr<platform::DibSection> installed = sectionOf(core::kDesktopBitmapPath);
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(desktopWallpaperValue(), "c:\\Tollivandrian\\desktop.bmp");
    EXPECT_TRUE(samePixels(installed->image(), shown));
    EXPECT_EQ(installed->image().pixel(1, screen.height - 2), core::rgb(0, 0, 160));
    EXPECT_EQ(installed->image().pixel(screen.width / 2, screen.height / 2), core::rgb(255, 255, 255));
    // Scaled as the page scales it, the installed file gives the very preview the page showed.
    const std::unique_ptr<platform::DibSection> scaled =
        config::ScalePreview(*installed, preview.width(), preview.height());
    EXPECT_TRUE(samePixels(scaled->image(), preview));

    // calendar's own next start draws the very desktop the page showed (with its tray icon off it
    // draws, installs and ends).
    settings.setDword("", "PopUP", 0);
    ASSERT_TRUE(DeleteFileA(core::kDesktopBitmapPath));
    e2e::Process calendar = e2e::Process::start(e2e::binDir() + "\\calendar\\calendar.exe", {}, "C:\\");
    ASSERT_EQ(calendar.waitExit(60s).value_or(99), 0u);
    const std::unique_ptr<platform::DibSection> drawn = sectionOf(core::kDesktopBitmapPath);
    ASSERT_NE(drawn, nullptr);
    EXPECT_TRUE(samePixels(drawn->image(), shown));
}

// With "ImageShift" on the preview shows this month's picture, as calendar does, not "DefaultImage".
TEST_F(DesktopPageTest, PreviewTakesThisMonthsPictureWithImageShift)
{
    const std::string white = std::string(kSourceFolder) + "\\White.bmp";
    platform::saveBitmapFile(white, core::Image(16, 16, core::PixelFormat::pf24bit));
    open();
    const platform::ScreenSize screen = platform::screenSize();
    const auto centre = [&] {
        return page.PreviewDesktop()->image().pixel(screen.width / 2, screen.height / 2);
    };
    choose(IDC_DESK_MONTH, core::decodeDate(platform::now()).month - 1);
    type(IDC_DESK_MONTH_PICTURE, white);
    EXPECT_EQ(centre(), core::kBlack); // no "DefaultImage": a black background
    click(IDC_DESK_IMAGESHIFT);
    EXPECT_EQ(centre(), core::rgb(255, 255, 255));
    type(IDC_DESK_PICTURE, white);
    type(IDC_DESK_MONTH_PICTURE, "");
    EXPECT_EQ(centre(), core::kBlack); // this month without a picture: black, whatever "DefaultImage" names
}

// The preview keeps the placed picture between redraws, and places it anew once the file or its
// placement changes: a picture rewritten under the same name shows, as does another placement.
TEST_F(DesktopPageTest, PreviewPlacesThePictureAnewWhenItsFileOrPlacementChanges)
{
    const std::string picture = std::string(kSourceFolder) + "\\Picture.bmp";
    platform::saveBitmapFile(picture, core::Image(16, 16, core::PixelFormat::pf24bit));
    open();
    const platform::ScreenSize screen = platform::screenSize();
    const auto pixel = [&](int x, int y) { return page.PreviewDesktop()->image().pixel(x, y); };
    choose(IDC_DESK_IMAGEPOS, itemOf(IDC_DESK_IMAGEPOS, "Centre"));
    type(IDC_DESK_PICTURE, picture);
    EXPECT_EQ(pixel(screen.width / 2, screen.height / 2), core::kWhite);
    type(IDC_DESK_LEFT, "41"); // a redraw with the picture kept
    EXPECT_EQ(pixel(screen.width / 2, screen.height / 2), core::kWhite);

    core::Image red(20, 20, core::PixelFormat::pf24bit);
    core::fillRect(red, {0, 0, 20, 20}, core::rgb(255, 0, 0));
    platform::saveBitmapFile(picture, red);
    type(IDC_DESK_LEFT, "42");
    EXPECT_EQ(pixel(screen.width / 2, screen.height / 2), core::rgb(255, 0, 0));

    // Tiled, the picture reaches the bottom-right corner, where centred it left the margin.
    const core::Colour corner = pixel(screen.width - 1, screen.height - 1);
    EXPECT_NE(corner, core::rgb(255, 0, 0));
    choose(IDC_DESK_IMAGEPOS, itemOf(IDC_DESK_IMAGEPOS, "Tile"));
    EXPECT_EQ(pixel(screen.width - 1, screen.height - 1), core::rgb(255, 0, 0));
}

// Every control the keyboard reaches has a mnemonic of its own, in its text (buttons, check
// boxes) or in the label just before it in the tab order (edits, lists), and no two share a
// letter, nor with the sheet's "&Apply".
TEST_F(DesktopPageTest, EveryControlHasItsOwnMnemonic)
{
    open();
    std::string label;
    std::vector<char> letters{'a'};
    int reached = 0;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        char cls[32] = {}, text[256] = {};
        GetClassNameA(child, cls, sizeof cls);
        GetWindowTextA(child, text, sizeof text);
        const LONG style = GetWindowLongA(child, GWL_STYLE);
        const bool isStatic = lstrcmpiA(cls, "Static") == 0;
        const bool isGroup = lstrcmpiA(cls, "Button") == 0 && (style & BS_TYPEMASK) == BS_GROUPBOX;
        if (isStatic || isGroup) {
            if (isStatic && text[0] != '\0')
                label = text;
            continue;
        }
        if (!(style & WS_TABSTOP))
            continue;
        ++reached;
        const std::string own = lstrcmpiA(cls, "Button") == 0 ? std::string(text) : label;
        SCOPED_TRACE(std::string(cls) + " " + std::to_string(GetDlgCtrlID(child)) + " \"" + own + "\"");
        const std::size_t amp = own.find('&');
        ASSERT_NE(amp, std::string::npos);
        ASSERT_LT(amp + 1, own.size());
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(own[amp + 1])));
        EXPECT_EQ(std::count(letters.begin(), letters.end(), letter), 0) << "'" << letter << "' twice";
        letters.push_back(letter);
        label.clear();
    }
    EXPECT_EQ(reached, 24);
}

TEST(DesktopPreview, FitsTheScreensProportionsIntoTheBox)
{
    struct Case {
        platform::ScreenSize screen;
        SIZE box, expected;
    };
    const Case cases[] = {
        {{1920, 1080}, {320, 180}, {320, 180}}, {{1920, 1080}, {320, 240}, {320, 180}},
        {{1024, 768}, {320, 180}, {240, 180}},  {{1080, 1920}, {300, 200}, {112, 200}},
        {{1920, 1080}, {0, 180}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen.width) + "x" + std::to_string(c.screen.height));
        const SIZE size = config::PreviewSizeFor(c.screen, c.box);
        EXPECT_EQ(size.cx, c.expected.cx);
        EXPECT_EQ(size.cy, c.expected.cy);
    }
}

// The quadrant colours of a converted picture, at the centre of each quadrant; `tolerance` per channel.
void expectQuadrants(const std::string& bmp, int tolerance)
{
    const std::optional<platform::BitmapFile> file = platform::loadBitmapFile(bmp);
    ASSERT_TRUE(file.has_value()) << bmp;
    const core::Image& image = file->image();
    ASSERT_EQ(image.width(), kPictureWidth);
    ASSERT_EQ(image.height(), kPictureHeight);
    EXPECT_EQ(image.format(), core::PixelFormat::pf24bit);
    for (int q = 0; q < 4; ++q) {
        for (const auto& [dx, dy] : {std::pair{0, 0}, {31, 0}, {0, 23}, {31, 23}, {15, 11}}) {
            const int x = (q % 2) * 32 + dx, y = (q / 2) * 24 + dy;
            SCOPED_TRACE("pixel " + std::to_string(x) + "," + std::to_string(y));
            const core::Colour got = image.pixel(x, y), want = kQuadrants[q];
            EXPECT_LE(std::abs(core::redOf(got) - core::redOf(want)), tolerance);
            EXPECT_LE(std::abs(core::greenOf(got) - core::greenOf(want)), tolerance);
            EXPECT_LE(std::abs(core::blueOf(got) - core::blueOf(want)), tolerance);
        }
    }
}

// A PNG and a JPEG chosen on the page become 24-bit BMPs in the picture folder, which the values
// then name; the PNG's pixels come out exactly, the JPEG's within its compression's error.
TEST_F(DesktopPageTest, ChoosingAPngOrAJpegConvertsItToABitmap)
{
    open();
    nextPicture = pictureFixture("Quadrants.png");
    click(IDC_DESK_BROWSE);
    const std::string png = std::string(kPictureFolder) + "\\Quadrants.bmp";
    EXPECT_EQ(textOf(IDC_DESK_PICTURE), png);
    expectQuadrants(png, 0);

    choose(IDC_DESK_MONTH, 4);
    nextPicture = pictureFixture("Quadrants.jpg");
    click(IDC_DESK_MONTH_BROWSE);
    // Another picture of the same name leaves the first conversion alone.
    const std::string jpeg = std::string(kPictureFolder) + "\\Quadrants-2.bmp";
    EXPECT_EQ(textOf(IDC_DESK_MONTH_PICTURE), jpeg);
    expectQuadrants(jpeg, 6);
    expectQuadrants(png, 0);
    EXPECT_TRUE(messages.empty()) << messages.front();

    // The same picture chosen again reuses its conversion.
    nextPicture = pictureFixture("Quadrants.png");
    click(IDC_DESK_BROWSE);
    EXPECT_EQ(textOf(IDC_DESK_PICTURE), png);
    std::vector<std::string> converted = qxtest::folderNames(kPictureFolder);
    std::sort(converted.begin(), converted.end());
    EXPECT_EQ(converted, (std::vector<std::string>{"Quadrants-2.bmp", "Quadrants.bmp"}));

    ASSERT_TRUE(apply());
    EXPECT_EQ(stored("DefaultImage"), ScratchKey::sz(png));
    EXPECT_EQ(stored("Image_05"), ScratchKey::sz(jpeg));
}

// A picture named by typing is converted on Apply as Browse converts it; a name of no file stays as typed.
TEST_F(DesktopPageTest, ATypedPngOrJpegIsConvertedOnApply)
{
    open();
    type(IDC_DESK_PICTURE, pictureFixture("Quadrants.jpg"));
    choose(IDC_DESK_MONTH, 4);
    type(IDC_DESK_MONTH_PICTURE, pictureFixture("Quadrants.png"));
    choose(IDC_DESK_MONTH, 6);
    type(IDC_DESK_MONTH_PICTURE, "D:\\Still to come.jpg");
    ASSERT_TRUE(apply());
    EXPECT_TRUE(messages.empty()) << messages.front();

    const std::string jpeg = std::string(kPictureFolder) + "\\Quadrants.bmp";
    const std::string png = std::string(kPictureFolder) + "\\Quadrants-2.bmp";
    EXPECT_EQ(stored("DefaultImage"), ScratchKey::sz(jpeg));
    EXPECT_EQ(stored("Image_05"), ScratchKey::sz(png));
    EXPECT_EQ(stored("Image_07"), ScratchKey::sz("D:\\Still to come.jpg"));
    expectQuadrants(jpeg, 6);
    expectQuadrants(png, 0);
    // The page shows the names it saved.
    EXPECT_EQ(textOf(IDC_DESK_PICTURE), jpeg);
    choose(IDC_DESK_MONTH, 4);
    EXPECT_EQ(textOf(IDC_DESK_MONTH_PICTURE), png);
}

// A bitmap calendar reads already is named as it is, not copied.
TEST_F(DesktopPageTest, ChoosingABitmapKeepsItsName)
{
    open();
    const std::string bmp = std::string(kSourceFolder) + "\\Own.bmp";
    core::Image image(8, 8, core::PixelFormat::pf24bit);
    platform::saveBitmapFile(bmp, image);
    nextPicture = bmp;
    click(IDC_DESK_BROWSE);
    EXPECT_EQ(textOf(IDC_DESK_PICTURE), bmp);
    EXPECT_TRUE(qxtest::folderNames(kPictureFolder).empty());
}

// A file that cannot be decoded is refused with a message that names it; nothing changes.
TEST_F(DesktopPageTest, ChoosingAFileThatIsNoPictureChangesNothing)
{
    open();
    type(IDC_DESK_PICTURE, "C:\\Before.bmp");
    const std::string bad = std::string(kSourceFolder) + "\\Broken.jpg";
    // A JPEG's first bytes, then noise.
    ASSERT_TRUE(qxtest::writeFile(bad, std::string("\xFF\xD8\xFF\xE0") + std::string(200, '\x5A')));
    nextPicture = bad;
    click(IDC_DESK_BROWSE);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(bad), std::string::npos) << messages[0];
    EXPECT_EQ(textOf(IDC_DESK_PICTURE), "C:\\Before.bmp");
    EXPECT_TRUE(qxtest::folderNames(kPictureFolder).empty());
    EXPECT_TRUE(storedNames().empty());
}

} // namespace
