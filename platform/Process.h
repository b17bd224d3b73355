#pragma once

#include <string>

namespace platform {

// The folder of the running program, with its trailing backslash; empty when the
// path could not be had in full (a cut path could name another folder).
std::string programFolder();

// Starts `program` with `arguments` and the show mode `show`, without waiting.
// The program path is given to the system as the application name and quoted on
// the command line, so a path with blanks can never start another program.
// False when the system refuses the start.
bool startProgram(const std::string& program, const std::string& arguments, int show);

} // namespace platform
