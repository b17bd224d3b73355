#include "config/DesktopPage.h"

#include "config/DesktopPageIds.h"
#include "core/Path.h"
#include "desktop/Wallpaper.h"
#include "platform/Bitmap.h"
#include "platform/Files.h"
#include "platform/Handles.h"
#include "platform/PictureImport.h"
#include "platform/Regional.h"
#include "platform/RegistryException.h"
#include "platform/RegistryKey.h"
#include "platform/SystemError.h"
#include "shared/RegistryEnhanced.h"

#include <commdlg.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <iterator>
#include <thread>
#include <vector>

namespace config {

namespace {

// The name calendar installs the desktop picture under when its window is shown.
constexpr TColor kSystemColourBit = 0x80000000u;
constexpr int kColourCount = 6;
constexpr int kWeekLetters = 7;
constexpr int kImagePathLimit = 255;

// The colours of the settings, in the order of the page's choosers (IDC_DESK_COLOUR + i).
using ColourValue = CalendarColour;
constexpr const auto& kColours = kCalendarColours;
static_assert(std::size(kCalendarColours) == kColourCount);

// The system colours a value may name (high bit set, the index in the low byte), as the choosers list them.
struct SystemColour {
    int index;
    const char* name;
};
constexpr SystemColour kSystemColours[] = {
    {COLOR_DESKTOP, "Desktop"},
    {COLOR_WINDOW, "Window"},
    {COLOR_WINDOWTEXT, "Window text"},
    {COLOR_BTNFACE, "Button face"},
    {COLOR_BTNTEXT, "Button text"},
    {COLOR_BTNSHADOW, "Button shadow"},
    {COLOR_BTNHIGHLIGHT, "Button highlight"},
    {COLOR_3DDKSHADOW, "3D dark shadow"},
    {COLOR_3DLIGHT, "3D light"},
    {COLOR_HIGHLIGHT, "Selection"},
    {COLOR_HIGHLIGHTTEXT, "Selected text"},
    {COLOR_GRAYTEXT, "Gray text"},
    {COLOR_ACTIVECAPTION, "Active title"},
    {COLOR_INACTIVECAPTION, "Inactive title"},
    {COLOR_CAPTIONTEXT, "Title text"},
    {COLOR_INACTIVECAPTIONTEXT, "Inactive title text"},
    {COLOR_GRADIENTACTIVECAPTION, "Active title gradient"},
    {COLOR_GRADIENTINACTIVECAPTION, "Inactive title gradient"},
    {COLOR_ACTIVEBORDER, "Active border"},
    {COLOR_INACTIVEBORDER, "Inactive border"},
    {COLOR_WINDOWFRAME, "Window frame"},
    {COLOR_MENU, "Menu"},
    {COLOR_MENUTEXT, "Menu text"},
    {COLOR_MENUBAR, "Menu bar"},
    {COLOR_MENUHILIGHT, "Menu selection"},
    {COLOR_SCROLLBAR, "Scroll bar"},
    {COLOR_APPWORKSPACE, "Application background"},
    {COLOR_INFOTEXT, "Tooltip text"},
    {COLOR_INFOBK, "Tooltip"},
    {COLOR_HOTLIGHT, "Hot track"},
};

constexpr const char* kMonthNames[12] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};

// Placements as the chooser lists them; a stored value outside 1 to 3 gets an item of its own.
struct Placement {
    int value;
    const char* name;
};
constexpr Placement kPlacements[] = {{3, "Centre"}, {1, "Tile"}, {2, "Stretch"}};

int addItem(HWND combo, const std::string& text, LPARAM data)
{
    const int item =
        static_cast<int>(SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
    SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(item), data);
    return item;
}

// The item whose data is `data`; -1 when none.
int itemWithData(HWND combo, LPARAM data)
{
    const int count = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        if (SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == data)
            return i;
    return -1;
}

LPARAM selectedData(HWND combo)
{
    const LRESULT item = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    return item == CB_ERR ? CB_ERR : SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(item), 0);
}

std::string customColourText(TColor colour)
{
    char text[40];
    std::snprintf(text, sizeof text, "Custom #%02X%02X%02X", static_cast<unsigned>(colour & 0xFF),
                  static_cast<unsigned>((colour >> 8) & 0xFF), static_cast<unsigned>((colour >> 16) & 0xFF));
    return text;
}

