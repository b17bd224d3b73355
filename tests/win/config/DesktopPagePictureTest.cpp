// Pictures of other formats on the "Desktop calendar" page: what is converted, at what size, under
// what name, what is refused, and that the sheet answers while a large picture is converted. The
// pictures come from tests/win/config/make-pictures.py (Python's zlib, ImageMagick, a JPEG written
// block by block), never from our own code.

#include "config/DesktopPage.h"

#include "config/DesktopPageIds.h"
#include "core/Bmp.h"
#include "core/PixelImage.h"
#include "desktop/Wallpaper.h"
#include "PageSheet.h"
#include "platform/Bitmap.h"
#include "platform/Desktop.h"
#include "platform/PictureImport.h"
#include "RegistryFixture.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using qxtest::ScratchKey;
using namespace std::chrono_literals;

constexpr const char* kPictureFolder = "C:\\QxPagePictures";
constexpr const char* kSourceFolder = "C:\\QxPagePictureSources";

// The quadrants of make-pictures.py: top-left, top-right, bottom-left, bottom-right.
const core::Colour kQuadrants[4] = {core::rgb(200, 30, 40), core::rgb(20, 180, 60), core::rgb(30, 60, 210),
                                    core::rgb(240, 220, 40)};

std::string fixture(const std::string& name)
{
    return std::string(QX_CONFIG_PICTURES) + "/" + name;
}

// The quadrant colours of a converted picture of width x height, near the corners and at the
// centre of each quadrant; `tolerance` per channel.
void expectQuadrants(const std::string& bmp, int width, int height, int tolerance)
{
    const std::optional<platform::BitmapFile> file = platform::loadBitmapFile(bmp);
    ASSERT_TRUE(file.has_value()) << bmp;
    const core::Image& image = file->image();
    ASSERT_EQ(image.width(), width);
    ASSERT_EQ(image.height(), height);
    EXPECT_EQ(image.format(), core::PixelFormat::pf24bit);
    const int qw = width / 2, qh = height / 2;
    for (int q = 0; q < 4; ++q) {
        for (const auto& [fx, fy] : {std::pair{1, 1}, {3, 1}, {1, 3}, {3, 3}, {2, 2}}) {
            const int x = (q % 2) * qw + qw * fx / 4, y = (q / 2) * qh + qh * fy / 4;
            SCOPED_TRACE(bmp + " pixel " + std::to_string(x) + "," + std::to_string(y));
            const core::Colour got = image.pixel(x, y), want = kQuadrants[q];
            EXPECT_LE(std::abs(core::redOf(got) - core::redOf(want)), tolerance);
            EXPECT_LE(std::abs(core::greenOf(got) - core::greenOf(want)), tolerance);
            EXPECT_LE(std::abs(core::blueOf(got) - core::blueOf(want)), tolerance);
        }
    }
}

std::vector<std::string> bitmapsIn(const std::string& folder)
{
    std::vector<std::string> names = qxtest::folderNames(folder);
    std::sort(names.begin(), names.end());
    return names;
}

// The page alone in a modeless sheet, its dialogs replaced: the file dialog gives what the test
// set, messages are collected.
class DesktopPagePictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qxtest::removeTree(kPictureFolder);
        qxtest::removeTree(kSourceFolder);
        qxtest::makeFolders(kPictureFolder);
        qxtest::makeFolders(kSourceFolder);
        DeleteFileA(core::kDesktopBitmapPath);
        page.pictureFolder = kPictureFolder;
        page.choosePicture = [this](HWND, const std::string&) { return nextPicture; };
        page.report = [this](HWND, const std::string& message) { messages.push_back(message); };
    }
    void TearDown() override
    {
        sheet.reset();
        qxtest::removeTree(kPictureFolder);
        qxtest::removeTree(kSourceFolder);
    }

    void open()
    {
        sheet = std::make_unique<qxtest::PageSheet>(page);
        ASSERT_NE(sheet->page(), nullptr);
    }
    void type(int id, const std::string& text) const
    {
        SendMessageA(sheet->control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SendMessageA(sheet->page(), WM_COMMAND, MAKEWPARAM(id, EN_CHANGE),
                     reinterpret_cast<LPARAM>(sheet->control(id)));
    }
    void browse(const std::wstring& path)
    {
        nextPicture = path;
        sheet->click(IDC_DESK_BROWSE);
    }
    std::optional<qxtest::RawValue> stored(const std::string& name) const { return settings.value("", name); }
    std::string firstMessage() const { return messages.empty() ? std::string() : messages.front(); }

    ScratchKey settings{HKEY_LOCAL_MACHINE, kCalendarKey};
    config::DesktopPage page;
    std::unique_ptr<qxtest::PageSheet> sheet;
    std::optional<std::wstring> nextPicture;
    std::vector<std::string> messages;
};

