#pragma once

#include "core/StringList.h"

#include <string>

// Cuts a text into its parts at every occurrence of a separator and keeps the parts in its own
// list. The registry component splits value names at backslashes with it.
class TBrkApart {
public:
    // The separator; an exact, case-sensitive match, and an empty one is never found.
    std::string BreakString;
    // The text to split; BreakApart leaves it as it is.
    std::string BaseString;
    // Keep the empty parts before a leading, between adjacent and after a trailing separator.
    bool AllowEmptyString = false;

    // The parts of the last split, in order: the list the component owns, not a copy.
    core::StringList& StringList() { return m_stringList; }
    const core::StringList& StringList() const { return m_stringList; }

    // Copies the contents of `list` into the component's own list; the caller keeps `list`.
    void SetStringList(const core::StringList& list);

    // Refills the list: always separators + 1 parts are considered, and the empty ones are kept
    // only when AllowEmptyString is set.
    void BreakApart();

private:
    core::StringList m_stringList;
};
