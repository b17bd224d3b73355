// qxtool: writes what the configuration program would write for Velmar and calendar (the
// checksum list, calendar entries) and saves and restores the settings tree. A console
// program; see kUsage. Exit code 0 on success, 1 when the work failed (or, for "list verify",
// when a file changed), 2 on bad usage. A failed command leaves files and registry as they were.
// A settings import that was ended before it finished is undone by the next entry or settings
// command, which says so before its own work; what others wrote since is left as it is.

#include "tools/BackupCommands.h"
#include "tools/BackupFolderCommands.h"
#include "tools/EntryCommands.h"
#include "tools/ICalCommands.h"
#include "tools/ListCommands.h"
#include "tools/RepeatCommands.h"
#include "tools/SettingsCommands.h"
#include "tools/ToolErrors.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Command-line front end: it turns argv into calls of the qxtool functions and their outcome into
// an exit code. Control goes from main to run, which looks up the first word in a table and calls
// that command's handler. Apart from the backup handler, which passes its words on raw, a handler
// sorts options from words with parseArguments, picks the subcommand and checks the word count
// before it calls the working function. An empty result travels back to run as an unknown
// subcommand, while errors travel as exceptions that main alone turns into text and code.
constexpr const char* kUsage =
    "usage: qxtool COMMAND ...\n"
    "\n"
    "Checksum list (CrcList.Dat beside the configuration program, as Velmar reads it):\n"
    "  qxtool list write [--list PATH] FILE...   write a new list of these files\n"
    "  qxtool list refresh [--list PATH]         recompute every entry, keeping their order\n"
    "  qxtool list verify [--list PATH]          Velmar's check: print each changed file;\n"
    "                                            exit code 1 when one changed\n"
    "\n"
    "Calendar entries (DATE as 2027-03-01 or in your short date format, TIME as 14:05 or in\n"
    "your time format):\n"
    "  qxtool entry add [--replace] DATE TIME TEXT\n"
    "  qxtool entry add --repeat RULE [--before MINUTES] DATE TIME TEXT\n"
    "                                            a series from DATE TIME, RULE as in iCalendar\n"
    "                                            (FREQ=WEEKLY;BYDAY=MO); its entries are written\n"
    "                                            40 days ahead, by calendar each day too\n"
    "  qxtool entry repeats                      list the series\n"
    "  qxtool entry repeat-edit ID [--repeat RULE] [--before MINUTES] [--text TEXT]\n"
    "  qxtool entry repeat-delete ID             a series and its entries to come\n"
    "  qxtool entry import [--replace] FILE.ics  add a calendar file's events (all or nothing);\n"
    "                                            --replace: the entries become the file's\n"
    "  qxtool entry export [--from DATE] [--to DATE] FILE.ics\n"
    "  qxtool entry list [DATE]\n"
    "  qxtool entry delete DATE TIME\n"
    "\n"
    "Settings (the whole HKEY_LOCAL_MACHINE\\Software\\Vondrel\\Qornex tree, as a registry file:\n"
    "REGEDIT4, or Unicode when a name or text does not fit the ANSI code page):\n"
    "  qxtool settings export FILE\n"
    "  qxtool settings import [--merge] FILE     without --merge the tree becomes the file's\n"
    "\n"
    "Backup sets (in the backup folder of the stored settings; SET as QXBCK_01 or 01):\n"
    "  qxtool backup plan                        what the next backup copies, against the free space\n"
    "  qxtool backup list                        the sets: when made, complete or not, files, size\n"
    "  qxtool backup verify SET [--originals]    each copy against the set's listing (and its\n"
    "                                            original); exit code 1 when one is not sound\n"
    "  qxtool backup restore SET [--to FOLDER] [--yes] [FILE...]\n"
    "                                            preview; only with --yes is anything written\n"
    "  qxtool backup delete SET [--yes]          only with --yes is the set removed\n"
    "\n"
    "Backup folder (FOLDER: the configured backup root when not given):\n"
    "  qxtool backup-folder secure [FOLDER]      close each user's backup sets to the other users\n"
    "  qxtool backup-folder check [FOLDER]       exit code 1, printing its access list, when it is\n"
    "                                            not closed so\n"
    "\n"
    "Exit code 0 on success, 1 on failure, 2 on bad usage.\n";

using qxtool::UsageError;

