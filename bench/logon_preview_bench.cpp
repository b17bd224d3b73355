// The "Logon" page's Preview of a large temporary folder, under Wine.
//
//   logon_preview_bench.exe WINDOWS_FOLDER AGE_DAYS REPS
//
// Makes WINDOWS_FOLDER the system's Windows folder (the "SystemRoot" value Velmar reads, in the
// throwaway prefix of scripts/logon-preview-bench.sh) and stores the settings "Windows temporary files
// older than AGE_DAYS days" with every other item off. Each repetition runs the cleaner's preview walk
// on this thread (direct), then shows the page in a modeless sheet and measures Preview from the
// press until the rows are in the list and its visible part is painted, pumping the page's messages as
// the program's loop does. Meanwhile another thread sends the page a message every 10 ms and notes how
// long the page takes to answer. Then the page's list alone: filling it again with the rows (the
// count set, the visible rows painted), against inserting the same rows one by one with their texts
// into a list view that holds them itself. Prints one line per repetition:
//   direct_ms page_ms rows max_answer_ms fill_ms insert_ms
//
//   logon_preview_bench.exe WINDOWS_FOLDER AGE_DAYS REPS pieces
//
// times the pieces of the walk over WINDOWS_FOLDER\Temp one by one instead: the search alone, then
// each file opened as a deletion opens it and closed, then with each way of learning the name the
// handle resolves to, compared with the folder resolved once in the same form. One line
// "name ms accepted" each per repetition, accepted being the files whose resolved name matched.

#include "config/LogonIds.h"
#include "config/LogonPage.h"
#include "core/SettingsKeys.h"

#include "platform/Files.h"

#include <windows.h>

#include <commctrl.h>
#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cwchar>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock is unaffected by changes of the system time, and the double keeps fractions:
// 1500 microseconds come out as 1.5.
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The size handed over includes the terminating null, so an age of "30" is stored as 3 bytes.
// False on any failure, which lets main chain the writes and stop at the first that fails.
bool setText(HKEY root, const char* key, const char* name, const std::string& value)
{
    return RegSetKeyValueA(root, key, name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1)) ==
           ERROR_SUCCESS;
}

bool setFlag(const char* name, DWORD value)
{
    return RegSetKeyValueA(HKEY_LOCAL_MACHINE, kSettingsKey, name, REG_DWORD, &value, sizeof value) ==
           ERROR_SUCCESS;
}

// Inserts the rows into a list view of the same place and columns that keeps its own items, each row
// with its three texts, and paints it; the time taken.
double insertRows(HWND page, HWND virtualList, const std::vector<cleaner::Removal>& removals)
{
    RECT box{};
    GetWindowRect(virtualList, &box);
    // GetWindowRect answers in screen coordinates, but a child window is placed in its parent's
    // client coordinates. The null source means the screen, and the 2 treats the rectangle as its
    // two corner points.
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&box), 2);
    const HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT,
                                      box.left, box.top, box.right - box.left, box.bottom - box.top, page,
                                      nullptr, GetModuleHandleA(nullptr), nullptr);
    for (int i = 0; i < 3; ++i) {
        LVCOLUMNA column{};
        column.mask = LVCF_WIDTH | LVCF_SUBITEM;
        // The middle column gets the wide share: 60, 390 and 60 pixels.
        column.cx = i == 1 ? 390 : 60;
        column.iSubItem = i;
        SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
    // Creating the window and its columns stays outside the measured time; only filling and
    // painting count.
    const auto start = Clock::now();
    // With redrawing off the control does not repaint after each insertion, which would otherwise
    // dominate the time.
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    int row = 0;
    for (const cleaner::Removal& removal : removals) {
        // The text needs to live only until the message returns, since this list stores its own
        // copy. The cast only satisfies the structure's non-const field; an insertion does not
        // write through it.
        const std::string kind = config::LogonPage::CellText(removal, 0);
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        item.iItem = row++;
        item.pszText = const_cast<char*>(kind.c_str());
        // The control answers with the index the row really got, and the other two texts are
        // addressed to that index. An insertion carries only the text of column 0, hence the
        // separate messages for columns 1 and 2.
        const int at =
            static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        for (int column = 1; column <= 2; ++column) {
            const std::string text = config::LogonPage::CellText(removal, column);
            LVITEMA cell{};
            cell.iSubItem = column;
            cell.pszText = const_cast<char*>(text.c_str());
            SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&cell));
        }
    }
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    // Nothing was drawn while redrawing was off, so the whole list is marked dirty, and
    // UpdateWindow paints it at once instead of leaving it to a later message. That puts the
    // painting inside the time read next.
    InvalidateRect(list, nullptr, TRUE);
    UpdateWindow(list);
    const double ms = msSince(start);
    DestroyWindow(list);
    return ms;
}

