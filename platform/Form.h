#pragma once

#include "Controls.h"
#include "Font.h"
#include "Handles.h"
#include "Window.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Application;

// bsDialog: caption and system menu, a dialog frame, not resizable, no minimise or maximise box.
enum class FormBorder { bsNone, bsSingle, bsSizeable, bsDialog };
// fsStayOnTop: the window lies above all windows that are not topmost.
enum class FormKind { fsNormal, fsStayOnTop };
// poScreenCenter: every show places the window at the centre of the screen by the size it has then.
enum class FormPosition { poDesigned, poScreenCenter };
// What Close does after OnClose: nothing, or hide the form. Closing the main form (with any action but
// caNone) ends the application instead. caFree hides too; the form is freed with the application.
enum class CloseAction { caNone, caHide, caFree };

// A top-level window, owned by the application's hidden window so that it has no taskbar button of its
// own. A derived form sets its design settings and adds its controls in its constructor; the application
// (Application::CreateForm) then creates the window and its controls and runs OnCreate. Settings changed
// later apply at once.
//
// Every position and size that a form and its controls are given or report is in design pixels: pixels
// at 96 DPI. On the screen they are scaled by Dpi() / 96, fonts too, so the form has the same proportions
// and crisp text at any scaling. A form moved to a monitor of another scale lays itself out again for that
// monitor's DPI (WM_DPICHANGED).
//
// Events are assigned by the owner. An exception that escapes one of them is shown in the application's
// error box and ends only that handler.
class Form : public Window {
public:
    Form();
    ~Form() override;

    const std::string& Caption() const { return m_caption; }
    void SetCaption(const std::string& caption);
    FormBorder BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(FormBorder style);
    FormKind FormStyle() const { return m_formStyle; }
    void SetFormStyle(FormKind style);
    FormPosition Position() const { return m_position; }
    void SetPosition(FormPosition position);
    // The default font of controls added afterwards: "MS Sans Serif", character height 11.
    const platform::Font& Font() const { return m_font; }
    void SetFont(const platform::Font& font) { m_font = font; }
    // The window class name; only before the window is created. Default kFormClass.
    const std::string& WindowClassName() const { return m_className; }
    void SetWindowClassName(const std::string& name) { m_className = name; }

    // Outer bounds in screen coordinates.
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int left);
    void SetTop(int top);
    void SetWidth(int width);
    void SetHeight(int height);
    void SetBounds(int left, int top, int width, int height);
    // Client size; setting it sizes the window around it for the current border style.
    int ClientWidth() const;
    int ClientHeight() const;
    void SetClientWidth(int width);
    void SetClientHeight(int height);

    bool Visible() const;
    // Showing a hidden form runs OnShow, then places the form (poScreenCenter), then makes it visible.
    void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Asks OnCloseQuery, runs OnClose, then hides the form, or for the main form ends the application as
    // soon as the current event is over. Exceptions of the two handlers reach the caller.
    void Close();
    // Shows the form and runs a nested message loop until the form is hidden (closed) or the application
    // ends; the thread's other visible windows are disabled meanwhile and enabled again afterwards. When
    // the application ends first, the form is hidden without OnCloseQuery or OnClose, and the quit stays
    // pending for the loops outside. Throws std::runtime_error for a form that is already visible.
    void ShowModal();

    // Makes the region the window's shape, with redraw. The system owns the region afterwards; an empty
    // owner clears the shape.
    void SetWindowShape(GdiObject region);

    // The DPI the form is laid out for: the system's when the form is made, then its monitor's.
    int Dpi() const { return m_dpi; }
    // A length in design pixels as screen pixels at Dpi(), and back (rounded to the nearest pixel).
    int Scaled(int designPixels) const { return MulDiv(designPixels, m_dpi, kDesignDpi); }
    int Unscaled(int pixels) const { return MulDiv(pixels, kDesignDpi, m_dpi); }
    RECT Scaled(const RECT& design) const;
    static constexpr int kDesignDpi = 96;

    template <typename T> T& AddControl()
    {
        auto control = std::make_unique<T>(*this);
        T& result = *control;
        adoptControl(std::move(control));
        return result;
    }
    // The controls in creation order.
    int ControlCount() const { return static_cast<int>(m_controls.size()); }
    Control& ControlAt(int index) const { return *m_controls.at(index); }

    std::function<void()> OnCreate;
    std::function<void()> OnShow;
    std::function<void()> OnDestroy;
    std::function<void()> OnResize;
    std::function<void(CloseAction& action)> OnClose;
    std::function<void(bool& canClose)> OnCloseQuery;

protected:
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    friend class Application;
    friend class Control;

    // Creates the window and the controls' windows, then runs OnCreate. Throws std::runtime_error when the
    // system refuses the window.
    void create(HWND owner);
    // Runs OnDestroy, then destroys the controls' windows and the form's.
    void destroy();
    void destroyHandles();
    void adoptControl(std::unique_ptr<Control> control);

    DWORD windowStyle() const;
    DWORD windowExStyle() const;
    // The frame around a client area for the current style.
    SIZE frameSize() const;
    RECT designedBounds() const;
    void setWindowBounds(int left, int top, int width, int height);
    void realign();
    void paintControls(HDC dc);
    // Repaints a rectangle given in screen pixels of the client area.
    void invalidateRect(const RECT& rect);
    // Lays the form and its controls out for another DPI: the same design at the new scale, the window at
    // `at`'s top left corner when given (the system's suggestion for the monitor it moved to).
    void applyDpi(int dpi, const RECT* at);
    // The window's shape at the current DPI, from the design-pixel region kept in m_designShape.
    void applyShape();

    std::string m_caption;
    std::string m_className;
    FormBorder m_borderStyle = FormBorder::bsSizeable;
    FormKind m_formStyle = FormKind::fsNormal;
    FormPosition m_position = FormPosition::poDesigned;
    platform::Font m_font;

    // Design bounds until the window exists; the window holds them afterwards.
    int m_left = 0;
    int m_top = 0;
    int m_width = 320;
    int m_height = 240;
    std::optional<int> m_designClientWidth;
    std::optional<int> m_designClientHeight;
    bool m_designVisible = false;

    int m_dpi = kDesignDpi;
    // The shape the owner gave, in design pixels, kept to scale it again at another DPI.
    GdiObject m_designShape;

    bool m_showing = false;
    bool m_destroyed = false;
    std::vector<std::unique_ptr<Control>> m_controls;
};

inline constexpr const char* kFormClass = "QxForm";

} // namespace platform