// The words after the command pair, with the options taken out. Options may stand anywhere;
// "--" ends them.
struct Arguments {
    // Positional words in command-line order; handlers index them only after a count check.
    std::vector<std::string> words;
    // Stays unset without --list, so that resolveListPath can tell a missing option from a given
    // path.
    std::optional<std::string> listPath;
    bool merge = false;
    bool replace = false;
    // This and the optional texts below hold the raw argument; turning it into minutes or a date
    // is left to the subcommand that uses it. Being optional, they keep an option given with an
    // empty value apart from one not given: --text "" still counts as a change for repeat-edit.
    std::optional<std::string> repeat;
    std::optional<std::string> before;
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::optional<std::string> text;
};

// Walks argv once from index `from`, sorting each argument into an option field or the word list.
// For "qxtool list write --list L a b" it starts at index 3, stores L as listPath and leaves the
// words a and b. `allowed` names the options this command accepts; any other that starts with two
// dashes is a UsageError. When an option with a value is repeated, the last one wins.
Arguments parseArguments(int argc, char** argv, int from, const std::vector<std::string>& allowed)
{
    Arguments a;
    bool options = true;
    // An option known here but not allowed for the command fails its branch below and falls
    // through to the "unknown option" case.
    auto allows = [&](const char* o) {
        for (const auto& x : allowed)
            if (x == o)
                return true;
        return false;
    };
    for (int i = from; i < argc; ++i) {
        const std::string w = argv[i];
        // Must come before the test for unknown options, which "--" would also match. The first
        // "--" is dropped; a later one is an ordinary word, as is everything else after it, so a
        // text or file name may begin with two dashes.
        if (options && w == "--") {
            options = false;
        } else if (options && w == "--list" && allows("--list")) {
            if (++i >= argc)
                throw UsageError("--list needs a path");
            a.listPath = argv[i];
        } else if (options &&
                   (w == "--repeat" || w == "--before" || w == "--from" || w == "--to" || w == "--text") &&
                   allows(w.c_str())) {
            // The next argument is taken as the value whatever it looks like, even if it starts
            // with dashes. Advancing i here also keeps the loop from reading it again as a word.
            // The conditional chain below yields a reference to the chosen field, so the one
            // assignment fills it.
            if (++i >= argc)
                throw UsageError(w + " needs a value");
            (w == "--repeat"   ? a.repeat
             : w == "--before" ? a.before
             : w == "--from"   ? a.from
             : w == "--to"     ? a.to
                               : a.text) = argv[i];
        } else if (options && w == "--merge" && allows("--merge")) {
            a.merge = true;
        } else if (options && w == "--replace" && allows("--replace")) {
            a.replace = true;
        } else if (options && w.size() > 1 && w[0] == '-' && w[1] == '-') {
            // Only a double dash marks an option: a word such as "-5" goes on to the word list.
            throw UsageError("unknown option " + w);
        } else {
            a.words.push_back(w);
        }
    }
    return a;
}

// Both bounds are inclusive: 0 and 1 make one word optional, 3 and 3 demand exactly three.
// Handlers rely on this check before they index into words, so it has to come first.
void expectWords(const Arguments& a, std::size_t least, std::size_t most, const char* form)
{
    if (a.words.size() < least || a.words.size() > most)
        throw UsageError(std::string("usage: qxtool ") + form);
}

// Each command's subcommands: the exit code, or nothing for a subcommand it does not have.
std::optional<int> runList(const std::string& sub, int argc, char** argv)
{
    // Index 3 skips the program name, the command and the subcommand. Parsing comes before the
    // subcommand is matched, so a bad option is reported ahead of an unknown subcommand.
    const Arguments a = parseArguments(argc, argv, 3, {"--list"});
    if (sub == "write") {
        // There is no upper limit on files, so this tests for an empty list instead of using
        // expectWords.
        if (a.words.empty())
            throw UsageError("usage: qxtool list write [--list PATH] FILE...");
        qxtool::listWrite(qxtool::resolveListPath(a.listPath), a.words);
        return 0;
    }
    if (sub == "refresh") {
        expectWords(a, 0, 0, "list refresh [--list PATH]");
        qxtool::listRefresh(qxtool::resolveListPath(a.listPath));
        return 0;
    }
    if (sub == "verify") {
        expectWords(a, 0, 0, "list verify [--list PATH]");
        // listVerify returns a number, not an exit code: 0 gives 0, and 3, say, gives 1.
        return qxtool::listVerify(qxtool::resolveListPath(a.listPath)) > 0 ? 1 : 0;
    }
    return std::nullopt;
}