// The pieces of the walk over one folder.
struct Entry {
    // In the ANSI code page, as the A functions return and take it.
    std::string name;
    // The same name in UTF-16, for comparing with resolved names and for NtOpenFile.
    std::wstring wide;
};

// The folder must end in a backslash, because the pattern is made by appending "*" directly. The
// conversion to wide names is part of the time that the "search" piece reports.
std::vector<Entry> searchFolder(const std::string& folder)
{
    std::vector<Entry> entries;
    WIN32_FIND_DATAA data;
    const HANDLE search = FindFirstFileA((folder + "*").c_str(), &data);
    // A search that cannot start gives an empty list, the same result as a folder without eligible
    // files.
    if (search == INVALID_HANDLE_VALUE)
        return entries;
    do {
        // Either bit is enough to skip an entry. This also drops "." and "..", which are
        // directories.
        if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
            continue;
        entries.push_back({data.cFileName, {}});
    } while (FindNextFileA(search, &data));
    FindClose(search);
    for (Entry& entry : entries) {
        wchar_t wide[MAX_PATH];
        // With -1 as the length the result counts the terminating null: "a.tmp" gives 6, and 5
        // characters are kept. A failed conversion gives 0 and leaves the wide name empty.
        const int n = MultiByteToWideChar(CP_ACP, 0, entry.name.c_str(), -1, wide, MAX_PATH);
        entry.wide.assign(wide, n > 0 ? static_cast<std::size_t>(n - 1) : 0);
    }
    return entries;
}

