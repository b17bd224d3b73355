/*
 * Shows what the next backup would copy, without this code copying anything itself. Opening the
 * dialog loads the stored settings on the window's thread, then a worker computes the plan into
 * the shared PlanState and posts kPlanDone. The handler joins the worker before showPlan reads the
 * result, so the plan and the failure text need no lock; only the stop flag is touched by both
 * threads at once.
 */
#include "config/BackupPlanDialog.h"

#include "config/BackupSetsDialogIds.h"
#include "config/OwnDialog.h"
#include "core/BackupRestore.h"
#include "core/Path.h"
#include "logon/AutoBackup.h"
#include "logon/Settings.h"
#include "shared/RegistryEnhanced.h"

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace config {

namespace {

constexpr UINT kPlanDone = WM_APP + 0x51;

// Between the worker's start and its join, plan and failure belong to the worker. A null plan
// means that failure holds the reason.
struct PlanState {
    bool modal = false;
    std::atomic<bool> stop{false};
    std::thread worker;
    std::unique_ptr<TBackupPlan> plan;
    std::string failure;
};

void addColumn(HWND list, int index, const char* caption, int width)
{
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = const_cast<char*>(caption);
    column.cx = width;
    column.iSubItem = index;
    SendMessageA(list, LVM_INSERTCOLUMNA, index, reinterpret_cast<LPARAM>(&column));
}

// Runs once there is a result or a failure, so Stop has nothing left to act on and is disabled.
void showPlan(HWND dialog, const PlanState& state)
{
    EnableWindow(GetDlgItem(dialog, IDC_PLAN_STOP), FALSE);
    if (!state.plan) {
        SetDlgItemTextA(dialog, IDC_PLAN_SUMMARY, state.failure.c_str());
        return;
    }
    const TBackupPlan& plan = *state.plan;
    HWND list = GetDlgItem(dialog, IDC_PLAN_LIST);
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    // The third column is the destination relative to the set: with the set "D:\B\S1" (7
    // characters), "D:\B\S1\a.txt" is cut at 8 and gives "a.txt". The min keeps substr from
    // throwing when a destination is shorter than that.
    for (const TBackupItem& item : plan.Files)
        addListRow(list, {item.Source, core::byteCountText(item.Size),
                          item.Destination.substr(std::min(plan.Set.size() + 1, item.Destination.size()))});
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    std::string text = plan.Stopped ? "Stopped: the list is not whole.\n" : std::string();
    text += std::to_string(plan.Files.size()) + " file(s), " + core::byteCountText(plan.Bytes) + ", into " +
            plan.Set + ". ";
    // Free is empty when the space could not be read, which is reported apart from a lack of room.
    // Exactly as much free as needed counts as fitting.
    if (plan.Free)
        text += "The set needs " + core::byteCountText(plan.Needed) + "; " + core::byteCountText(*plan.Free) +
                " are free: " + (*plan.Free >= plan.Needed ? "it fits." : "it does NOT fit.");
    else
        text += "The free space of the backup folder cannot be read.";
    if (!plan.EmptyCollectors.empty()) {
        text += "\nFind nothing:";
        for (std::size_t i = 0; i < plan.EmptyCollectors.size(); ++i)
            text += (i ? ", " : " ") + plan.EmptyCollectors[i];
        text += ".";
    }
    for (const TBackupItem& item : plan.Renamed)
        text += "\nName clash mended: " + item.Source + " goes in as " + core::nameOf(item.Destination) + ".";
    SetDlgItemTextA(dialog, IDC_PLAN_SUMMARY, text.c_str());
}

void close(HWND dialog, PlanState* state)
{
    endOwnDialog(dialog, *state);
}

INT_PTR CALLBACK planProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* state = reinterpret_cast<PlanState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        // The window's user data is still unset here, so the state comes from lParam and is stored
        // for later messages.
        state = reinterpret_cast<PlanState*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        HWND list = GetDlgItem(dialog, IDC_PLAN_LIST);
        SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
        RECT r{};
        GetClientRect(list, &r);
        // Leaves room for a vertical scroll bar, so the columns fit beside it: a w of 400 gives
        // 220, 60 and 120.
        const int w = r.right - GetSystemMetrics(SM_CXVSCROLL);
        addColumn(list, 0, "File", w * 55 / 100);
        addColumn(list, 1, "Size", w * 15 / 100);
        addColumn(list, 2, "Place in the set", w * 30 / 100);
        TRunnerSettings settings;
        try {
            TRegistryEnhanced reg;
            LoadSettings(reg, settings);
        } catch (const std::exception& error) {
            state->failure = std::string("The settings cannot be read: ") + error.what();
            showPlan(dialog, *state);
            return TRUE;
        }
        // The worker touches no window but by posting to the dialog.
        state->worker = std::thread([dialog, state, settings = std::move(settings)] {
            // An exception leaving a thread's function would end the whole process, so it becomes
            // text for the dialog. The message below is posted in either case.
            try {
                state->plan = std::make_unique<TBackupPlan>(
                    PlanNextBackup(settings, [state] { return !state->stop.load(); }));
            } catch (const std::exception& error) {
                state->failure = std::string("The plan failed: ") + error.what();
            }
            PostMessageA(dialog, kPlanDone, 0, 0);
        });
        return TRUE;
    }
    case kPlanDone:
        if (state->worker.joinable())
            state->worker.join();
        showPlan(dialog, *state);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_PLAN_STOP) {
            // Only raises the flag, which the planner polls through its callback; the dialog stays
            // open and shows the result when kPlanDone arrives.
            state->stop = true;
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) {
            state->stop = true;
            close(dialog, state);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        forgetOwnDialog(dialog, state);
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

void ShowBackupPlanDialog(HWND owner)
{
    showOwnDialog<PlanState>(owner, IDD_BACKUP_PLAN, planProc);
}

HWND CreateBackupPlanDialog(HWND owner)
{
    return createOwnDialog<PlanState>(owner, IDD_BACKUP_PLAN, planProc);
}

} // namespace config