std::optional<COLORREF> chooseColourDialog(HWND owner, COLORREF current)
{
    static COLORREF customColours[16] = {};
    CHOOSECOLORA choose{};
    choose.lStructSize = sizeof choose;
    choose.hwndOwner = owner;
    choose.rgbResult = current;
    choose.lpCustColors = customColours;
    choose.Flags = CC_RGBINIT | CC_FULLOPEN;
    if (!ChooseColorA(&choose))
        return std::nullopt;
    return choose.rgbResult;
}

// The wide dialog: the ANSI one would hand over a look-alike of a name outside the ANSI code page
// ("Omega.jpg" for "Ωmega.jpg"), which may name another file.
std::optional<std::wstring> choosePictureDialog(HWND owner, const std::string& current)
{
    wchar_t file[MAX_PATH] = {};
    const std::wstring shown = platform::widePath(current);
    if (shown.size() < MAX_PATH)
        shown.copy(file, shown.size());
    OPENFILENAMEW open{};
    open.lStructSize = sizeof open;
    open.hwndOwner = owner;
    open.lpstrFilter =
        L"Pictures (BMP, JPEG, PNG, GIF, TIFF)\0*.bmp;*.dib;*.jpg;*.jpeg;*.jpe;*.png;*.gif;*.tif;*.tiff\0"
        L"All files\0*.*\0";
    open.lpstrFile = file;
    open.nMaxFile = MAX_PATH;
    open.lpstrTitle = L"Choose a picture";
    open.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&open))
        return std::nullopt;
    return std::wstring(file);
}

int currentMonth()
{
    return core::decodeDate(platform::now()).month;
}

// Pictures are converted at most at the screen's size: calendar shows nothing larger.
platform::PictureSize pictureBox()
{
    const platform::ScreenSize screen = platform::screenSize();
    return {screen.width, screen.height};
}

// Runs `work` on a thread of its own while this thread goes on answering its messages, as under a
// modal box: the sheet is disabled meanwhile and its caption says what goes on, so that converting
// a picture of any size never leaves the window without an answer. `work` is asked to stop (its
// flag set) when the program is told to quit meanwhile. An exception of `work` is raised here.
void runAnswering(HWND page, const std::string& doing,
                  const std::function<void(const std::atomic<bool>&)>& work)
{
    const HWND sheet = GetParent(page);
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
    const platform::KernelHandle done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!done)
        throw std::runtime_error("The picture cannot be converted: " +
                                 platform::systemErrorText(GetLastError()));
    HANDLE doneEvent = done.get();
    // Started before anything on the window changes: a thread that cannot start leaves it as it was.
    std::thread worker([&work, &stop, &failure, doneEvent] {
        try {
            work(stop);
        } catch (...) {
            failure = std::current_exception();
        }
        SetEvent(doneEvent);
    });
    // The sheet takes no input for as long as its caption says what goes on: disabled before the caption
    // changes, and enabled again only once the caption is back.
    char caption[256] = {};
    GetWindowTextA(sheet, caption, sizeof caption);
    const HWND focus = GetFocus();
    EnableWindow(sheet, FALSE);
    SetWindowTextA(sheet, (std::string(kSheetCaption) + " - " + doing).c_str());
    bool quit = false;
    WPARAM quitCode = 0;
    for (;;) {
        const DWORD woke = MsgWaitForMultipleObjects(1, &doneEvent, FALSE, INFINITE, QS_ALLINPUT);
        if (woke != WAIT_OBJECT_0 + 1)
            break; // done, or the wait itself failed: the join below waits for the thread
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = true;
                quitCode = message.wParam;
                stop = true;
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    worker.join();
    SetWindowTextA(sheet, caption);
    EnableWindow(sheet, TRUE);
    if (focus != nullptr && IsWindow(focus))
        SetFocus(focus);
    if (quit)
        PostQuitMessage(static_cast<int>(quitCode));
    if (failure)
        std::rethrow_exception(failure);
}

// Whether nothing at all is found under the name (a file still to come, a drive not there), as
// opposed to something that is there and may or may not be a picture.
bool namesNothing(const std::string& path)
{
    if (path.empty())
        return true;
    if (core::isDeviceName(path) || GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_BAD_NETPATH ||
           error == ERROR_BAD_NET_NAME || error == ERROR_NOT_READY || error == ERROR_INVALID_DRIVE;
}

} // namespace

