// The list view control: report view with the look flags, columns, appended rows, and rows that another
// program can read.

#include "RemoteListView.h"

#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/ListView.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace platform;

namespace {

using Rows = std::vector<std::vector<std::string>>;

class ListForm : public Form {
public:
    ListForm()
    {
        SetCaption("List View Test");
        SetBorderStyle(FormBorder::bsDialog);
        SetClientWidth(409);
        SetClientHeight(280);
        list.SetBounds(8, 40, 393, 201);
    }
    ListView& list = AddControl<ListView>();
};

class ListViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.Initialize();
        app.SetTitle("List View Test");
    }

    Application app;
};

DWORD styleOf(HWND wnd)
{
    return static_cast<DWORD>(GetWindowLongA(wnd, GWL_STYLE));
}

DWORD exStyleOf(HWND wnd)
{
    return static_cast<DWORD>(GetWindowLongA(wnd, GWL_EXSTYLE));
}

DWORD listExStyleOf(HWND wnd)
{
    return static_cast<DWORD>(SendMessageA(wnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
}

// Each flag reaches the window's styles, set before the window exists and changed afterwards.
TEST_F(ListViewTest, LookFlagsReachTheWindowBeforeAndAfterCreation)
{
    auto& form = app.CreateForm<ListForm>();
    HWND wnd = form.list.Handle();
    ASSERT_NE(wnd, nullptr);
    // The defaults: a bordered, editable report view with headers that act as buttons.
    EXPECT_EQ(styleOf(wnd) & LVS_TYPEMASK, DWORD(LVS_REPORT));
    EXPECT_TRUE(exStyleOf(wnd) & WS_EX_CLIENTEDGE);
    EXPECT_FALSE(styleOf(wnd) & LVS_NOCOLUMNHEADER);
    EXPECT_TRUE(styleOf(wnd) & LVS_EDITLABELS);
    EXPECT_FALSE(styleOf(wnd) & LVS_NOSORTHEADER);
    EXPECT_EQ(listExStyleOf(wnd) & (LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT), 0u);

    form.list.SetBorder(false);
    form.list.SetShowColumnHeaders(false);
    form.list.SetGridLines(true);
    form.list.SetRowSelect(true);
    form.list.SetReadOnly(true);
    form.list.SetColumnClick(false);
    EXPECT_FALSE(exStyleOf(wnd) & WS_EX_CLIENTEDGE);
    EXPECT_TRUE(styleOf(wnd) & LVS_NOCOLUMNHEADER);
    EXPECT_FALSE(styleOf(wnd) & LVS_EDITLABELS);
    EXPECT_TRUE(styleOf(wnd) & LVS_NOSORTHEADER);
    EXPECT_EQ(listExStyleOf(wnd) & (LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT),
              DWORD(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT));
    RECT client{};
    GetClientRect(wnd, &client);
    EXPECT_EQ(client.right, 393) << "no border: the rows may use the whole width";
    EXPECT_EQ(form.list.ClientWidth(), 393);

    form.list.SetGridLines(false);
    form.list.SetReadOnly(false);
    EXPECT_EQ(listExStyleOf(wnd) & LVS_EX_GRIDLINES, 0u);
    EXPECT_TRUE(listExStyleOf(wnd) & LVS_EX_FULLROWSELECT) << "one flag leaves the other alone";
    EXPECT_TRUE(styleOf(wnd) & LVS_EDITLABELS);
}

// Columns and rows given before the window exists are in it once it is made; rows come in the order added,
// and later rows go below the earlier ones.
TEST_F(ListViewTest, ColumnsAndRowsBeforeAndAfterCreationAppendInOrder)
{
    class DesignedForm : public ListForm {
    public:
        DesignedForm()
        {
            list.AddColumn("Date", 60);
            list.AddColumn("Time", 60);
            list.AddColumn("Event", 273);
            list.AddRow({"12/15/2026", "09:00", "Dentist"});
        }
    };
    auto& form = app.CreateForm<DesignedForm>();
    ListView& list = form.list;
    list.AddRow({"12/16/2026", "08:00", "Call the bank"});
    list.AddRow({"12/15/2026", "09:00", "Dentist"});
    list.AddRow({"12/16/2026", "10:00"});

    EXPECT_EQ(SendMessageA(list.Handle(), LVM_GETITEMCOUNT, 0, 0), 4);
    const Rows expected{{"12/15/2026", "09:00", "Dentist"},
                        {"12/16/2026", "08:00", "Call the bank"},
                        {"12/15/2026", "09:00", "Dentist"},
                        {"12/16/2026", "10:00", ""}};
    Rows shown;
    for (int row = 0; row < list.RowCount(); ++row)
        shown.push_back({list.Cell(row, 0), list.Cell(row, 1), list.Cell(row, 2)});
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(list.Cell(9, 0), "");

    const int widths[] = {60, 60, 273};
    for (int column = 0; column < 3; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(SendMessageA(list.Handle(), LVM_GETCOLUMNWIDTH, column, 0), widths[column]);
    }
    list.SetColumnWidth(2, list.ClientWidth() - 120);
    EXPECT_EQ(list.ColumnWidth(2), list.ClientWidth() - 120);
}

// Run only as the child of the test below: reads the list view named in the environment from the other
// process and writes the rows, one cell a line, into the file named there.
TEST(ListViewReader, DISABLED_ReadFromAnotherProcess)
{
    const char* handle = std::getenv("QX_LISTVIEW_HWND");
    const char* output = std::getenv("QX_LISTVIEW_OUT");
    ASSERT_TRUE(handle && output);
    HWND list = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::strtoull(handle, nullptr, 16)));
    std::ofstream out(output, std::ios::binary);
    for (const auto& row : qxtest::remoteListViewRows(list, 3))
        for (const auto& cell : row)
            out << cell << "\n";
}

