#pragma once

// Every path and file name that more than one part of the system knows, named once. The registry's key
// and value names are in SettingsKeys.h.
namespace core {

// The system's folder: the desktop calendar, the pictures the configuration program converts for it
// and, when no other root is set, the backup sets.
inline constexpr const char* kSystemFolder = "C:\\Tollivandrian";
inline constexpr const char* kDefaultBackupRoot = kSystemFolder;

// The desktop calendar bitmap, written at this path on every drawing.
inline constexpr const char* kDesktopBitmapPath = "C:\\Tollivandrian\\Desktop.Bmp";
// The same file as the name that goes into the desktop's "Wallpaper" value. calendar gives it in small
// letters when its window is shown (and the configuration program when it installs the picture), and
// with a capital drive letter at a new day, as the programs always have; both name the same file.
inline constexpr const char* kWallpaperNameAtStart = "c:\\Tollivandrian\\desktop.bmp";
inline constexpr const char* kWallpaperNameAtNewDay = "C:\\Tollivandrian\\desktop.bmp";

// The activity log of the logon steps.
inline constexpr const char* kActivityLogPath = "C:\\Tollivandrian.dat";

// The checksum list, in the configuration program's folder.
inline constexpr const char* kCrcListName = "CrcList.Dat";

// The backup sets under the backup root: folders named by the prefix and a number of at least two
// digits, found with the mask. Each holds its listing under this name; the collectors fill only the
// sub-folders of a set, so no copy can take it.
inline constexpr const char* kBackupSetPrefix = "QXBCK_";
inline constexpr const char* kBackupSetMask = "QXBCK_??";
inline constexpr const char* kBackupListingName = "QXBCK_LISTING.TXT";

// While qxtool imports settings, its records lie in this folder of the common application data folder:
// the tree as it was, and what the import is to write.
inline constexpr const char* kImportRecordFolder = "Vondrel\\Qornex";
inline constexpr const char* kImportUndoName = "qxtool import undo.reg";
inline constexpr const char* kImportChangesName = "qxtool import changes.reg";

} // namespace core