const platform::DibSection& ComposePreviewDesktop(TRegistryEnhanced& Reg, const TCalendarSettings& settings,
                                                  const MonthImages& months, platform::ScreenSize screen,
                                                  DesktopCanvas& canvas)
{
    const std::string& background =
        settings.ImageShift ? months[static_cast<std::size_t>(currentMonth() - 1)] : settings.DefaultImage;
    return ComposeDesktop(Reg, settings, background, screen, canvas);
}

std::unique_ptr<platform::DibSection> ScalePreview(const platform::DibSection& desktop, int width, int height)
{
    auto preview = std::make_unique<platform::DibSection>(std::max(1, width), std::max(1, height),
                                                          core::PixelFormat::pf24bit);
    desktop.flush();
    core::shrinkAveraged(desktop.image(), preview->image());
    return preview;
}

SIZE PreviewSizeFor(platform::ScreenSize screen, SIZE box)
{
    if (screen.width <= 0 || screen.height <= 0 || box.cx <= 0 || box.cy <= 0)
        return {0, 0};
    // As wide as the box unless the screen's proportions make it too tall.
    long long width = box.cx;
    long long height = width * screen.height / screen.width;
    if (height > box.cy) {
        height = box.cy;
        width = height * screen.width / screen.height;
    }
    return {static_cast<LONG>(std::max(1LL, width)), static_cast<LONG>(std::max(1LL, height))};
}

DesktopPage::DesktopPage()
    : chooseColour(chooseColourDialog), choosePicture(choosePictureDialog), report(warn)
{
    // Most changes leave the picture and its placement as they are: the placed picture is kept.
    m_canvas.keepBackground = true;
}

DesktopPage::~DesktopPage() = default;

int DesktopPage::TemplateId() const
{
    return IDD_DESKTOP;
}

std::string DesktopPage::Title() const
{
    return "Desktop calendar";
}

namespace {

// The calendar flags that the "Logon" page shows too.
struct SharedFlagRow {
    int id;
    const char* name;
    bool TCalendarSettings::*field;
};
constexpr SharedFlagRow kSharedFlags[] = {
    {IDC_DESK_ENABLED, valueName::kEnabled, &TCalendarSettings::Enabled},
    {IDC_DESK_BACKGROUND, valueName::kBackground, &TCalendarSettings::Background},
    {IDC_DESK_POPUP, valueName::kPopUP, &TCalendarSettings::PopUP},
};

} // namespace

void DesktopPage::Load(HWND page)
{
    TRegistryEnhanced Reg;
    core::DateParts day{};
    core::StringList entryDates;
    std::string problem;
    // The reader gives every setting a value (its default when unreadable) before it raises.
    try {
        LoadCalendarSettings(Reg, m_settings, day, entryDates);
    } catch (const std::exception& error) {
        problem = error.what();
    }
    for (int month = 1; month <= 12; ++month) {
        try {
            m_months[static_cast<std::size_t>(month - 1)] = ReadMonthImage(Reg, month);
        } catch (const std::exception& error) {
            if (problem.empty())
                problem = error.what();
        }
    }
    m_applied = m_settings;
    m_appliedMonths = m_months;
    for (const SharedFlagRow& row : kSharedFlags)
        if (const std::optional<bool> on = unappliedFlagElsewhere(page, row.name))
            m_settings.*row.field = *on;
    fillControls(page);
    redrawPreview(page);
    if (!problem.empty())
        report(page, "Some settings could not be read; the page shows their defaults.\n\n" + problem);
}

void DesktopPage::ShowSharedFlag(HWND page, const std::string& name, bool on)
{
    for (const SharedFlagRow& row : kSharedFlags)
        if (name == row.name && m_settings.*row.field != on) {
            check(page, row.id, on);
            m_settings.*row.field = on;
            redrawPreview(page);
            // The flag shapes the desktop picture, which this page's Apply installs.
            MarkChanged(page);
        }
}

