#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace config {

// The dialogs that a page opens with a state of their own: a State with `modal`, an atomic `stop` and
// its `worker` thread. Shown modal, the state lives on the caller's stack; made modeless (for a test
// that drives the dialog), the dialog owns it and deletes it when it is destroyed. Either way the
// worker is stopped and joined before the state goes.
template <typename State> void showOwnDialog(HWND owner, int id, DLGPROC proc)
{
    State state;
    state.modal = true;
    DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), owner, proc,
                    reinterpret_cast<LPARAM>(&state));
}

template <typename State> HWND createOwnDialog(HWND owner, int id, DLGPROC proc)
{
    auto* state = new State;
    const HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), owner, proc,
                                           reinterpret_cast<LPARAM>(state));
    if (!dialog)
        delete state;
    return dialog;
}

// Closes the dialog the way it was opened.
template <typename State> void endOwnDialog(HWND dialog, const State& state)
{
    if (state.modal)
        EndDialog(dialog, IDCANCEL);
    else
        DestroyWindow(dialog);
}

// For WM_DESTROY: stops and joins the worker, and deletes a modeless dialog's state.
template <typename State> void forgetOwnDialog(HWND dialog, State* state)
{
    if (!state)
        return;
    state->stop = true;
    if (state->worker.joinable())
        state->worker.join();
    if (!state->modal) {
        SetWindowLongPtrA(dialog, DWLP_USER, 0);
        delete state;
    }
}

// Appends a row to a report-view list: its first cell, then the others in their columns.
void addListRow(HWND list, const std::vector<std::string>& cells);

} // namespace config