// Counts everything the search returns, including directories, "." and ".." and read-only files,
// so its number can be higher than searchFolder's for the same folder. FindExInfoBasic leaves out
// the short names, and the large fetch asks for a bigger buffer per query.
std::size_t searchEx(const std::string& folder)
{
    std::size_t count = 0;
    WIN32_FIND_DATAA data;
    const HANDLE search = FindFirstFileExA((folder + "*").c_str(), FindExInfoBasic, &data,
                                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    do
        ++count;
    while (FindNextFileA(search, &data));
    FindClose(search);
    return count;
}

// Asks for the DELETE right but never uses it, so the files are still there for the next piece and
// repetition. A link is opened itself, not its target. The caller owns the handle and wraps it in
// a FileHandle.
HANDLE openAsDeletion(const std::string& path)
{
    return CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// CreateFile opens a directory only with FILE_FLAG_BACKUP_SEMANTICS. Links are followed here,
// unlike in openAsDeletion, so the name asked from this handle is that of the folder really
// reached.
HANDLE openFolder(const std::string& folder)
{
    return CreateFileA(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Compares code units without regard to case and without locale rules: "A.TMP" equals "a.tmp". The
// lengths are passed, so neither string is searched for its end.
bool sameWide(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

// The name that a way of asking gives for an open handle; empty when it fails.
using NameOf = std::function<std::wstring(HANDLE)>;

std::wstring finalPath(HANDLE file, DWORD volume)
{
    wchar_t buffer[MAX_PATH * 4];
    const DWORD n = GetFinalPathNameByHandleW(file, buffer, MAX_PATH * 4, FILE_NAME_NORMALIZED | volume);
    // On success the count leaves out the null; when the buffer is too small it is the size
    // needed, null included. A count of 1040 or more therefore means the buffer holds no usable
    // path.
    return n == 0 || n >= MAX_PATH * 4 ? std::wstring() : std::wstring(buffer, n);
}

std::wstring finalPathA(HANDLE file)
{
    char buffer[MAX_PATH * 4];
    const DWORD n =
        GetFinalPathNameByHandleA(file, buffer, sizeof buffer, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0 || n >= sizeof buffer)
        return {};
    // The path goes back to UTF-16 so that the comparison is the same as for the other ways of
    // asking; this conversion is part of the cost measured for the ANSI call. The null is not
    // among the n bytes, so the result does not contain it either.
    wchar_t wide[MAX_PATH * 4];
    const int w = MultiByteToWideChar(CP_ACP, 0, buffer, static_cast<int>(n), wide, MAX_PATH * 4);
    return std::wstring(wide, static_cast<std::size_t>(std::max(w, 0)));
}

std::wstring nameInfo(HANDLE file)
{
    // The structure ends in a one-element array and the name runs on past it into the rest of the
    // buffer, 2080 extra bytes or 1040 characters. The alignment allows the buffer to be read as
    // the structure.
    alignas(8) unsigned char buffer[sizeof(FILE_NAME_INFO) + MAX_PATH * 8];
    auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer);
    if (!GetFileInformationByHandleEx(file, FileNameInfo, info, sizeof buffer))
        return {};
    // The length is in bytes and the name has no terminating null: 20 bytes are 10 characters. The
    // name starts at the volume's root and has no drive, which still compares well because the
    // folder is asked the same way.
    return std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t));
}

std::wstring ntFileName(HANDLE file)
{
    alignas(8) unsigned char buffer[sizeof(FILE_NAME_INFO) + MAX_PATH * 8];
    IO_STATUS_BLOCK io{};
    if (!NT_SUCCESS(NtQueryInformationFile(file, &io, buffer, sizeof buffer,
                                           static_cast<FILE_INFORMATION_CLASS>(9 /* FileNameInformation */))))
        return {};
    // The native structure has the layout of FILE_NAME_INFO, a byte length followed by the
    // characters, so the same type reads it.
    const auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer);
    return std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t));
}

std::wstring objectName(HANDLE file)
{
    alignas(8) unsigned char buffer[sizeof(OBJECT_NAME_INFORMATION) + MAX_PATH * 8];
    ULONG length = 0;
    if (!NT_SUCCESS(NtQueryObject(file, ObjectNameInformation, buffer, sizeof buffer, &length)))
        return {};
    const auto* info = reinterpret_cast<OBJECT_NAME_INFORMATION*>(buffer);
    // Name.Buffer points into the local buffer, behind the structure, so the text has to be copied
    // out before returning. Length is again in bytes.
    return std::wstring(info->Name.Buffer, info->Name.Length / sizeof(wchar_t));
}

// Opens each entry as a deletion opens it, asks `name` (when given) and counts the entries whose name is
// the folder's (asked the same way) followed by a backslash and the entry's name.
std::size_t openEach(const std::string& folder, const std::vector<Entry>& entries, std::size_t from,
                     std::size_t to, const NameOf& name)
{
    std::wstring place;
    // An empty function means that only opening and closing is measured: the folder is not
    // resolved, and every file that opens is counted.
    if (name) {
        platform::FileHandle own(openFolder(folder));
        place = name(own.get());
        if (place.empty() || place.back() != L'\\')
            place += L'\\';
    }
    std::size_t accepted = 0;
    // The range is half open, from included and to excluded, so neighbouring ranges can share a
    // bound without doing an entry twice. The entries are only read, which lets several threads
    // work on one list.
    for (std::size_t i = from; i < to; ++i) {
        // The handle closes at the end of each turn, so every open here is timed together with its
        // close.
        platform::FileHandle file(openAsDeletion(folder + entries[i].name));
        // A file that has gone, or that another program holds without sharing deletion, is passed
        // over and lowers the count.
        if (!file)
            continue;
        if (!name || sameWide(name(file.get()), place + entries[i].wide))
            ++accepted;
    }
    return accepted;
}