std::optional<bool> DesktopPage::UnappliedSharedFlag(HWND, const std::string& name) const
{
    for (const SharedFlagRow& row : kSharedFlags)
        if (name == row.name && m_settings.*row.field != m_applied.*row.field)
            return m_settings.*row.field;
    return std::nullopt;
}

void DesktopPage::fillControls(HWND page)
{
    m_filling = true;
    check(page, IDC_DESK_ENABLED, m_settings.Enabled);
    check(page, IDC_DESK_BACKGROUND, m_settings.Background);
    check(page, IDC_DESK_FRAMEIT, m_settings.FrameIT);
    check(page, IDC_DESK_WALLPAPER, m_settings.Wallpaper);
    check(page, IDC_DESK_POPUP, m_settings.PopUP);
    check(page, IDC_DESK_CLEANUP, m_settings.CleanUP);
    check(page, IDC_DESK_IMAGESHIFT, m_settings.ImageShift);

    SendDlgItemMessageA(page, IDC_DESK_SIZE, EM_LIMITTEXT, 3, 0);
    SendDlgItemMessageA(page, IDC_DESK_DAYS, EM_LIMITTEXT, kWeekLetters, 0);
    SendDlgItemMessageA(page, IDC_DESK_PICTURE, EM_LIMITTEXT, kImagePathLimit, 0);
    SendDlgItemMessageA(page, IDC_DESK_MONTH_PICTURE, EM_LIMITTEXT, kImagePathLimit, 0);
    SetDlgItemTextA(page, IDC_DESK_LEFT, std::to_string(m_settings.Left).c_str());
    SetDlgItemTextA(page, IDC_DESK_TOP, std::to_string(m_settings.Top).c_str());
    SetDlgItemTextA(page, IDC_DESK_SIZE, std::to_string(m_settings.Size).c_str());
    SetDlgItemTextA(page, IDC_DESK_DAYS, m_settings.WeekLetters.c_str());
    SetDlgItemTextA(page, IDC_DESK_PICTURE, m_settings.DefaultImage.c_str());

    const HWND order = GetDlgItem(page, IDC_DESK_ORDER);
    SendMessageA(order, CB_RESETCONTENT, 0, 0);
    addItem(order, "Sunday", 1);
    addItem(order, "Monday", 0);
    // Every value but 0 begins the weeks on Sunday.
    SendMessageA(order, CB_SETCURSEL, m_settings.Order == 0 ? 1 : 0, 0);

    const HWND placement = GetDlgItem(page, IDC_DESK_IMAGEPOS);
    SendMessageA(placement, CB_RESETCONTENT, 0, 0);
    for (const Placement& p : kPlacements)
        addItem(placement, p.name, p.value);
    int placed = itemWithData(placement, m_settings.ImagePos);
    if (placed < 0)
        placed =
            addItem(placement, "None (" + std::to_string(m_settings.ImagePos) + ")", m_settings.ImagePos);
    SendMessageA(placement, CB_SETCURSEL, static_cast<WPARAM>(placed), 0);

    const HWND month = GetDlgItem(page, IDC_DESK_MONTH);
    SendMessageA(month, CB_RESETCONTENT, 0, 0);
    for (int m = 0; m < 12; ++m)
        addItem(month, kMonthNames[m], m);
    SendMessageA(month, CB_SETCURSEL, static_cast<WPARAM>(currentMonth() - 1), 0);
    showMonthPicture(page);

    for (int i = 0; i < kColourCount; ++i) {
        const HWND combo = GetDlgItem(page, IDC_DESK_COLOUR + i);
        SendMessageA(combo, CB_RESETCONTENT, 0, 0);
        // The first item stands for a plain colour (and opens the colour dialog); the system colours
        // follow in the table's order, which the list keeps (no CBS_SORT).
        addItem(combo, customColourText(0), 0);
        for (const SystemColour& c : kSystemColours)
            addItem(combo, c.name, static_cast<LPARAM>(kSystemColourBit | static_cast<TColor>(c.index)));
        showColour(page, i);
    }
    m_filling = false;
}