// The window holds the texts itself: another process reads exactly the rows this one added.
TEST_F(ListViewTest, AnotherProcessReadsTheRows)
{
    auto& form = app.CreateForm<ListForm>();
    ListView& list = form.list;
    for (const char* caption : {"Date", "Time", "Event"})
        list.AddColumn(caption, 100);
    list.SetShowColumnHeaders(false);
    list.AddRow({"12/15/2026", "09:00", "Dentist"});
    list.AddRow({"12/16/2026", "08:00", "Call the bank, then the \xE9lectricien"});

    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const std::string outFile = std::string(temp) + "qx-listview-rows.txt";
    DeleteFileA(outFile.c_str());
    char hwndText[32];
    std::snprintf(hwndText, sizeof hwndText, "%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(list.Handle())));
    SetEnvironmentVariableA("QX_LISTVIEW_HWND", hwndText);
    SetEnvironmentVariableA("QX_LISTVIEW_OUT", outFile.c_str());

    std::string command =
        std::string("\"") + self + "\" --gtest_also_run_disabled_tests --gtest_filter=ListViewReader.*";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    platform::KernelHandle process(pi.hProcess);
    platform::KernelHandle thread(pi.hThread);
    // The reader's messages are answered by this thread's message handling, so it keeps pumping.
    const DWORD deadline = GetTickCount() + 20000;
    HANDLE waitOn = process.get();
    while (WaitForSingleObject(waitOn, 0) == WAIT_TIMEOUT && GetTickCount() < deadline) {
        MsgWaitForMultipleObjects(1, &waitOn, FALSE, 100, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    DWORD code = 1;
    GetExitCodeProcess(process.get(), &code);
    EXPECT_EQ(code, 0u);

    std::ifstream in(outFile, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    DeleteFileA(outFile.c_str());
    EXPECT_EQ(text.str(),
              "12/15/2026\n09:00\nDentist\n12/16/2026\n08:00\nCall the bank, then the \xE9lectricien\n");
}

} // namespace
