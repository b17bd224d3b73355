#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One item of a popup menu. A caption of "-" makes a separator. Changes apply to the next opening.
class MenuItem {
public:
    explicit MenuItem(std::string caption) : m_caption(std::move(caption)) {}

    const std::string& Caption() const { return m_caption; }
    void SetCaption(const std::string& caption) { m_caption = caption; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool Checked() const { return m_checked; }
    void SetChecked(bool checked) { m_checked = checked; }
    bool IsSeparator() const { return m_caption == "-"; }

    std::function<void()> OnClick;

private:
    std::string m_caption;
    bool m_enabled = true;
    bool m_checked = false;
};

// A popup menu opened at a screen point. OnPopup runs first, so it may change the items.
class PopupMenu {
public:
    PopupMenu();
    ~PopupMenu();
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    // Appends an item; the reference stays valid for the menu's life.
    MenuItem& Add(const std::string& caption);
    int Count() const { return static_cast<int>(m_items.size()); }
    MenuItem& Item(int index) const { return *m_items.at(index); }

    // Runs OnPopup, opens the menu at (x, y) in screen coordinates with `owner` as the window that
    // receives its commands, and when the user picks an item, runs its OnClick after the menu has closed.
    // The owner is made the foreground window first, so that a click elsewhere closes the menu.
    void Popup(int x, int y, HWND owner);

    std::function<void()> OnPopup;

private:
    std::vector<std::unique_ptr<MenuItem>> m_items;
};

} // namespace platform
