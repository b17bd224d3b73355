#pragma once

#include "config/ConfigPage.h"
#include "desktop/Wallpaper.h"
#include "platform/Desktop.h"
#include "reminders/CalendarSettings.h"

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class TRegistryEnhanced;
namespace platform {
class DibSection;
}

namespace config {

// The month pictures of "ImageShift": index 0 is January's "Image_01".
using MonthImages = std::array<std::string, 12>;

// The picture the desktop calendar draws for these values, composed at the screen's size by the
// calendar's own composition (ComposeDesktop) into `canvas`: the month's picture from `months`
// with "ImageShift" on, "DefaultImage" otherwise. Today's entries come from the registry.
const platform::DibSection& ComposePreviewDesktop(TRegistryEnhanced& Reg, const TCalendarSettings& settings,
                                                  const MonthImages& months, platform::ScreenSize screen,
                                                  DesktopCanvas& canvas);

// The whole of `desktop` scaled to width x height (24 bits) by averaging each pixel's box of the
// desktop (core::shrinkAveraged), as the page's preview shows it.
std::unique_ptr<platform::DibSection> ScalePreview(const platform::DibSection& desktop, int width,
                                                   int height);

// The largest width x height of the screen's proportions that fits into `box`.
SIZE PreviewSizeFor(platform::ScreenSize screen, SIZE box);

// The page "Desktop calendar": every value of the desktop calendar's settings that a person sets,
// the month pictures of "ImageShift", and a live preview of the desktop as calendar draws it with
// the values shown (applied or not). Apply writes each value that the user changed in the registry
// type calendar reads, and nothing else; when one of them shapes the desktop picture, it then installs
// the picture at once through InstallWallpaper.
class DesktopPage : public Page {
public:
    DesktopPage();
    ~DesktopPage() override;

    int TemplateId() const override;
    std::string Title() const override;
    void Load(HWND page) override;
    void ShowSharedFlag(HWND page, const std::string& name, bool on) override;
    std::optional<bool> UnappliedSharedFlag(HWND page, const std::string& name) const override;
    bool Apply(HWND page) override;
    INT_PTR Handle(HWND page, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The common dialogs and the message box, replaceable by tests. chooseColour gets the current
    // plain colour and gives the chosen one (nullopt: cancelled); choosePicture gives the chosen
    // file's path, in the wide form that names any file; report shows a message to the user.
    std::function<std::optional<COLORREF>(HWND owner, COLORREF current)> chooseColour;
    std::function<std::optional<std::wstring>(HWND owner, const std::string& current)> choosePicture;
    std::function<void(HWND owner, const std::string& message)> report;

    // The folder that pictures of other formats are converted into.
    std::string pictureFolder = core::kSystemFolder;

    // The values as the controls show them now, applied or not.
    const TCalendarSettings& Shown() const { return m_settings; }
    const MonthImages& ShownMonthImages() const { return m_months; }
    // The preview as the page shows it (null before the first drawing), and the full-size picture
    // it was scaled from.
    const platform::DibSection* Preview() const { return m_preview.get(); }
    const platform::DibSection* PreviewDesktop() const { return m_desktop; }

private:
    void fillControls(HWND page);
    void showColour(HWND page, int index);
    void showMonthPicture(HWND page);
    // Takes the controls' values into m_settings; false (and the user told, the control focused)
    // for a number that is not one.
    bool readControls(HWND page, bool complain);
    void changed(HWND page);
    // A control's WM_COMMAND, by the kind of control: a check box or button, an edit, a combo box. True
    // for a control of that kind on the page, whatever its notification.
    bool clicked(HWND page, int id, int code);
    bool edited(HWND page, int id, int code);
    bool picked(HWND page, int id, int code);
    void colourPicked(HWND page, int index);
    void browse(HWND page, int editId);
    std::optional<std::string> importChosen(HWND page, const std::wstring& chosen);
    bool convertTypedPictures(HWND page);
    void redrawPreview(HWND page);
    void drawItem(const DRAWITEMSTRUCT& item);
    // Writes the values that differ from the ones applied; true when one of them shapes the picture.
    bool write() const;

    TCalendarSettings m_settings;
    // The values as last read or written: a shared flag that differs from its value here is a change
    // not yet applied.
    TCalendarSettings m_applied;
    MonthImages m_months;
    MonthImages m_appliedMonths;
    // The screen-sized pictures of the preview, kept from one redraw to the next.
    DesktopCanvas m_canvas;
    const platform::DibSection* m_desktop = nullptr;
    std::unique_ptr<platform::DibSection> m_preview;
    bool m_filling = false;
};

} // namespace config