// The same with the file opened by NtOpenFile relative to the folder's handle.
std::size_t openRelative(const std::string& folder, const std::vector<Entry>& entries, std::size_t from,
                         std::size_t to, bool askName)
{
    // This handle is the root of each open below and so has to stay open until the loop ends.
    platform::FileHandle own(openFolder(folder));
    std::wstring place = objectName(own.get()) + L"\\";
    std::size_t accepted = 0;
    for (std::size_t i = from; i < to; ++i) {
        // Both lengths are in bytes without a null: "a.tmp" gives 10. The name has no path because
        // it is looked up from the root handle, and the characters stay in the entry, which
        // outlives the call.
        UNICODE_STRING name{static_cast<USHORT>(entries[i].wide.size() * sizeof(wchar_t)),
                            static_cast<USHORT>(entries[i].wide.size() * sizeof(wchar_t)),
                            const_cast<wchar_t*>(entries[i].wide.c_str())};
        // By field: the 64-bit headers lay the structure out with padding members of their own.
        OBJECT_ATTRIBUTES attributes{};
        attributes.Length = sizeof attributes;
        attributes.RootDirectory = own.get();
        attributes.ObjectName = &name;
        // Makes the lookup ignore case, as opening through CreateFile does.
        attributes.Attributes = OBJ_CASE_INSENSITIVE;
        IO_STATUS_BLOCK io{};
        HANDLE handle = nullptr;
        if (!NT_SUCCESS(
                NtOpenFile(&handle, DELETE | FILE_READ_ATTRIBUTES, &attributes, &io,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           0x40 /* FILE_NON_DIRECTORY_FILE */ | 0x200000 /* FILE_OPEN_REPARSE_POINT */)))
            continue;
        // Ownership starts only after a successful open; a failed one leaves no handle to close.
        platform::FileHandle file(handle);
        if (!askName || sameWide(objectName(file.get()), place + entries[i].wide))
            ++accepted;
    }
    return accepted;
}

// Runs `part` over the entries split in two halves on two threads.
std::size_t onTwoThreads(const std::vector<Entry>& entries,
                         const std::function<std::size_t(std::size_t, std::size_t)>& part)
{
    // With an odd number the calling thread gets the extra entry: of 5, the other thread takes 0
    // and 1, this one 2 to 4. Both call `part` at the same time, so it may share only data that
    // neither changes.
    const std::size_t half = entries.size() / 2;
    std::size_t first = 0;
    std::thread other([&] { first = part(0, half); });
    const std::size_t second = part(half, entries.size());
    other.join();
    // `first` is written by the other thread, and the join before this line is what makes reading
    // it here correct.
    return first + second;
}

