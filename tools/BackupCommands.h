#pragma once

#include <string>
#include <vector>

// The backup sets from the command line: what the next backup copies, the sets there are, their
// check, a restore and the removal of a set. The sets are those of the stored settings' backup folder,
// as a logon makes them.
namespace qxtool {

// Runs "qxtool backup SUB ARGS..." and gives its exit code: 0 done, 1 when the work failed or (verify)
// found a file that is not sound. Throws UsageError for a command line it does not take.
//   plan                                 every file the next backup copies, the total against the free
//                                        space, the collectors that find nothing, the clashes mended
//   list                                 the sets: name, when made, state, files, size
//   verify SET [--originals]             each copy against the set's listing (and its original)
//   restore SET [--to FOLDER] [--yes] [FILE...]
//                                        without --yes only the preview: nothing is written
//   delete SET [--yes]                   without --yes only says what would go
int backupCommand(const std::string& Sub, const std::vector<std::string>& Args);

} // namespace qxtool