// All entry subcommands share one option set, so parseArguments cannot tell which option suits
// which subcommand; the checks in and between the branches do that. Their order matters: a check
// placed between two branches applies only to the subcommands tested after it.
std::optional<int> runEntry(const std::string& sub, int argc, char** argv)
{
    const Arguments a =
        parseArguments(argc, argv, 3, {"--replace", "--repeat", "--before", "--from", "--to", "--text"});
    // Tested before any branch, so the later ones need not look at text again.
    if (a.text && sub != "repeat-edit")
        throw UsageError("--text belongs to \"entry repeat-edit\"");
    if (sub == "repeat-edit") {
        expectWords(a, 1, 1, "entry repeat-edit ID [--repeat RULE] [--before MINUTES] [--text TEXT]");
        // An edit must name at least one change, and options of other subcommands are refused.
        if ((!a.repeat && !a.before && !a.text) || a.replace || a.from || a.to)
            throw UsageError(
                "usage: qxtool entry repeat-edit ID [--repeat RULE] [--before MINUTES] [--text TEXT]");
        // A missing --before is passed as no value rather than 0, so entryRepeatEdit can tell "not
        // given" from "0 minutes". The explicit optional type is needed because int and nullopt
        // have no common type in a conditional.
        qxtool::entryRepeatEdit(
            a.words[0], a.repeat,
            a.before ? std::optional<int>(qxtool::parseBeforeMinutes(*a.before)) : std::nullopt, a.text);
        return 0;
    }
    if (sub == "repeat-delete") {
        expectWords(a, 1, 1, "entry repeat-delete ID");
        if (a.repeat || a.before || a.replace || a.from || a.to)
            throw UsageError("usage: qxtool entry repeat-delete ID");
        qxtool::entryRepeatDelete(a.words[0]);
        return 0;
    }
    if (sub == "import") {
        expectWords(a, 1, 1, "entry import [--replace] FILE.ics");
        qxtool::entryImport(a.words[0], a.replace);
        return 0;
    }
    if (sub == "export") {
        expectWords(a, 1, 1, "entry export [--from DATE] [--to DATE] FILE.ics");
        // Each bound is converted separately, so either may be left out and reaches entryExport as
        // no value.
        qxtool::entryExport(a.words[0],
                            a.from ? std::optional<core::TDateTime>(qxtool::parseEntryDate(*a.from)) : std::nullopt,
                            a.to ? std::optional<core::TDateTime>(qxtool::parseEntryDate(*a.to)) : std::nullopt);
        return 0;
    }
    // Has to stand before the plain "add" branch, which would otherwise take these calls. --before
    // alone also comes here, and is then refused because it has no meaning without a rule.
    if (sub == "add" && (a.repeat || a.before)) {
        if (!a.repeat || a.replace)
            throw UsageError("usage: qxtool entry add --repeat RULE [--before MINUTES] DATE TIME TEXT");
        expectWords(a, 3, 3, "entry add --repeat RULE [--before MINUTES] DATE TIME TEXT");
        // The date is parsed in a statement of its own because C++ leaves the evaluation order of
        // call arguments open; this way the date is always read before the time. The other entry
        // branches that take both do the same.
        const auto day = qxtool::parseEntryDate(a.words[0]);
        qxtool::entryAddRepeat(day, qxtool::parseEntryTime(a.words[1]), *a.repeat,
                               a.before ? qxtool::parseBeforeMinutes(*a.before) : 0, a.words[2]);
        return 0;
    }
    if (sub == "repeats") {
        expectWords(a, 0, 0, "entry repeats");
        qxtool::entryRepeats();
        return 0;
    }
    // Placed after the export branch, which returns first, so valid uses never reach it.
    if (a.from || a.to)
        throw UsageError("--from and --to belong to \"entry export\"");
    if (sub == "add") {
        expectWords(a, 3, 3, "entry add [--replace] DATE TIME TEXT");
        const auto day = qxtool::parseEntryDate(a.words[0]);
        qxtool::entryAdd(day, qxtool::parseEntryTime(a.words[1]), a.words[2], a.replace);
        return 0;
    }
    if (sub == "list") {
        expectWords(a, 0, 1, "entry list [DATE]");
        qxtool::entryList(a.words.empty()
                              ? std::nullopt
                              : std::optional<core::TDateTime>(qxtool::parseEntryDate(a.words[0])));
        return 0;
    }
    if (sub == "delete") {
        expectWords(a, 2, 2, "entry delete DATE TIME");
        const auto day = qxtool::parseEntryDate(a.words[0]);
        qxtool::entryDelete(day, qxtool::parseEntryTime(a.words[1]));
        return 0;
    }
    return std::nullopt;
}

