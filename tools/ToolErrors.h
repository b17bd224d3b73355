#pragma once

#include <stdexcept>
#include <string>

namespace qxtool {

// A command that could not do its work: exit code 1, the text on the error output.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The command line asks for something the tool does not offer: exit code 2, with the usage.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace qxtool
