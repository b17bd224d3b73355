#include "platform/Window.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ProbeWindow : public platform::Window {
public:
    ~ProbeWindow() override { destroyWindow(); }
    HWND create(const std::string& className)
    {
        return createWindow({className.c_str()}, 0, 0, {}, 0, 0, 0, 0, HWND_MESSAGE);
    }
};

} // namespace

// A class the system refuses to register gives no window, and the reason left for the caller is the
// registration's, not a later "class not found".
TEST(Window_Class, RefusedRegistrationIsTheReasonReported)
{
    ProbeWindow window;
    SetLastError(0xdeadbeef);
    EXPECT_EQ(nullptr, window.create(std::string(300, 'q')));
    const DWORD error = GetLastError();
    EXPECT_NE(0xdeadbeefu, error);
    EXPECT_NE(static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS), error);
}

// The class exists after the first window; later windows of it are made, not refused.
TEST(Window_Class, AnExistingClassIsNoFailure)
{
    ProbeWindow first;
    ProbeWindow second;
    EXPECT_NE(nullptr, first.create("QxWindowTestClass"));
    EXPECT_NE(nullptr, second.create("QxWindowTestClass"));
}
