#include "platform/Menu.h"

#include "platform/Handles.h"

namespace platform {

namespace {

struct MenuTraits {
    using Handle = HMENU;
    static Handle invalid() { return nullptr; }
    static void close(Handle h) { DestroyMenu(h); }
};
using MenuHandle = UniqueHandle<MenuTraits>;

} // namespace

PopupMenu::PopupMenu() = default;
PopupMenu::~PopupMenu() = default;

MenuItem& PopupMenu::Add(const std::string& caption)
{
    m_items.push_back(std::make_unique<MenuItem>(caption));
    return *m_items.back();
}

void PopupMenu::Popup(int x, int y, HWND owner)
{
    if (OnPopup)
        OnPopup();

    MenuHandle menu(CreatePopupMenu());
    if (!menu)
        return;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const MenuItem& item = *m_items[i];
        if (item.IsSeparator()) {
            AppendMenuA(menu.get(), MF_SEPARATOR, 0, nullptr);
            continue;
        }
        UINT flags = MF_STRING;
        flags |= item.Enabled() ? MF_ENABLED : MF_GRAYED;
        flags |= item.Checked() ? MF_CHECKED : MF_UNCHECKED;
        // Command ids start at 1: TrackPopupMenu returns 0 for "nothing picked".
        AppendMenuA(menu.get(), flags, static_cast<UINT_PTR>(i + 1), item.Caption().c_str());
    }

    // A menu opened for a window that is not in the foreground stays open when the user clicks
    // elsewhere; the message posted afterwards lets the next click close a following menu at once.
    SetForegroundWindow(owner);
    const UINT command = static_cast<UINT>(
        TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, x, y, 0, owner, nullptr));
    PostMessageA(owner, WM_NULL, 0, 0);
    menu.reset();

    if (command >= 1 && command <= m_items.size()) {
        MenuItem& item = *m_items[command - 1];
        if (item.OnClick)
            item.OnClick();
    }
}

} // namespace platform
