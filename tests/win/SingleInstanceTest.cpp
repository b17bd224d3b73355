#include "platform/SingleInstance.h"

#include "platform/Handles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::findInstances;

namespace {

constexpr const char* kClass = "QxSingleInstanceTest";

// Hidden top-level windows of one class with chosen titles.
class Windows {
public:
    Windows()
    {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kClass;
        RegisterClassA(&wc);
    }
    HWND add(const char* title, const char* cls = kClass)
    {
        HWND wnd = CreateWindowExA(0, cls, title, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
        m_windows.emplace_back(wnd);
        return wnd;
    }

private:
    std::vector<platform::WindowHandle> m_windows;
};

} // namespace

TEST(SingleInstance_Find, CountsClassAndTitleExactly)
{
    Windows w;
    HWND own = w.add("Qornex Popup Test");
    EXPECT_EQ(1, findInstances(own).count);
    EXPECT_EQ(nullptr, findInstances(own).other);

    w.add("Another Title");               // same class, another title: no instance
    w.add("qornex popup test");           // case differs: no instance
    w.add("Qornex Popup Test ");          // trailing blank: no instance
    w.add("Qornex Popup Test", "Static"); // same title, another class: no instance
    EXPECT_EQ(1, findInstances(own).count);

    HWND first = w.add("Qornex Popup Test");
    HWND second = w.add("Qornex Popup Test");
    const platform::InstanceSearch found = findInstances(own);
    EXPECT_EQ(3, found.count);
    EXPECT_TRUE(found.other == first || found.other == second);
    EXPECT_NE(own, found.other);
}

TEST(SingleInstance_Find, EmptyTitleNeverCounts)
{
    Windows w;
    HWND own = w.add("");
    w.add("");
    EXPECT_EQ(0, findInstances(own).count);
    EXPECT_EQ(0, findInstances(nullptr).count);
}

TEST(SingleInstance_Check, AloneGoesOn)
{
    Windows w;
    HWND own = w.add("Qornex Popup Alone");
    w.add("Qornex Popup Other");
    platform::SingleInstance check(own); // would end the test process if it counted another instance
    SUCCEED();
}

// The ending of a second instance is tested end to end, where a second program can end.