TEST(PictureImport_ConvertedSize, FitsTheBoxKeepingProportionsAndNeverExceedsTheBitmapReader)
{
    struct Case {
        platform::PictureSize picture, box, expected;
    };
    const Case cases[] = {
        {{64, 48}, {1024, 768}, {64, 48}},              // smaller than the screen: as it is
        {{1024, 768}, {1024, 768}, {1024, 768}},        // exactly the screen
        {{20000, 20000}, {1024, 768}, {768, 768}},      // the height decides
        {{4096, 3072}, {1024, 768}, {1024, 768}},       // the screen's proportions
        {{3000, 1000}, {1024, 768}, {1024, 341}},       // the width decides (341.33 rounds down)
        {{1000, 3001}, {1920, 1080}, {360, 1080}},      // 359.88 rounds up
        {{100000, 10}, {200000, 200000}, {16384, 2}},   // no side above 16384, even on a huge screen
        {{10000, 10000}, {20000, 20000}, {5792, 5792}}, // 8192 x 4096 pixels in all at most
        {{1, 1}, {1, 1}, {1, 1}},
        {{50000, 1}, {1024, 768}, {1024, 1}}, // never thinner than a pixel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.picture.width) + "x" + std::to_string(c.picture.height) + " into " +
                     std::to_string(c.box.width) + "x" + std::to_string(c.box.height));
        const platform::PictureSize size = platform::convertedSize(c.picture, c.box);
        EXPECT_EQ(size.width, c.expected.width);
        EXPECT_EQ(size.height, c.expected.height);
        EXPECT_LE(static_cast<long long>(size.width) * size.height, core::kBmpMaxPixels);
    }
}

// A picture larger than the screen is scaled down to the screen as it is converted: a 4096x3072
// JPEG on a screen of its proportions becomes a bitmap of the screen's size, colours kept.
TEST_F(DesktopPagePictureTest, APictureLargerThanTheScreenBecomesABitmapOfTheScreensSize)
{
    const platform::ScreenSize screen = platform::screenSize();
    ASSERT_EQ(screen.width * 3, screen.height * 4) << "the test's picture has the proportions 4:3";
    open();
    browse(platform::widePath(fixture("Large.jpg")));
    ASSERT_TRUE(messages.empty()) << firstMessage();
    const std::string bmp = std::string(kPictureFolder) + "\\Large.bmp";
    EXPECT_EQ(sheet->text(IDC_DESK_PICTURE), bmp);
    expectQuadrants(bmp, screen.width, screen.height, 6);
}

