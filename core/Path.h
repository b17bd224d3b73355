#pragma once

#include <string>
#include <string_view>

// Path texts as the programs form them: Windows paths whose parts are separated
// by backslashes, with a colon ending a drive ("C:notes.txt" names notes.txt in
// drive C's current folder). Pure text work: nothing here looks at the disk.

namespace core {

// The folder part of a path: everything up to and including its last backslash
// or colon; empty when the path has neither.
// "C:\Data\notes.doc" -> "C:\Data\", "D:notes.doc" -> "D:", "notes.doc" -> "".
std::string folderOf(std::string_view path);

// The name part of a path: everything after its last backslash or colon; empty
// for a path that ends in one. "C:\Data\notes.doc" -> "notes.doc".
std::string nameOf(std::string_view path);

// The path with one backslash at its end: appended unless it already ends in
// one, so an empty text becomes "\" and "C:" becomes "C:\".
std::string withTrailingBackslash(std::string_view path);

// Folder and name joined by exactly one backslash, as the programs have always
// formed their paths: an empty folder gives "\" + name (the root of the current
// drive), never the name alone.
std::string joinPath(std::string_view folder, std::string_view name);

// Whether the system opens a device rather than a file for the path's last part: CON, PRN, AUX,
// NUL, COM1-COM9 and LPT1-LPT9 (also with the superscript digits 1, 2 and 3 of the ANSI code page),
// CONIN$ and CONOUT$, in any case, with any extension ("AUX.x.bmp"), trailing blanks or stream
// ("NUL .txt", "nul:x"). The part counts after a "\\?\" prefix too: such a file can be made, but
// a program that opens the same name without the prefix reaches the device.
bool isDeviceName(std::string_view path);

} // namespace core
