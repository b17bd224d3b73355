#pragma once

#include "Font.h"
#include "Handles.h"
#include "Window.h"

#include "core/StringList.h"

#include <windows.h>

#include <functional>
#include <string>

namespace platform {

class Form;

enum class ControlAlign { alNone, alClient };

// A control on a form. Controls are created by Form::AddControl in the order the form designs them; later
// ones lie above earlier ones. Painted controls (bevel, label) are drawn by their form in that order;
// windowed controls (speed button, list box) are child windows and so always lie above the painted ones.
// Geometry is in the form's client coordinates, in design pixels (see Form); the control is shown at its
// form's scale. A new control takes the form's font.
class Control {
public:
    explicit Control(Form& owner);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    Form& Owner() const { return m_owner; }

    int Left() const { return m_bounds.left; }
    int Top() const { return m_bounds.top; }
    int Width() const { return m_bounds.right - m_bounds.left; }
    int Height() const { return m_bounds.bottom - m_bounds.top; }
    RECT BoundsRect() const { return m_bounds; }
    void SetLeft(int left) { SetBounds(left, Top(), Width(), Height()); }
    void SetTop(int top) { SetBounds(Left(), top, Width(), Height()); }
    void SetWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
    void SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }
    void SetBounds(int left, int top, int width, int height);

    // The design flag; a visible control on a hidden form is Visible all the same.
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);

    // alClient makes the control fill its form's client area, following every resize of the form.
    ControlAlign Align() const { return m_align; }
    void SetAlign(ControlAlign align);

    const platform::Font& Font() const { return m_font; }
    void SetFont(const platform::Font& font);

    // The control's own child window, or null for a control that its form paints.
    virtual HWND Handle() const { return nullptr; }

protected:
    friend class Form;

    // Windowed controls create their child window here, once the form's window exists.
    virtual void createHandle(HWND /*parent*/) {}
    virtual void destroyHandle() {}
    // Painted controls draw themselves into their rectangle on the form's DC.
    virtual void paint(HDC /*dc*/) {}
    // Whether the form gives this control the keyboard focus when the form itself gets it.
    virtual bool takesFocus() const { return false; }

    virtual void boundsChanged(const RECT& old);
    virtual void visibleChanged();
    virtual void fontChanged();
    // The form now shows at another DPI: the font is made anew at its new size and the window moved.
    virtual void dpiChanged();

    // The control's rectangle in the form's screen pixels.
    RECT pixelBounds() const;
    // Font() at the size the form's DPI gives it.
    platform::Font pixelFont() const;
    // Asks the form to repaint this control's rectangle.
    void invalidate() const;
    // Sets a property that changes only how the control looks, and repaints it.
    template <typename T> void setLook(T& property, T value)
    {
        property = value;
        invalidate();
    }
    // The GDI font of pixelFont(), made on first use and after every font or DPI change.
    HFONT fontHandle();

private:
    Form& m_owner;
    RECT m_bounds{0, 0, 0, 0};
    bool m_visible = true;
    ControlAlign m_align = ControlAlign::alNone;
    platform::Font m_font;
    GdiObject m_fontHandle;
};

enum class BevelShape { bsBox, bsFrame };
enum class BevelStyle { bsLowered, bsRaised };

// A painted 3-D line figure: a box (one-pixel sunken or raised edge) or a frame (etched, or bumped when
// raised).
class Bevel : public Control {
public:
    using Control::Control;

    BevelShape Shape() const { return m_shape; }
    void SetShape(BevelShape shape) { setLook(m_shape, shape); }
    BevelStyle Style() const { return m_style; }
    void SetStyle(BevelStyle style) { setLook(m_style, style); }

protected:
    void paint(HDC dc) override;

private:
    BevelShape m_shape = BevelShape::bsBox;
    BevelStyle m_style = BevelStyle::bsLowered;
};

enum class TextAlignment { taLeftJustify, taCenter, taRightJustify };