void pieces(const std::string& windows, int reps)
{
    const std::string folder = windows + "\\Temp\\";
    for (int rep = 0; rep < reps; ++rep) {
        // Runs one piece and prints its line. The count is taken in a statement of its own so that
        // the clock is read only after the piece has finished.
        auto time = [](const char* name, auto&& what) {
            const auto start = Clock::now();
            const std::size_t accepted = what();
            std::printf("%s %.1f %zu\n", name, msSince(start), accepted);
        };
        std::vector<Entry> entries;
        // Has to come first: it fills the list that the following pieces open.
        time("search", [&] {
            entries = searchFolder(folder);
            return entries.size();
        });
        const std::size_t all = entries.size();
        time("search_ex_basic_large", [&] { return searchEx(folder); });
        // The base for the named pieces: what they take beyond this time is the cost of learning
        // and comparing the names.
        time("open_close", [&] { return openEach(folder, entries, 0, all, {}); });
        time("open_finalpath_a_dos", [&] { return openEach(folder, entries, 0, all, finalPathA); });
        time("open_finalpath_w_dos", [&] {
            return openEach(folder, entries, 0, all, [](HANDLE h) { return finalPath(h, VOLUME_NAME_DOS); });
        });
        time("open_finalpath_w_nt", [&] {
            return openEach(folder, entries, 0, all, [](HANDLE h) { return finalPath(h, VOLUME_NAME_NT); });
        });
        time("open_fileinfo_name", [&] { return openEach(folder, entries, 0, all, nameInfo); });
        time("open_ntqueryfile_name", [&] { return openEach(folder, entries, 0, all, ntFileName); });
        time("open_ntqueryobject_name", [&] { return openEach(folder, entries, 0, all, objectName); });
        time("ntopen_relative_close", [&] { return openRelative(folder, entries, 0, all, false); });
        time("ntopen_relative_objectname", [&] { return openRelative(folder, entries, 0, all, true); });
        time("two_threads_open_close", [&] {
            return onTwoThreads(entries, [&](std::size_t from, std::size_t to) {
                return openEach(folder, entries, from, to, {});
            });
        });
        // Each half resolves the folder for itself, so that small cost occurs twice here.
        time("two_threads_open_finalpath_a_dos", [&] {
            return onTwoThreads(entries, [&](std::size_t from, std::size_t to) {
                return openEach(folder, entries, from, to, finalPathA);
            });
        });
        time("two_threads_open_ntqueryobject_name", [&] {
            return onTwoThreads(entries, [&](std::size_t from, std::size_t to) {
                return openEach(folder, entries, from, to, objectName);
            });
        });
        time("two_threads_ntopen_relative_objectname", [&] {
            return onTwoThreads(entries, [&](std::size_t from, std::size_t to) {
                return openRelative(folder, entries, from, to, true);
            });
        });
        // Asks one open handle for its name as many times as there are entries, which shows the
        // cost of the query without opening and closing.
        time("same_handle_objectname_x20000", [&] {
            platform::FileHandle file(openAsDeletion(folder + entries[0].name));
            std::size_t named = 0;
            for (std::size_t i = 0; i < all; ++i)
                named += !objectName(file.get()).empty();
            return named;
        });
        // Opens without the DELETE right and with no flags, so links are followed; compared with
        // open_close it shows what the kind of open costs.
        time("open_readattributes_only_close", [&] {
            std::size_t opened = 0;
            for (const Entry& entry : entries)
                opened +=
                    platform::FileHandle(CreateFileA((folder + entry.name).c_str(), FILE_READ_ATTRIBUTES,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                     nullptr, OPEN_EXISTING, 0, nullptr))
                        ? 1
                        : 0;
            return opened;
        });
        // Prints two lines. The inner "open_only" stops before any handle closes; the outer time
        // also covers the vector's destruction as the lambda returns, so the difference is mainly
        // the closing.
        time("open_only_then_close_all", [&] {
            std::vector<platform::FileHandle> handles;
            // Keeps the vector from growing, and moving its handles, during the timing.
            handles.reserve(all);
            const auto start = Clock::now();
            for (const Entry& entry : entries)
                handles.emplace_back(openAsDeletion(folder + entry.name));
            // Counts attempts, not successes, because a failed open adds an element too.
            std::printf("open_only %.1f %zu\n", msSince(start), handles.size());
            return handles.size();
        });
        for (int threads : {3, 4}) {
            const std::string name = "threads_" + std::to_string(threads) + "_ntopen_relative_objectname";
            time(name.c_str(), [&] {
                std::vector<std::thread> workers;
                std::vector<std::size_t> counts(static_cast<std::size_t>(threads));
                for (int t = 0; t < threads; ++t)
                    workers.emplace_back([&, t] {
                        counts[static_cast<std::size_t>(t)] =
                            openRelative(folder, entries, all * static_cast<std::size_t>(t) / threads,
                                         all * static_cast<std::size_t>(t + 1) / threads, true);
                    });
                for (std::thread& worker : workers)
                    worker.join();
                std::size_t total = 0;
                for (std::size_t c : counts)
                    total += c;
                return total;
            });
        }
        // Collected outside the timing, so the next two pieces measure the judging alone, on the
        // same entries.
        std::vector<platform::FoundFile> found;
        for (platform::FileSearch search(folder + "*"); auto entry = search.next();)
            found.push_back(*entry);
        time("deletable_entries_one_by_one", [&] {
            platform::DeletableEntries judge(folder);
            std::size_t accepted = 0;
            for (const platform::FoundFile& entry : found)
                accepted += judge.size(entry) ? 1 : 0;
            return accepted;
        });
        time("deletable_entries_sizes", [&] {
            // As the preview's walk asks: 256 at a time.
            std::size_t accepted = 0;
            platform::DeletableEntries judge(folder);
            for (std::size_t first = 0; first < found.size(); first += 256) {
                const auto from = found.begin() + static_cast<std::ptrdiff_t>(first);
                const auto to =
                    found.begin() + static_cast<std::ptrdiff_t>(std::min(first + 256, found.size()));
                for (const auto& size : judge.sizes(from, to))
                    accepted += size ? 1 : 0;
            }
            return accepted;
        });
        time("search_with_local_times", [&] {
            std::size_t old = 0;
            for (platform::FileSearch search(folder + "*.*"); auto entry = search.next();) {
                FILETIME local{};
                // Testing the converted time makes use of the conversion's result. The high half
                // is above 0 for any time later than about seven minutes into 1601, so ordinary
                // files all count.
                old += FileTimeToLocalFileTime(&entry->lastWriteTime, &local) && local.dwHighDateTime > 0 ? 1
                                                                                                          : 0;
            }
            return old;
        });
        // The settings come from the registry, where main stored them before calling `pieces`;
        // reading them is part of this time.
        time("walk", [&] {
            std::string problem;
            return config::PreviewLogonClean(config::ReadLogonValues(problem)).size();
        });
        // The price of using threads at all, to set against the gain of the threaded pieces. The
        // time is for 100 starts and joins, so 5.0 means 0.05 ms each.
        time("thread_start_join_x100", [&] {
            for (int i = 0; i < 100; ++i)
                std::thread([] {}).join();
            return std::size_t{100};
        });
        // Lets a finished repetition show at once when the output goes to a file or pipe, where it
        // would otherwise wait in the buffer.
        std::fflush(stdout);
    }
}

} // namespace

