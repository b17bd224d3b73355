/*
 * Checks the path helpers on plain strings, so no file or drive has to exist. One table drives the
 * split into folder and name, and each row is also put back together. The joining tests fix when a
 * backslash is added, and the last test runs two lists through the device check, one that must
 * match and one that must not.
 */
#include "core/Path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The folder keeps its closing separator, so in each row folder and name together spell the path:
// "D:" and "notes.doc" give "D:notes.doc".
struct PathCase {
    const char* path;
    const char* folder;
    const char* name;
};

// Backslash and colon separate; a slash is an ordinary character, as in the
// names the settings store.
const PathCase kPathCases[] = {
    {"C:\\Data\\notes.doc", "C:\\Data\\", "notes.doc"},
    {"D:notes.doc", "D:", "notes.doc"},
    {"C:\\", "C:\\", ""},
    {"C:\\Data\\", "C:\\Data\\", ""},
    {"\\\\host\\share\\a.b", "\\\\host\\share\\", "a.b"},
    {"notes.doc", "", "notes.doc"},
    {"", "", ""},
    {"C:\\a/b.txt", "C:\\", "a/b.txt"},
    {"C:\\Program Files\\Qornex\\cfg.exe", "C:\\Program Files\\Qornex\\", "cfg.exe"},
};

TEST(Path_FolderAndName, SplitAtTheLastBackslashOrColon)
{
    for (const PathCase& c : kPathCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(core::folderOf(c.path), c.folder);
        EXPECT_EQ(core::nameOf(c.path), c.name);
        EXPECT_EQ(core::folderOf(c.path) + core::nameOf(c.path), c.path) << "the two parts make the path";
    }
}

TEST(Path_Join, ExactlyOneBackslashBetween)
{
    EXPECT_EQ(core::joinPath("C:\\Data", "a.txt"), "C:\\Data\\a.txt");
    EXPECT_EQ(core::joinPath("C:\\Data\\", "a.txt"), "C:\\Data\\a.txt");
    // A colon ends a folder when splitting but does not count as a trailing backslash here.
    // Joining the halves of "D:notes.doc" would therefore give "D:\notes.doc", a different path;
    // plain concatenation restores the original.
    EXPECT_EQ(core::joinPath("C:", "a.txt"), "C:\\a.txt");
    EXPECT_EQ(core::joinPath("", "Temp"), "\\Temp") << "an empty folder names the current drive's root";
    EXPECT_EQ(core::withTrailingBackslash(""), "\\");
    EXPECT_EQ(core::withTrailingBackslash("C:\\a"), "C:\\a\\");
    EXPECT_EQ(core::withTrailingBackslash("C:\\a\\"), "C:\\a\\");
}

// Names the system opens as a device: a file written or read under one of them reaches the
// device (a serial port can block for good), whatever its extension or folder.
TEST(Path_DeviceName, DevicesInEveryFormAndOrdinaryNamesBesideThem)
{
    // Case, anything from the first dot or a stream colon, and trailing spaces must not hide a
    // device. Unlike in the split above, a slash separates here: "c:/x/lpt9.jpg" counts as "lpt9".
    const char* const devices[] = {"NUL",
                                   "C:\\pics\\AUX.x.bmp",
                                   "\\\\?\\C:\\pics\\AUX.x.bmp",
                                   "con",
                                   "C:\\a\\Prn.txt",
                                   "C:NUL",
                                   "C:\\a\\NUL .txt",
                                   "C:\\a\\nul:stream",
                                   "COM1",
                                   "c:/x/lpt9.jpg",
                                   "COM\xB9.bmp",
                                   "LPT\xB3",
                                   "CONOUT$",
                                   "conin$.x",
                                   "C:\\a\\AUX  "};
    for (const char* path : devices) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(core::isDeviceName(path));
    }
    // Near misses: only the last component counts, a leading space makes an ordinary name, and a
    // port needs exactly one accepted digit, so "COM0" and "COM10" are files.
    const char* const files[] = {"",
                                 "C:\\AUX\\Picture.bmp",
                                 "AUXILIARY.bmp",
                                 "_AUX.x.bmp",
                                 "COM0.bmp",
                                 "COM10.bmp",
                                 "LPT.bmp",
                                 "C:\\a\\NULL.jpg",
                                 "CON-2.bmp",
                                 "xNUL",
                                 "COM\xB4",
                                 "C:\\a\\ NUL.bmp",
                                 "C:\\pics\\Holiday.bmp"};
    for (const char* path : files) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(core::isDeviceName(path));
    }
}

} // namespace