// A painted text. With AutoSize (the default) the label takes the size of its text whenever text or font
// change; a right-aligned label keeps its right edge, the others their left edge. A transparent label
// draws only its glyphs, so what lies below shows between them; an opaque one fills its rectangle with
// the form's colour first.
class Label : public Control {
public:
    using Control::Control;

    const std::string& Caption() const { return m_caption; }
    void SetCaption(const std::string& caption);
    TextAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TextAlignment alignment) { setLook(m_alignment, alignment); }
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool autoSize);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool transparent) { setLook(m_transparent, transparent); }

protected:
    void paint(HDC dc) override;
    void fontChanged() override;

private:
    void adjustBounds();

    std::string m_caption;
    TextAlignment m_alignment = TextAlignment::taLeftJustify;
    bool m_autoSize = true;
    bool m_transparent = false;
};

// A button that never takes the keyboard focus. Flat, it shows no edge until the mouse is over it. It is a
// child window of class kSpeedButtonClass whose window text is the caption; like a system button it
// answers BM_CLICK with a click, so another program can press it.
class SpeedButton : public Control {
public:
    explicit SpeedButton(Form& owner);
    ~SpeedButton() override;

    const std::string& Caption() const { return m_caption; }
    void SetCaption(const std::string& caption);
    bool Flat() const { return m_flat; }
    void SetFlat(bool flat);

    // Runs OnClick; an exception from the handler reaches the caller.
    void Click();

    HWND Handle() const override { return m_surface.Handle(); }

    std::function<void()> OnClick;

protected:
    void createHandle(HWND parent) override;
    void destroyHandle() override;
    void boundsChanged(const RECT& old) override;
    void visibleChanged() override;
    void fontChanged() override;

private:
    class Surface : public Window {
    public:
        explicit Surface(SpeedButton& button) : m_button(button) {}
        ~Surface() override { destroyWindow(); }
        using Window::createWindow;
        using Window::destroyWindow;

    protected:
        LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    private:
        SpeedButton& m_button;
    };

    void paintSurface(HDC dc);
    void redraw() const;

    std::string m_caption;
    bool m_flat = false;
    bool m_hot = false;
    bool m_pressed = false;
    Surface m_surface{*this};
};

inline constexpr const char* kSpeedButtonClass = "QxSpeedButton";

class ListBox;

// The lines of a list box. Once the list box has its window the window holds them, so what another
// program reads with LB_GETCOUNT / LB_GETTEXT is what these return.
class ListBoxItems {
public:
    explicit ListBoxItems(ListBox& owner) : m_owner(owner) {}

    int Count() const;
    std::string operator[](int index) const;
    // Appends, or with Sorted on inserts at the sorted place; returns the index of the new line.
    int Add(const std::string& text);
    void Clear();
    core::StringList ToList() const;

private:
    ListBox& m_owner;
};

// A system list box (class "LISTBOX"). Sorted orders the lines as a sorted system list box does: by the
// user's locale, ignoring case. Turning Sorted on sorts the lines already there; turning it off keeps
// their order, and later lines are appended.
class ListBox : public Control {
public:
    explicit ListBox(Form& owner);
    ~ListBox() override;

    ListBoxItems Items{*this};

    bool Sorted() const { return m_sorted; }
    void SetSorted(bool sorted);
    int ItemHeight() const { return m_itemHeight; }
    void SetItemHeight(int height);

    HWND Handle() const override { return m_window.get(); }

protected:
    void createHandle(HWND parent) override;
    void destroyHandle() override;
    void boundsChanged(const RECT& old) override;
    void visibleChanged() override;
    void fontChanged() override;
    bool takesFocus() const override { return true; }

private:
    friend class ListBoxItems;

    // Makes the window anew with the current Sorted setting and the given lines.
    void recreate(const core::StringList& lines);

    WindowHandle m_window;
    // The lines while there is no window yet.
    core::StringList m_pending;
    bool m_sorted = false;
    int m_itemHeight = 13;
};

} // namespace platform
