// Modal forms: the nested loop that the alert and warning windows run in.

#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Form.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace {

class SmallForm : public Form {
public:
    explicit SmallForm(const std::string& caption)
    {
        SetCaption(caption);
        SetBorderStyle(FormBorder::bsDialog);
        SetClientWidth(200);
        SetClientHeight(100);
        button.SetBounds(10, 10, 73, 25);
        button.SetCaption("&Close");
        button.OnClick = [this] { Close(); };
    }
    SpeedButton& button = AddControl<SpeedButton>();
};

class ModalFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.Initialize();
        app.SetTitle("Modal Form Test");
        mainForm = &app.CreateForm<SmallForm>("Modal Main");
        mainForm->Show();
    }

    Application app;
    SmallForm* mainForm = nullptr;
};

using Clock = std::chrono::steady_clock;

// The modal loop returns when its form is closed, and only the windows it disabled are enabled again.
TEST_F(ModalFormTest, ClosedByItsButtonReturnsAndEnablesTheOthersAgain)
{
    auto& modal = app.CreateForm<SmallForm>("Modal Dialog");
    auto& alreadyDisabled = app.CreateForm<SmallForm>("Modal Disabled Before");
    alreadyDisabled.Show();
    EnableWindow(alreadyDisabled.Handle(), FALSE);

    bool mainEnabledMeanwhile = true;
    bool visibleMeanwhile = false;
    modal.button.OnClick = [&] {
        mainEnabledMeanwhile = IsWindowEnabled(mainForm->Handle()) != FALSE;
        visibleMeanwhile = modal.Visible();
        modal.Close();
    };
    PostMessageA(modal.button.Handle(), BM_CLICK, 0, 0);
    modal.ShowModal();

    EXPECT_TRUE(visibleMeanwhile);
    EXPECT_FALSE(mainEnabledMeanwhile) << "the other windows take no input while the form is modal";
    EXPECT_FALSE(modal.Visible());
    EXPECT_TRUE(IsWindowEnabled(mainForm->Handle()));
    EXPECT_FALSE(IsWindowEnabled(alreadyDisabled.Handle())) << "a window disabled before stays disabled";
    EXPECT_FALSE(app.Terminated());
}

// A close that another program sends (not posts) is handled inside the wait and leaves nothing in the
// queue: the loop must still notice that its form went away.
TEST_F(ModalFormTest, CloseSentFromAnotherThreadEndsTheLoopAtOnce)
{
    auto& modal = app.CreateForm<SmallForm>("Modal Dialog");
    HWND wnd = modal.Handle();
    std::atomic<bool> sent{false};
    std::thread closer([&] {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (!IsWindowVisible(wnd) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        SendMessageA(wnd, WM_CLOSE, 0, 0);
        sent = true;
        // A loop that waits for a posted message would only wake up here.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        PostMessageA(wnd, WM_NULL, 0, 0);
    });
    const auto start = Clock::now();
    modal.ShowModal();
    const auto took = Clock::now() - start;
    closer.join();
    EXPECT_TRUE(sent);
    EXPECT_LT(took, std::chrono::seconds(1));
    EXPECT_FALSE(modal.Visible());
}

// The application ending (the main form closed from the tray menu) ends the loop without the modal form's
// own close handlers, and the quit stays for the loops outside.
TEST_F(ModalFormTest, ApplicationEndEndsTheLoopWithoutCloseHandlersAndKeepsTheQuit)
{
    auto& modal = app.CreateForm<SmallForm>("Modal Dialog");
    int closeHandlers = 0;
    modal.OnClose = [&](CloseAction&) { ++closeHandlers; };
    modal.OnCloseQuery = [&](bool&) { ++closeHandlers; };
    modal.button.OnClick = [&] { mainForm->Close(); };
    PostMessageA(modal.button.Handle(), BM_CLICK, 0, 0);
    modal.ShowModal();

    EXPECT_TRUE(app.Terminated());
    EXPECT_FALSE(modal.Visible());
    EXPECT_EQ(closeHandlers, 0);
    EXPECT_TRUE(IsWindowEnabled(mainForm->Handle()));
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) << "the main loop must still end";
}

// A modal form opened from inside another one: the outer one is disabled while the inner one is up, and
// the outer loop goes on after the inner one returns.
TEST_F(ModalFormTest, NestedModalFormsReturnInnerFirst)
{
    auto& outer = app.CreateForm<SmallForm>("Modal Outer");
    auto& inner = app.CreateForm<SmallForm>("Modal Inner");
    std::vector<std::string> events;
    outer.button.OnClick = [&] {
        PostMessageA(inner.button.Handle(), BM_CLICK, 0, 0);
        inner.ShowModal();
        events.push_back(std::string("inner returned, outer enabled: ") +
                         (IsWindowEnabled(outer.Handle()) ? "yes" : "no"));
        outer.Close();
    };
    inner.button.OnClick = [&] {
        events.push_back(std::string("inner closes, outer enabled: ") +
                         (IsWindowEnabled(outer.Handle()) ? "yes" : "no"));
        inner.Close();
    };
    PostMessageA(outer.button.Handle(), BM_CLICK, 0, 0);
    outer.ShowModal();
    events.push_back("outer returned");

    EXPECT_EQ(events, (std::vector<std::string>{"inner closes, outer enabled: no",
                                                "inner returned, outer enabled: yes", "outer returned"}));
    EXPECT_TRUE(IsWindowEnabled(mainForm->Handle()));
}

TEST_F(ModalFormTest, AVisibleFormCannotBecomeModal)
{
    auto& modal = app.CreateForm<SmallForm>("Modal Dialog");
    modal.Show();
    EXPECT_THROW(modal.ShowModal(), std::runtime_error);
    EXPECT_TRUE(IsWindowEnabled(mainForm->Handle()));
}

} // namespace