void DesktopPage::showColour(HWND page, int index)
{
    const TColor colour = m_settings.*kColours[index].field;
    const HWND combo = GetDlgItem(page, IDC_DESK_COLOUR + index);
    int item = 0;
    if (colour & kSystemColourBit) {
        const LPARAM data = static_cast<LPARAM>(kSystemColourBit | (colour & 0xFF));
        item = itemWithData(combo, data);
        if (item < 0)
            item = addItem(combo, "System colour " + std::to_string(colour & 0xFF), data);
    } else {
        SendMessageA(combo, CB_DELETESTRING, 0, 0);
        SendMessageA(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(customColourText(colour).c_str()));
        SendMessageA(combo, CB_SETITEMDATA, 0, 0);
    }
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
    InvalidateRect(GetDlgItem(page, IDC_DESK_SWATCH + index), nullptr, TRUE);
}

void DesktopPage::showMonthPicture(HWND page)
{
    const LPARAM month = selectedData(GetDlgItem(page, IDC_DESK_MONTH));
    if (month < 0 || month >= 12)
        return;
    const bool filling = m_filling;
    m_filling = true;
    SetDlgItemTextA(page, IDC_DESK_MONTH_PICTURE, m_months[static_cast<std::size_t>(month)].c_str());
    m_filling = filling;
}

bool DesktopPage::readControls(HWND page, bool complain)
{
    struct Number {
        int id;
        long long low, high;
        const char* what;
    };
    static constexpr Number kNumbers[] = {
        {IDC_DESK_LEFT, INT32_MIN, INT32_MAX, "The left edge must be a whole number of pixels."},
        {IDC_DESK_TOP, INT32_MIN, INT32_MAX, "The top edge must be a whole number of pixels."},
        {IDC_DESK_SIZE, 0, 255, "The cell size must be a whole number of pixels from 0 to 255."},
    };
    long long numbers[std::size(kNumbers)] = {m_settings.Left, m_settings.Top, m_settings.Size};
    for (std::size_t i = 0; i < std::size(kNumbers); ++i) {
        const std::optional<long long> value =
            wholeNumber(textOf(page, kNumbers[i].id), kNumbers[i].low, kNumbers[i].high);
        if (value) {
            numbers[i] = *value;
        } else if (complain) {
            report(page, kNumbers[i].what);
            SetFocus(GetDlgItem(page, kNumbers[i].id));
            SendDlgItemMessageA(page, kNumbers[i].id, EM_SETSEL, 0, -1);
            return false;
        }
    }
    m_settings.Left = static_cast<std::int32_t>(numbers[0]);
    m_settings.Top = static_cast<std::int32_t>(numbers[1]);
    m_settings.Size = static_cast<std::uint8_t>(numbers[2]);

    m_settings.Enabled = checked(page, IDC_DESK_ENABLED);
    m_settings.Background = checked(page, IDC_DESK_BACKGROUND);
    m_settings.FrameIT = checked(page, IDC_DESK_FRAMEIT);
    m_settings.Wallpaper = checked(page, IDC_DESK_WALLPAPER);
    m_settings.PopUP = checked(page, IDC_DESK_POPUP);
    m_settings.CleanUP = checked(page, IDC_DESK_CLEANUP);
    m_settings.ImageShift = checked(page, IDC_DESK_IMAGESHIFT);
    m_settings.WeekLetters = textOf(page, IDC_DESK_DAYS).substr(0, kWeekLetters);
    m_settings.DefaultImage = textOf(page, IDC_DESK_PICTURE).substr(0, kImagePathLimit);

    // A stored "Order" other than 0 and 1 means Sunday too, and is kept while Sunday stays chosen.
    const LPARAM order = selectedData(GetDlgItem(page, IDC_DESK_ORDER));
    if (order == 0)
        m_settings.Order = 0;
    else if (m_settings.Order == 0)
        m_settings.Order = 1;
    const LPARAM placement = selectedData(GetDlgItem(page, IDC_DESK_IMAGEPOS));
    if (placement != CB_ERR)
        m_settings.ImagePos = static_cast<std::int32_t>(placement);
    return true;
}

void DesktopPage::changed(HWND page)
{
    if (m_filling)
        return;
    readControls(page, false);
    MarkChanged(page);
    redrawPreview(page);
}