// While a large picture is converted on Apply the sheet answers other threads' messages: the
// conversion runs off the window's thread. A probe that the sheet answered while the bitmap was
// not yet written shows it (a conversion on the window's thread answers nothing until it ends).
TEST_F(DesktopPagePictureTest, TheSheetAnswersWhileALargePictureIsConverted)
{
    open();
    type(IDC_DESK_PICTURE, fixture("Large.jpg"));
    const std::string bmp = std::string(kPictureFolder) + "\\Large.bmp";
    const HWND window = sheet->sheet();
    std::atomic<bool> applied{false}, probing{true};
    std::atomic<int> answeredBeforeTheBitmap{0}, unanswered{0};
    std::atomic<bool> saidConverting{false}, greyed{false};
    std::thread probe([&] {
        while (!applied) {
            DWORD_PTR result = 0;
            char caption[256] = {};
            if (!SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &result) ||
                !SendMessageTimeoutA(window, WM_GETTEXT, sizeof caption, reinterpret_cast<LPARAM>(caption),
                                     SMTO_NORMAL, 20000, &result)) {
                ++unanswered;
            } else {
                // The sheet says what goes on, and takes no input meanwhile: while the caption says
                // "converting", the sheet is disabled (read after the caption, which changes after the
                // sheet is disabled and is back before it is enabled).
                const bool converting = std::string(caption).find("converting") != std::string::npos;
                const bool enabled = IsWindowEnabled(window);
                if (converting && !saidConverting) {
                    saidConverting = true;
                    sheet->screenshot("config-desktop-converting");
                }
                greyed = greyed || (converting && !enabled);
                if (!qxtest::pathExists(bmp))
                    ++answeredBeforeTheBitmap;
            }
            std::this_thread::sleep_for(5ms);
        }
        probing = false;
    });
    const bool accepted = sheet->apply();
    applied = true;
    // A probe sent meanwhile is answered as this thread pumps.
    EXPECT_TRUE(qxtest::pumpUntil([&] { return !probing; }, 30s));
    probe.join();
    ASSERT_TRUE(accepted) << firstMessage();
    EXPECT_GT(answeredBeforeTheBitmap.load(), 0);
    EXPECT_EQ(unanswered.load(), 0);
    EXPECT_TRUE(saidConverting);
    EXPECT_TRUE(greyed);
    char caption[256] = {};
    GetWindowTextA(window, caption, sizeof caption);
    EXPECT_EQ(std::string(caption).find("converting"), std::string::npos) << caption;
    EXPECT_EQ(stored("DefaultImage"), ScratchKey::sz(bmp));
    EXPECT_TRUE(IsWindowEnabled(window));
}

// Every format the system's decoder reads converts, also where its converter has no straight way
// to 24 bits (palette and 16-bit pictures), and of a picture of several frames or pages the first.
TEST_F(DesktopPagePictureTest, EveryFormatTheDecoderReadsConvertsItsFirstFrame)
{
    struct Case {
        const char* file;
        const char* bitmap;
        int tolerance;
    };
    const Case cases[] = {
        {"Quadrants.gif", "Quadrants.bmp", 0},     // a palette
        {"Quadrants16.png", "Quadrants16.bmp", 0}, // 16 bits a sample
        {"Animated.gif", "Animated.bmp", 0},       // two frames, the second all white
        {"Pages.tif", "Pages.bmp", 0},             // two pages, the second grey
        {"Quadrants.jpg", "Quadrants-2.bmp", 6},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        messages.clear();
        browse(platform::widePath(fixture(c.file)));
        EXPECT_TRUE(messages.empty()) << firstMessage();
        const std::string bmp = std::string(kPictureFolder) + "\\" + c.bitmap;
        EXPECT_EQ(sheet->text(IDC_DESK_PICTURE), bmp);
        expectQuadrants(bmp, 64, 48, c.tolerance);
    }
}

