#pragma once

#include <windows.h>

#include <string>

namespace platform {

// What the single-instance check found: how many top-level windows carry exactly the class name and the
// title of the own window (the own one included), and the last of them that is not the own window.
struct InstanceSearch {
    int count = 0;
    HWND other = nullptr;
};

// Enumerates the top-level windows and counts those whose class name and title both equal those of `own`
// (case-sensitive, up to 255 characters each). A window whose class or title cannot be read or is empty
// does not count; with `own` of that kind nothing counts.
InstanceSearch findInstances(HWND own);

// Brings a running instance forward: its last active popup window is restored when minimised, otherwise
// made the foreground window, after the instance's window has been brought to the top.
void bringInstanceForward(HWND instance);

// The single-instance check of a program, run when it is created: when another top-level window has the
// class and title of the application window `own`, that instance is brought forward and this process ends
// at once with exit code 0. Otherwise nothing happens.
class SingleInstance {
public:
    explicit SingleInstance(HWND own);
};

} // namespace platform
