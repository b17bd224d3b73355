/*
 * Opens real popup menus and picks from them with posted keys. Each test builds a TrayMenu and an
 * Owner, starts a MenuDriver and only then calls Popup, which stays in the menu's modal loop until
 * a key closes it. finish() joins the driver's thread, so what it recorded is read only after
 * that. Clicks land in the clicked list, which the tests compare with the expected picks.
 */
#include "platform/Menu.h"
#include "platform/TrayIcon.h"

#include "MenuDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::PopupMenu;
using qxtest::MenuDriver;

namespace {

// The tray's menu as the calendar builds it.
struct TrayMenu {
    PopupMenu menu;
    // The references are bound in declaration order, so the menu must stay declared above them.
    // The order of the Add calls also fixes the positions 0 to 3 by which the tests index the
    // shown items.
    platform::MenuItem& execute = menu.Add("&Execute Program");
    platform::MenuItem& separator = menu.Add("-");
    platform::MenuItem& disable = menu.Add("&Disable");
    platform::MenuItem& exit = menu.Add("E&xit");
    std::vector<std::string> clicked;

    TrayMenu()
    {
        // The handlers capture this, so a copied or moved TrayMenu would still record into the old
        // object.
        execute.OnClick = [this] { clicked.push_back("execute"); };
        disable.OnClick = [this] { clicked.push_back("disable"); };
        exit.OnClick = [this] { clicked.push_back("exit"); };
    }
};

// A window to own the menu: the tray icon's hidden window, as in the programs.
struct Owner {
    platform::TrayIcon tray;
    HWND get() const { return tray.Handle(); }
};

} // namespace

TEST(Menu_Items, SeparatorAndStatesAsShown)
{
    TrayMenu m;
    m.execute.SetEnabled(false);
    m.disable.SetChecked(true);
    Owner owner;
    MenuDriver driver({VK_ESCAPE});
    m.menu.Popup(100, 100, owner.get());
    ASSERT_TRUE(driver.finish());
    ASSERT_EQ(4u, driver.items().size());
    EXPECT_EQ("&Execute Program", driver.items()[0].text);
    EXPECT_TRUE(driver.items()[0].grayed());
    EXPECT_TRUE(driver.items()[1].separator());
    EXPECT_FALSE(driver.items()[2].grayed());
    EXPECT_TRUE(driver.items()[2].checked());
    EXPECT_FALSE(driver.items()[3].checked());
    EXPECT_TRUE(m.clicked.empty()) << "Escape picks nothing";
}

// OnPopup decides what the menu shows at this opening (the calendar enables its start item there).
TEST(Menu_Popup, OnPopupRunsFirstAndItsChangesShow)
{
    TrayMenu m;
    m.execute.SetEnabled(false);
    int popups = 0;
    // The item starts out disabled, so it can show as enabled only if OnPopup ran before the menu
    // was drawn.
    m.menu.OnPopup = [&] {
        ++popups;
        m.execute.SetEnabled(true);
    };
    Owner owner;
    MenuDriver driver({VK_ESCAPE});
    m.menu.Popup(100, 100, owner.get());
    ASSERT_TRUE(driver.finish());
    EXPECT_EQ(1, popups);
    ASSERT_FALSE(driver.items().empty());
    EXPECT_FALSE(driver.items()[0].grayed());
}

TEST(Menu_Popup, PickedItemRunsItsClickAfterTheMenuClosed)
{
    struct Case {
        std::vector<WPARAM> keys;
        std::vector<std::string> expected;
    };
    // D and X are the letters marked in "&Disable" and "E&xit". Down selects the first item and
    // Enter picks it.
    const Case cases[] = {
        {{'D'}, {"disable"}},
        {{'X'}, {"exit"}},
        {{VK_DOWN, VK_RETURN}, {"execute"}},
        {{VK_ESCAPE}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first key " << c.keys.front());
        TrayMenu m;
        // Starts as true, so the check below fails unless the handler ran and found no visible
        // menu.
        bool menuOpenDuringClick = true;
        m.disable.OnClick = [&] {
            m.clicked.push_back("disable");
            menuOpenDuringClick =
                FindWindowA("#32768", nullptr) && IsWindowVisible(FindWindowA("#32768", nullptr));
        };
        Owner owner;
        MenuDriver driver(c.keys);
        m.menu.Popup(120, 120, owner.get());
        ASSERT_TRUE(driver.finish());
        EXPECT_EQ(c.expected, m.clicked);
        // Only the Disable handler writes the flag; in the other cases it is still true.
        if (c.expected == std::vector<std::string>{"disable"}) {
            EXPECT_FALSE(menuOpenDuringClick);
        }
    }
}

TEST(Menu_Popup, GrayedItemCannotBePicked)
{
    TrayMenu m;
    m.execute.SetEnabled(false);
    m.disable.SetEnabled(false);
    Owner owner;
    // The closing Escapes let Popup return even if the earlier keys left the menu open.
    MenuDriver driver({'D', VK_RETURN, VK_ESCAPE, VK_ESCAPE});
    m.menu.Popup(100, 100, owner.get());
    ASSERT_TRUE(driver.finish());
    EXPECT_TRUE(m.clicked.empty());
}

TEST(Menu_Popup, OpensAtThePointGiven)
{
    TrayMenu m;
    Owner owner;
    MenuDriver driver({VK_ESCAPE});
    m.menu.Popup(200, 150, owner.get());
    ASSERT_TRUE(driver.finish());
    EXPECT_EQ(200, driver.rect().left);
    EXPECT_EQ(150, driver.rect().top);
}