// A GIF typed into the field is converted on Apply, and the preview shows the converted picture at
// once (before, it showed the black of a picture calendar cannot read).
TEST_F(DesktopPagePictureTest, ATypedGifIsConvertedOnApplyAndThePreviewShowsIt)
{
    open();
    type(IDC_DESK_PICTURE, fixture("Quadrants.gif"));
    ASSERT_NE(page.PreviewDesktop(), nullptr);
    const platform::ScreenSize screen = platform::screenSize();
    // Centred or stretched alike, a little below and right of the centre lies the bottom-right quadrant.
    const auto shown = [&] {
        return page.PreviewDesktop()->image().pixel(screen.width / 2 + 8, screen.height / 2 + 8);
    };
    EXPECT_EQ(shown(), core::kBlack) << "calendar cannot read a GIF";

    ASSERT_TRUE(sheet->apply()) << firstMessage();
    EXPECT_TRUE(messages.empty()) << firstMessage();
    const std::string bmp = std::string(kPictureFolder) + "\\Quadrants.bmp";
    EXPECT_EQ(stored("DefaultImage"), ScratchKey::sz(bmp));
    EXPECT_EQ(sheet->text(IDC_DESK_PICTURE), bmp);
    expectQuadrants(bmp, 64, 48, 0);
    ASSERT_NE(page.PreviewDesktop(), nullptr);
    EXPECT_EQ(shown(), kQuadrants[3]);
    ASSERT_NE(page.Preview(), nullptr);
    const core::Image& preview = page.Preview()->image();
    EXPECT_NE(preview.pixel(preview.width() / 2 + 1, preview.height() / 2 + 1), core::kBlack);
    sheet->screenshot("config-desktop-gif");
}

// A name that exists and is no picture is refused on Apply with a message that names it, and
// nothing is saved or converted; a name under which nothing exists yet stays as typed.
TEST_F(DesktopPagePictureTest, ATypedNameOfSomethingThatIsNoPictureIsRefused)
{
    std::string jpeg;
    ASSERT_TRUE(qxtest::readFile(fixture("Quadrants.jpg"), jpeg));
    const std::string truncated = std::string(kSourceFolder) + "\\Truncated.jpg";
    ASSERT_TRUE(qxtest::writeFile(truncated, jpeg.substr(0, jpeg.size() / 2)));
    const std::string text = std::string(kSourceFolder) + "\\Notes.jpg";
    ASSERT_TRUE(qxtest::writeFile(text, "A text, not a picture.\r\n"));
    const std::string folder = std::string(kSourceFolder) + "\\Folder.jpg";
    ASSERT_TRUE(qxtest::makeFolders(folder));
    const std::string device = std::string(kSourceFolder) + "\\NUL.jpg";
    const std::string serial = std::string(kSourceFolder) + "\\AUX.x.jpg";
    open();
    for (const std::string& name : {truncated, text, folder, device, serial}) {
        SCOPED_TRACE(name);
        messages.clear();
        type(IDC_DESK_PICTURE, name);
        EXPECT_FALSE(sheet->apply());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(name), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find("Nothing was saved"), std::string::npos) << messages[0];
        EXPECT_FALSE(stored("DefaultImage").has_value());
        EXPECT_EQ(sheet->text(IDC_DESK_PICTURE), name);
        EXPECT_TRUE(bitmapsIn(kPictureFolder).empty());
    }
    messages.clear();
    type(IDC_DESK_PICTURE, "C:\\QxNoSuchFolder\\Still to come.jpg");
    EXPECT_TRUE(sheet->apply()) << firstMessage();
    EXPECT_EQ(stored("DefaultImage"), ScratchKey::sz("C:\\QxNoSuchFolder\\Still to come.jpg"));
}

// No name written is a device name: "AUX.x.jpg" (reachable as a file through "\\?\") would become
// "AUX.x.bmp", which the system opens as a serial port. It is converted under "_AUX.x.bmp".
TEST_F(DesktopPagePictureTest, APictureNamedLikeADeviceIsConvertedUnderAnotherName)
{
    const std::wstring source = L"\\\\?\\" + platform::widePath(kSourceFolder) + L"\\AUX.x.png";
    ASSERT_TRUE(CopyFileW(platform::widePath(fixture("Quadrants.png")).c_str(), source.c_str(), FALSE));
    open();
    browse(source);
    ASSERT_TRUE(messages.empty()) << firstMessage();
    const std::string bmp = std::string(kPictureFolder) + "\\_AUX.x.bmp";
    EXPECT_EQ(sheet->text(IDC_DESK_PICTURE), bmp);
    EXPECT_EQ(bitmapsIn(kPictureFolder), std::vector<std::string>{"_AUX.x.bmp"});
    expectQuadrants(bmp, 64, 48, 0);
    DeleteFileW(source.c_str());
}