void DesktopPage::colourPicked(HWND page, int index)
{
    TColor& colour = m_settings.*kColours[index].field;
    const HWND combo = GetDlgItem(page, IDC_DESK_COLOUR + index);
    const LRESULT item = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (item == CB_ERR)
        return;
    if (item == 0) {
        const std::optional<COLORREF> chosen = chooseColour(page, platform::resolveColour(colour));
        if (!chosen) {
            showColour(page, index);
            return;
        }
        colour = *chosen & 0x00FFFFFFu;
    } else {
        const TColor named =
            static_cast<TColor>(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(item), 0));
        // A stored value that names this system colour with more bits set stays as it was.
        if (!(colour & kSystemColourBit) || (colour & 0xFF) != (named & 0xFF))
            colour = named;
    }
    showColour(page, index);
    changed(page);
}

std::optional<std::string> DesktopPage::importChosen(HWND page, const std::wstring& chosen)
{
    CreateDirectoryA(pictureFolder.c_str(), nullptr);
    std::string bitmap;
    try {
        const platform::PictureSize box = pictureBox();
        runAnswering(page, "converting the picture...", [&](const std::atomic<bool>& stop) {
            bitmap = platform::importPicture(chosen, pictureFolder, box, kImagePathLimit, &stop);
        });
    } catch (const std::exception& error) {
        report(page, std::string(error.what()) + "\n\nNothing was changed.");
        return std::nullopt;
    }
    return bitmap;
}

void DesktopPage::browse(HWND page, int editId)
{
    const std::optional<std::wstring> chosen = choosePicture(page, textOf(page, editId));
    if (!chosen)
        return;
    const std::optional<std::string> bitmap = importChosen(page, *chosen);
    if (!bitmap)
        return;
    // The edit's change notice takes the name into the settings and redraws the preview.
    SetDlgItemTextA(page, editId, bitmap->c_str());
}

// A picture named by typing rather than chosen with Browse is made usable as Browse makes it: a JPEG, a
// PNG or any other picture that calendar cannot read becomes a bitmap in the picture folder, which the
// value then names. A name under which nothing is found (a file still to come, say) stays as typed, and so
// does a name the user did not change; anything else that is found and is no picture is refused with a
// message, and nothing is saved. The names change only once every picture is converted, so a failure
// leaves fields and values alike.
bool DesktopPage::convertTypedPictures(HWND page)
{
    // Index 0 is "DefaultImage", 1 to 12 the months.
    std::vector<std::string> names{m_settings.DefaultImage};
    names.insert(names.end(), m_months.begin(), m_months.end());
    if (std::all_of(names.begin(), names.end(), [](const std::string& name) { return name.empty(); }))
        return true;
    std::vector<std::string> converted = names;
    std::size_t at = 0;
    try {
        const platform::PictureSize box = pictureBox();
        runAnswering(page, "converting the pictures...", [&](const std::atomic<bool>& stop) {
            for (at = 0; at < converted.size(); ++at) {
                const std::string& applied = at == 0 ? m_applied.DefaultImage : m_appliedMonths[at - 1];
                if (converted[at] == applied || namesNothing(converted[at]))
                    continue;
                CreateDirectoryA(pictureFolder.c_str(), nullptr);
                converted[at] = platform::importPicture(platform::widePath(converted[at]), pictureFolder, box,
                                                        kImagePathLimit, &stop);
            }
        });
    } catch (const std::exception& error) {
        report(page, std::string(error.what()) + "\n\nNothing was saved.");
        if (at == 0) {
            SetFocus(GetDlgItem(page, IDC_DESK_PICTURE));
        } else if (at <= m_months.size()) {
            SendDlgItemMessageA(page, IDC_DESK_MONTH, CB_SETCURSEL, at - 1, 0);
            showMonthPicture(page);
            SetFocus(GetDlgItem(page, IDC_DESK_MONTH_PICTURE));
        }
        return false;
    }
    if (converted == names)
        return true;
    m_settings.DefaultImage = converted[0];
    std::copy(converted.begin() + 1, converted.end(), m_months.begin());
    const bool filling = m_filling;
    m_filling = true;
    SetDlgItemTextA(page, IDC_DESK_PICTURE, m_settings.DefaultImage.c_str());
    m_filling = filling;
    showMonthPicture(page);
    // The preview showed the names as typed, which calendar cannot draw; it shows the bitmaps now.
    redrawPreview(page);
    return true;
}