// Ends with 2 for missing arguments, 1 when a setting could not be stored, and otherwise 0.
int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: logon_preview_bench WINDOWS_FOLDER AGE_DAYS REPS\n");
        return 2;
    }
    const std::string windows = argv[1];
    const std::string age = argv[2];
    const int reps = std::atoi(argv[3]);
    // The settings are stored before the mode is chosen, because the "walk" piece reads them as
    // well as the page benchmark.
    bool ok =
        setText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "SystemRoot", windows);
    for (const char* name :
         {valueName::kTelnet_History, valueName::kClear_Doc, valueName::kFind_Computer,
          valueName::kFind_Files, valueName::kIE_History, valueName::kNetwork_Conn, valueName::kRun_History,
          valueName::kNetScape_History, valueName::kNetScape_Cookies, valueName::kNSCache})
        ok = ok && setFlag(name, 0);
    // The switch is stored as a number but the age as text, just as it was given on the command
    // line.
    ok = ok && setFlag(valueName::kTEMPWin, 1) &&
         setText(HKEY_LOCAL_MACHINE, kSettingsKey, valueName::kTEMPWin_Age, age);
    if (!ok) {
        std::fprintf(stderr, "the settings could not be written\n");
        return 1;
    }
    if (argc > 4 && std::string(argv[4]) == "pieces") {
        pieces(windows, reps);
        return 0;
    }
    // Registers the list view class that insertRows also creates a window of.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    for (int rep = 0; rep < reps; ++rep) {
        std::string problem;
        const config::LogonValues values = config::ReadLogonValues(problem);
        auto start = Clock::now();
        const std::size_t directRows = config::PreviewLogonClean(values).size();
        const double directMs = msSince(start);

        config::LogonPage page;
        // Messages go to the error stream, which keeps the result lines on standard output
        // readable by a script.
        page.report = [](HWND, const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); };
        // The sheet works on this local object, so the sheet has to be destroyed before the
        // repetition ends.
        config::Page* pages[] = {&page};
        const HWND sheet = reinterpret_cast<HWND>(config::ShowSheet(pages, nullptr, true));
        const HWND pageWindow = PropSheet_GetCurrentPageHwnd(sheet);
        const HWND list = GetDlgItem(pageWindow, IDC_LOGON_PREVIEW_LIST);
        // The sheet's first painting happens here and is not charged to the Preview press.
        UpdateWindow(sheet);

        // Both values are shared between this thread and the prober, hence atomic. Only the prober
        // writes the maximum, so its separate compare and store cannot lose a larger value.
        std::atomic<bool> done{false};
        std::atomic<long long> maxAnswerUs{0};
        std::thread prober([&] {
            while (!done) {
                const auto sent = Clock::now();
                DWORD_PTR result = 0;
                // WM_NULL asks for no work, so the time is how long the page's thread takes to get
                // round to its messages. A message from another thread is handled only when that
                // thread looks for messages; the wait gives up after 5000 ms.
                SendMessageTimeoutA(pageWindow, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
                const long long us =
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent).count();
                if (us > maxAnswerUs)
                    maxAnswerUs = us;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        start = Clock::now();
        // Sent rather than posted, so the button's handler has already run when the call returns
        // and Busy can be asked.
        SendMessageA(GetDlgItem(pageWindow, IDC_LOGON_PREVIEW), BM_CLICK, 0, 0);
        do {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                // IsDialogMessage has already dispatched what it accepts, such as Tab between the
                // controls, so only the rest is dispatched here.
                if (!IsDialogMessageA(pageWindow, &msg)) {
                    TranslateMessage(&msg);
                    DispatchMessageA(&msg);
                }
            }
            // Asked again after the queue is empty, since one of those messages may have ended the
            // preview. While it runs, the thread sleeps until a message arrives, or for one second
            // at most, instead of spinning.
            if (page.Busy())
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT);
        } while (page.Busy());
        // Paints what is still dirty now, so that the page's time ends with the rows on view.
        UpdateWindow(list);
        const double pageMs = msSince(start);
        done = true;
        prober.join();
        const long long rows = SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);

        // Empties the list and paints it empty, so the fill starts from nothing. Only the count is
        // reset; the page still has the rows and supplies them when the count returns.
        SendMessageA(list, LVM_SETITEMCOUNT, 0, 0);
        UpdateWindow(list);
        start = Clock::now();
        SendMessageA(list, LVM_SETITEMCOUNT, static_cast<WPARAM>(rows), 0);
        InvalidateRect(list, nullptr, TRUE);
        UpdateWindow(list);
        const double fillMs = msSince(start);
        // Needs the page's window as parent and the previewed rows, so it runs before the sheet is
        // destroyed.
        const double insertMs = insertRows(pageWindow, list, page.Previewed());
        DestroyWindow(sheet);
        // Different numbers mean that the two times are for different work and do not compare; the
        // result line is printed all the same.
        if (static_cast<std::size_t>(rows) != directRows)
            std::fprintf(stderr, "the page shows %lld rows, the walk found %zu\n", rows, directRows);
        // The longest answer is kept in whole microseconds and printed in milliseconds: 12345
        // appears as 12.3.
        std::printf("%.1f %.1f %lld %.1f %.1f %.1f\n", directMs, pageMs, rows,
                    static_cast<double>(maxAnswerUs.load()) / 1000.0, fillMs, insertMs);
        std::fflush(stdout);
    }
    return 0;
}