// A name outside the ANSI code page is never replaced by a look-alike ("Ωmega" by "Omega", which
// may be another file): the picture is converted under a name of ours, "_mega.bmp".
TEST_F(DesktopPagePictureTest, ANameOutsideTheAnsiCodePageIsConvertedUnderANameOfOurs)
{
    const std::wstring source = platform::widePath(kSourceFolder) + L"\\\u03A9mega.png";
    ASSERT_TRUE(CopyFileW(platform::widePath(fixture("Quadrants.png")).c_str(), source.c_str(), FALSE));
    // The look-alike's name holds another picture, which must not be taken.
    const std::string lookAlike = std::string(kSourceFolder) + "\\Omega.bmp";
    platform::saveBitmapFile(lookAlike, core::Image(8, 8, core::PixelFormat::pf24bit));
    open();
    browse(source);
    ASSERT_TRUE(messages.empty()) << firstMessage();
    const std::string bmp = std::string(kPictureFolder) + "\\_mega.bmp";
    EXPECT_EQ(sheet->text(IDC_DESK_PICTURE), bmp);
    expectQuadrants(bmp, 64, 48, 0);
}

// A bitmap whose name would pass what calendar reads (255 characters) is refused before it is
// written: "Nothing was saved" leaves nothing behind.
TEST_F(DesktopPagePictureTest, ABitmapNameTooLongForCalendarLeavesNoBitmapBehind)
{
    // A folder whose bitmap path for "Quadrants.png" has 256 characters.
    std::string deep = kPictureFolder;
    const std::size_t want = 256 - std::string("\\Quadrants.bmp").size();
    while (deep.size() + 2 < want)
        deep += "\\" + std::string(std::min<std::size_t>(60, want - deep.size() - 1), 'd');
    deep += std::string(want - deep.size(), 'd');
    ASSERT_EQ(deep.size() + std::string("\\Quadrants.bmp").size(), 256u);
    ASSERT_TRUE(qxtest::makeFolders(deep));
    page.pictureFolder = deep;
    open();
    type(IDC_DESK_PICTURE, fixture("Quadrants.png"));
    EXPECT_FALSE(sheet->apply());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("255"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("Nothing was saved"), std::string::npos) << messages[0];
    EXPECT_TRUE(bitmapsIn(deep).empty());
    EXPECT_FALSE(stored("DefaultImage").has_value());
}

// The 20000x20000 JPEG (7 MB): converted to the screen's size while the sheet answers. Slow under Wine
// (its decoder holds the whole picture); scripts/picture-bench.sh runs it and reports the time, the
// slowest answer of the sheet meanwhile and the peak memory.
TEST_F(DesktopPagePictureTest, DISABLED_AHugePictureIsConvertedToTheScreensSize)
{
    const platform::ScreenSize screen = platform::screenSize();
    open();
    type(IDC_DESK_PICTURE, fixture("Huge.jpg"));
    const HWND window = sheet->sheet();
    std::atomic<bool> applied{false}, probing{true};
    std::atomic<long long> slowest{0};
    std::thread probe([&] {
        while (!applied) {
            const auto sent = std::chrono::steady_clock::now();
            DWORD_PTR result = 0;
            SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 120000, &result);
            const long long took =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent)
                    .count();
            if (!applied)
                slowest = std::max(slowest.load(), took);
            std::this_thread::sleep_for(10ms);
        }
        probing = false;
    });
    const auto start = std::chrono::steady_clock::now();
    const bool accepted = sheet->apply();
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    applied = true;
    EXPECT_TRUE(qxtest::pumpUntil([&] { return !probing; }, 150s));
    probe.join();
    ASSERT_TRUE(accepted) << firstMessage();
    std::printf("converted in %lld ms; the sheet's slowest answer meanwhile %lld ms\n",
                static_cast<long long>(took.count()), slowest.load());
    const int side = std::min(screen.width, screen.height);
    expectQuadrants(std::string(kPictureFolder) + "\\Huge.bmp", side, side, 6);
}

} // namespace
