// The Backup page's two dialogs on a set that Back up now made: what the next backup copies, and the
// sets with their check, the restore with its preview, and the removal of a set.

#include "config/BackupPlanDialog.h"
#include "config/BackupSetsDialog.h"
#include "config/BackupSetsDialogIds.h"
#include "config/PageSheet.h"

#include "BackupScenario.h"
#include "PumpMessages.h"
#include "RegistryFixture.h"

#include "logon/AutoBackup.h"
#include "shared/RegistryEnhanced.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace backuptest;

namespace {

// Drives both dialogs over real files, backup sets and registry values, then reads their list rows
// and texts back as a user would see them. The fixture writes four files and stores matching
// settings in the registry; the dialogs are handed no settings, only a null window. The plan test
// needs no backup made. The sets test makes two, then checks, previews, restores and deletes the
// newer one, each step building on what the last left on disk.
const std::string kFiles = kRoot + "\\Files";

std::string dialogText(HWND dialog, int id)
{
    // Text beyond 2047 characters is cut; a missing control leaves the zeroed buffer, so the
    // caller compares against an empty string.
    char text[2048] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

std::vector<std::vector<std::string>> rowsOf(HWND dialog, int id, int columns)
{
    return qxtest::PageSheet::rows(GetDlgItem(dialog, id), columns);
}

// Holds one dialog at a time in m_dialog, which TearDown destroys even after a failed ASSERT has
// ended the test early.
class BackupDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears what a run that ended before its TearDown may have left.
        removeScenario();
        // The control classes must be registered before a dialog whose template uses them can be
        // created.
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
        ASSERT_TRUE(makeFolders(kFiles) && makeFolders(kSets) && makeFolders(kWindows));
        m_settings.Dir = kSets;
        m_settings.SystemRoot = kWindows;
        // Room for both sets of the second test, so that the second backup does not rotate the
        // first away.
        m_settings.Sets = 3;
        // Reg is on although the Windows folder stays empty: the plan must report that the
        // registry files find nothing.
        m_settings.Alt = m_settings.Reg = 1;
        for (const char* name : {"report.doc", "budget.xls", "notes.txt"}) {
            ASSERT_TRUE(writeFile(kFiles + "\\" + name, std::string("content of ") + name));
            m_settings.AlternateFiles.push_back(kFiles + "\\" + name);
        }
        ASSERT_TRUE(makeFolders(kFiles + "\\Other"));
        // A second notes.txt: both would land in the set's Alternate folder under one name.
        ASSERT_TRUE(writeFile(kFiles + "\\Other\\notes.txt", "other notes"));
        m_settings.AlternateFiles.push_back(kFiles + "\\Other\\notes.txt");
        // Comes last, once AlternateFiles is complete.
        ASSERT_TRUE(seedBackupRegistry(m_settings));
    }
    void TearDown() override
    {
        if (m_dialog)
            DestroyWindow(m_dialog);
        removeScenario();
    }

    // Passes m_settings directly, so the set keeps their unsorted file order. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value.
    std::string backUp()
    {
        TRegistryEnhanced reg;
        TBackupMonitor monitor;
        const std::string set = RunBackup(reg, m_settings, nullptr, &monitor);
        EXPECT_TRUE(monitor.Report.Complete);
        return set;
    }
    // Sent, not posted: it returns after the dialog has handled the click, including any message
    // box that opens meanwhile.
    void click(int id) { SendMessageA(GetDlgItem(m_dialog, id), BM_CLICK, 0, 0); }
    // Waits until the worker is done: Cancel is enabled only while it runs.
    bool idle()
    {
        // Call it after click(): Cancel is also disabled before a worker starts, which would pass
        // as done.
        return qxtest::pumpUntil([&] { return !IsWindowEnabled(GetDlgItem(m_dialog, IDC_SETS_CANCEL)); },
                                 std::chrono::seconds(30));
    }

    qxtest::ScratchKey m_key{HKEY_LOCAL_MACHINE, kBackupKey};
    TRunnerSettings m_settings;
    HWND m_dialog = nullptr;
};

} // namespace