void DesktopPage::redrawPreview(HWND page)
{
    const HWND control = GetDlgItem(page, IDC_DESK_PREVIEW);
    RECT box{};
    GetClientRect(control, &box);
    const platform::ScreenSize screen = platform::screenSize();
    const SIZE size = PreviewSizeFor(screen, {box.right - box.left, box.bottom - box.top});
    try {
        TRegistryEnhanced Reg;
        m_desktop = nullptr;
        m_desktop = &ComposePreviewDesktop(Reg, m_settings, m_months, screen, m_canvas);
        m_preview = ScalePreview(*m_desktop, size.cx, size.cy);
    } catch (const std::exception&) {
        // An entry of today that cannot be read: calendar would draw nothing either.
        m_desktop = nullptr;
        m_preview.reset();
    }
    InvalidateRect(control, nullptr, FALSE);
}

void DesktopPage::drawItem(const DRAWITEMSTRUCT& item)
{
    const RECT& r = item.rcItem;
    if (static_cast<int>(item.CtlID) == IDC_DESK_PREVIEW) {
        FillRect(item.hDC, &r, GetSysColorBrush(COLOR_BTNFACE));
        if (!m_preview)
            return;
        const int width = m_preview->image().width(), height = m_preview->image().height();
        const int x = r.left + (r.right - r.left - width) / 2, y = r.top + (r.bottom - r.top - height) / 2;
        BitBlt(item.hDC, x, y, width, height, m_preview->dc(), 0, 0, SRCCOPY);
        return;
    }
    const int index = static_cast<int>(item.CtlID) - IDC_DESK_SWATCH;
    if (index < 0 || index >= kColourCount)
        return;
    const platform::GdiObject brush(
        CreateSolidBrush(platform::resolveColour(m_settings.*kColours[index].field)));
    FillRect(item.hDC, &r, static_cast<HBRUSH>(brush.get()));
    FrameRect(item.hDC, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

INT_PTR DesktopPage::Handle(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DRAWITEM) {
        drawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    }
    if (message != WM_COMMAND)
        return FALSE;
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    return clicked(page, id, code) || edited(page, id, code) || picked(page, id, code) ? TRUE : FALSE;
}

bool DesktopPage::clicked(HWND page, int id, int code)
{
    switch (id) {
    case IDC_DESK_ENABLED:
    case IDC_DESK_BACKGROUND:
    case IDC_DESK_POPUP:
        if (code == BN_CLICKED && !m_filling) {
            changed(page);
            for (const SharedFlagRow& row : kSharedFlags)
                if (row.id == id)
                    shareFlag(page, row.name, checked(page, id));
        }
        return true;
    case IDC_DESK_FRAMEIT:
    case IDC_DESK_WALLPAPER:
    case IDC_DESK_CLEANUP:
    case IDC_DESK_IMAGESHIFT:
        if (code == BN_CLICKED)
            changed(page);
        return true;
    case IDC_DESK_BROWSE:
        if (code == BN_CLICKED)
            browse(page, IDC_DESK_PICTURE);
        return true;
    case IDC_DESK_MONTH_BROWSE:
        if (code == BN_CLICKED)
            browse(page, IDC_DESK_MONTH_PICTURE);
        return true;
    }
    return false;
}

bool DesktopPage::edited(HWND page, int id, int code)
{
    switch (id) {
    case IDC_DESK_LEFT:
    case IDC_DESK_TOP:
    case IDC_DESK_SIZE:
    case IDC_DESK_DAYS:
    case IDC_DESK_PICTURE:
        if (code == EN_CHANGE)
            changed(page);
        return true;
    case IDC_DESK_MONTH_PICTURE:
        if (code == EN_CHANGE && !m_filling) {
            const LPARAM month = selectedData(GetDlgItem(page, IDC_DESK_MONTH));
            if (month >= 0 && month < 12)
                m_months[static_cast<std::size_t>(month)] =
                    textOf(page, IDC_DESK_MONTH_PICTURE).substr(0, kImagePathLimit);
            changed(page);
        }
        return true;
    }
    return false;
}

bool DesktopPage::picked(HWND page, int id, int code)
{
    switch (id) {
    case IDC_DESK_ORDER:
    case IDC_DESK_IMAGEPOS:
        if (code == CBN_SELCHANGE)
            changed(page);
        return true;
    case IDC_DESK_MONTH:
        if (code == CBN_SELCHANGE)
            showMonthPicture(page);
        return true;
    }
    if (id >= IDC_DESK_COLOUR && id < IDC_DESK_COLOUR + kColourCount && code == CBN_SELCHANGE) {
        colourPicked(page, id - IDC_DESK_COLOUR);
        return true;
    }
    return false;
}

bool DesktopPage::write() const
{
    const TCalendarSettings& was = m_applied;
    const TCalendarSettings& now = m_settings;
    KeyWriter key(kCalendarKey);
    bool shapesPicture = false;
    // Whether the user changed `field`; `shapes`: whether it shapes the desktop picture.
    const auto changed = [&](auto TCalendarSettings::*field, bool shapes) {
        const bool differs = was.*field != now.*field;
        shapesPicture = shapesPicture || (differs && shapes);
        return differs;
    };
    if (changed(&TCalendarSettings::WeekLetters, true))
        key.text(valueName::kDays, now.WeekLetters);
    if (changed(&TCalendarSettings::Order, true))
        key.dword(valueName::kOrder, static_cast<std::uint32_t>(now.Order));
    if (changed(&TCalendarSettings::Wallpaper, true))
        key.flag(valueName::kWallpaper, now.Wallpaper);
    if (changed(&TCalendarSettings::Enabled, true))
        key.flag(valueName::kEnabled, now.Enabled);
    if (changed(&TCalendarSettings::Background, true))
        key.flag(valueName::kBackground, now.Background);
    if (changed(&TCalendarSettings::ImageShift, true))
        key.flag(valueName::kImageShift, now.ImageShift);
    if (changed(&TCalendarSettings::DefaultImage, true))
        key.text(valueName::kDefaultImage, now.DefaultImage);
    if (changed(&TCalendarSettings::ImagePos, true))
        key.dword(valueName::kImagePos, static_cast<std::uint32_t>(now.ImagePos));
    if (changed(&TCalendarSettings::Size, true))
        key.dword(valueName::kSize, now.Size);
    if (changed(&TCalendarSettings::Left, true))
        key.dword(valueName::kLeft, static_cast<std::uint32_t>(now.Left));
    if (changed(&TCalendarSettings::Top, true))
        key.dword(valueName::kTop, static_cast<std::uint32_t>(now.Top));
    if (changed(&TCalendarSettings::FrameIT, true))
        key.flag(valueName::kFrameIT, now.FrameIT);
    if (changed(&TCalendarSettings::PopUP, false))
        key.flag(valueName::kPopUP, now.PopUP);
    if (changed(&TCalendarSettings::CleanUP, false))
        key.flag(valueName::kCleanUP, now.CleanUP);
    for (const ColourValue& c : kColours)
        if (changed(c.field, true))
            key.dword(c.value, now.*c.field);
    // A month without a picture has no value: calendar reads a missing one as no picture. The month's
    // picture shapes the desktop only with "ImageShift" on.
    for (int month = 1; month <= 12; ++month) {
        const std::size_t at = static_cast<std::size_t>(month - 1);
        const std::string& file = m_months[at];
        if (file == m_appliedMonths[at])
            continue;
        shapesPicture = shapesPicture || was.ImageShift || now.ImageShift;
        if (file.empty())
            key.remove(MonthImageValueName(month));
        else
            key.text(MonthImageValueName(month), file);
    }
    return shapesPicture;
}

bool DesktopPage::Apply(HWND page)
{
    if (!readControls(page, true) || !convertTypedPictures(page))
        return false;
    const bool shapesPicture = write();
    m_applied = m_settings;
    m_appliedMonths = m_months;
    if (!shapesPicture)
        return true;
    // calendar's own reader and writer: the desktop shows what calendar draws at its next start.
    TRegistryEnhanced Reg;
    TCalendarSettings stored;
    core::DateParts day{};
    core::StringList entryDates;
    LoadCalendarSettings(Reg, stored, day, entryDates);
    CreateDirectoryA(core::kSystemFolder, nullptr);
    try {
        InstallWallpaper(Reg, stored, core::kWallpaperNameAtStart);
    } catch (const std::exception& error) {
        report(page, std::string("The settings are saved, but the desktop picture could not be made.\n\n") +
                         error.what());
    }
    return true;
}

} // namespace config