// Neither call returns a result, so coming back from it counts as success; a failure has to arrive
// as an exception, which main turns into exit code 1.
std::optional<int> runSettings(const std::string& sub, int argc, char** argv)
{
    const Arguments a = parseArguments(argc, argv, 3, {"--merge"});
    if (sub == "export") {
        expectWords(a, 1, 1, "settings export FILE");
        qxtool::settingsExport(a.words[0]);
        return 0;
    }
    if (sub == "import") {
        expectWords(a, 1, 1, "settings import [--merge] FILE");
        qxtool::settingsImport(a.words[0], a.merge);
        return 0;
    }
    return std::nullopt;
}

// The backup commands read their own words: each takes options of its own.
std::optional<int> runBackup(const std::string& sub, int argc, char** argv)
{
    // The range needs argc to be at least 3, which run checks before calling a handler. With
    // exactly 3 it is empty, and the subcommand gets no words. The exit code, or its absence, is
    // passed through unchanged.
    return qxtool::backupCommand(sub, std::vector<std::string>(argv + 3, argv + argc));
}

// Both subcommands take at most one folder; when none is given, an empty string is passed on in
// its place.
std::optional<int> runBackupFolder(const std::string& sub, int argc, char** argv)
{
    // With no options allowed, every argument starting with two dashes is refused unless it
    // follows "--".
    const Arguments a = parseArguments(argc, argv, 3, {});
    if (sub == "secure") {
        expectWords(a, 0, 1, "backup-folder secure [FOLDER]");
        qxtool::backupFolderSecure(a.words.empty() ? std::string() : a.words[0]);
        return 0;
    }
    if (sub == "check") {
        expectWords(a, 0, 1, "backup-folder check [FOLDER]");
        // The result is a yes or no, so true becomes exit code 0, the reverse of listVerify's
        // count.
        return qxtool::backupFolderCheck(a.words.empty() ? std::string() : a.words[0]) ? 0 : 1;
    }
    return std::nullopt;
}

// Checks argc in steps, so argv[1] and argv[2] are read only once they are known to exist, and
// handlers may count on argc being at least 3. To add a command, write a handler of the Runner
// form and enter it in the table.
int run(int argc, char** argv)
{
    if (argc < 2)
        throw UsageError("no command given");
    const std::string command = argv[1];
    // Help that was asked for is a success and goes to standard output; usage errors go to the
    // error output.
    if (command == "--help" || command == "-h" || command == "/?" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    using Runner = std::optional<int> (*)(const std::string&, int, char**);
    const std::pair<const char*, Runner> commands[] = {{"list", runList},
                                                       {"entry", runEntry},
                                                       {"settings", runSettings},
                                                       {"backup", runBackup},
                                                       {"backup-folder", runBackupFolder}};
    // Compares the text, as command is a std::string, and needs an exact match, including case.
    const auto found = std::find_if(std::begin(commands), std::end(commands),
                                    [&](const auto& c) { return command == c.first; });
    if (found == std::end(commands))
        throw UsageError("unknown command \"" + command + "\"");
    // Checked after the lookup, so a mistyped command on its own is reported as unknown rather
    // than as lacking a subcommand.
    if (argc < 3)
        throw UsageError("\"" + command + "\" needs a subcommand");
    const std::string sub = argv[2];
    // The lock comes first, since recovery must not run while another import is under way. Both
    // steps precede the handler, so it works on a tree already put right; they also run when the
    // subcommand or its arguments then turn out to be wrong. The other commands skip them.
    if (command == "entry" || command == "settings") {
        qxtool::lockSettings();
        qxtool::recoverInterruptedImport();
    }
    // Tests whether a code is present, not its value, so exit code 0 counts as handled.
    if (const std::optional<int> code = found->second(sub, argc, argv))
        return *code;
    throw UsageError("unknown subcommand \"" + command + " " + sub + "\"");
}

} // namespace

int main(int argc, char** argv)
{
    // Handlers are tried in order and all three types derive from std::exception, so the general
    // one must stay last; placed first, it would also take usage errors and return 1 instead of 2.
    try {
        return run(argc, argv);
    } catch (const qxtool::UsageError& e) {
        std::fprintf(stderr, "qxtool: %s\n(qxtool --help lists the commands)\n", e.what());
        return 2;
    } catch (const qxtool::Failure& e) {
        std::fprintf(stderr, "qxtool: %s\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        // Catches what the tool did not raise itself, such as a failed allocation in the standard
        // library, so that it too ends with a message and exit code 1.
        std::fprintf(stderr, "qxtool: %s\n", e.what());
        return 1;
    }
}