TEST_F(BackupDialogsTest, ThePlanListsWhatTheBackupCopies)
{
    m_dialog = config::CreateBackupPlanDialog(nullptr);
    ASSERT_NE(m_dialog, nullptr);
    ASSERT_TRUE(qxtest::pumpUntil([&] { return !IsWindowEnabled(GetDlgItem(m_dialog, IDC_PLAN_STOP)); },
                                  std::chrono::seconds(30)));
    const auto rows = rowsOf(m_dialog, IDC_PLAN_LIST, 3);
    ASSERT_EQ(rows.size(), 4u);
    // The settings list the alternate files sorted, as Velmar reads them: Files\notes.txt keeps its name.
    const std::vector<std::string> mended = {kFiles + "\\Other\\notes.txt", "11 bytes",
                                             "Alternate\\notes (2).txt"};
    EXPECT_NE(std::find(rows.begin(), rows.end(), mended), rows.end());
    const std::string summary = dialogText(m_dialog, IDC_PLAN_SUMMARY);
    EXPECT_NE(summary.find("4 file(s)"), std::string::npos) << summary;
    EXPECT_NE(summary.find("it fits"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Find nothing: Registry files."), std::string::npos) << summary;
    EXPECT_NE(summary.find("Name clash mended: " + kFiles + "\\Other\\notes.txt goes in as notes (2).txt"),
              std::string::npos)
        << summary;
    qxtest::screenshotWindow(m_dialog, "backup-plan");
}

TEST_F(BackupDialogsTest, ChecksRestoresAndDeletesASet)
{
    backUp();
    const std::string set = backUp();
    m_dialog = config::CreateBackupSetsDialog(nullptr);
    ASSERT_NE(m_dialog, nullptr);
    const auto sets = rowsOf(m_dialog, IDC_SETS_LIST, 5);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[1][0], "QXBCK_01");
    EXPECT_EQ(sets[1][2], "complete");
    EXPECT_EQ(sets[1][3], "4");

    // One byte flipped in the newest set: the check names that file alone.
    std::string copy;
    ASSERT_TRUE(readFile(set + "\\Alternate\\budget.xls", copy));
    // Turns the first "c" into "b" and keeps the length at 21 bytes, so comparing sizes would not
    // find it.
    copy[0] ^= 1;
    ASSERT_TRUE(writeFile(set + "\\Alternate\\budget.xls", copy));
    // No row is selected first; the dialog acts on QXBCK_01 by itself, as the delete question
    // below confirms.
    click(IDC_SETS_VERIFY);
    ASSERT_TRUE(idle());
    std::vector<std::string> faults;
    for (const auto& row : rowsOf(m_dialog, IDC_SETS_FILES, 2))
        if (row[1] != "OK")
            faults.push_back(row[0] + ": " + row[1]);
    EXPECT_EQ(faults, std::vector<std::string>{"Alternate\\budget.xls: Damaged"});
    qxtest::screenshotWindow(m_dialog, "backup-sets-check");

    // A restore to the original places after one file changed and one was deleted.
    ASSERT_TRUE(writeFile(kFiles + "\\report.doc", "changed since"));
    // Set after the write, which would reset it; a full day ahead rules out a tie with the copy's
    // time.
    ASSERT_TRUE(setLastWriteTime(kFiles + "\\report.doc", nowUtcTicks() + kTicksPerDay));
    ASSERT_TRUE(DeleteFileA((kFiles + "\\notes.txt").c_str()));
    click(IDC_SETS_PREVIEW);
    const auto preview = rowsOf(m_dialog, IDC_SETS_FILES, 2);
    ASSERT_EQ(preview.size(), 4u);
    // Rows follow the order of m_settings: report.doc, budget.xls, notes.txt, Other\notes.txt.
    EXPECT_EQ(preview[0], (std::vector<std::string>{kFiles + "\\report.doc", "newer on disk"}));
    EXPECT_EQ(preview[2], (std::vector<std::string>{kFiles + "\\notes.txt", "not on disk"}));
    qxtest::screenshotWindow(m_dialog, "backup-sets-preview");
    // Another folder typed after the preview voids it: Restore waits for a preview of that place.
    SetDlgItemTextA(m_dialog, IDC_SETS_TO, (kFiles + "\\elsewhere").c_str());
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(m_dialog, IDC_SETS_RESTORE)));
    EXPECT_TRUE(rowsOf(m_dialog, IDC_SETS_FILES, 2).empty());
    // An empty box stands for the original places, so the new preview must equal the first.
    SetDlgItemTextA(m_dialog, IDC_SETS_TO, "");
    click(IDC_SETS_PREVIEW);
    ASSERT_EQ(rowsOf(m_dialog, IDC_SETS_FILES, 2), preview);
    {
        // The damaged copy is not put in place; the others are.
        qxtest::MessageBoxAnswerer yes(m_dialog, IDYES);
        click(IDC_SETS_RESTORE);
        ASSERT_TRUE(idle());
        // The question counts all 4 files; the damaged one drops out only during the restore.
        EXPECT_NE(yes.text().find("Restore 4 file(s)?"), std::string::npos) << yes.text();
    }
    std::string text;
    EXPECT_TRUE(readFile(kFiles + "\\report.doc", text) && text == "content of report.doc") << text;
    EXPECT_TRUE(readFile(kFiles + "\\notes.txt", text) && text == "content of notes.txt") << text;
    // This file was not touched on disk; had the damaged copy gone in, it would begin with
    // "bontent".
    EXPECT_TRUE(readFile(kFiles + "\\budget.xls", text) && text == "content of budget.xls") << text;
    const std::string status = dialogText(m_dialog, IDC_SETS_STATUS);
    EXPECT_NE(status.find("3 file(s) restored; 1 failed"), std::string::npos) << status;

    // Delete asks first; "No" keeps the set.
    {
        qxtest::MessageBoxAnswerer no(m_dialog, IDNO);
        click(IDC_SETS_DELETE);
        EXPECT_NE(no.text().find("Delete the backup set QXBCK_01"), std::string::npos) << no.text();
    }
    EXPECT_TRUE(pathExists(set));
    {
        qxtest::MessageBoxAnswerer yes(m_dialog, IDYES);
        click(IDC_SETS_DELETE);
    }
    EXPECT_FALSE(pathExists(set));
    // QXBCK_00 remains, and the list has been refreshed without reopening the dialog.
    EXPECT_EQ(rowsOf(m_dialog, IDC_SETS_LIST, 1).size(), 1u);
}
