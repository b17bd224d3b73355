#include "tools/SettingsCommands.h"

#include "core/SharedFiles.h"
#include "core/Utf16.h"
#include "platform/FileIO.h"
#include "platform/Files.h"
#include "platform/RegistryKey.h"
#include "platform/SettingsLock.h"
#include "platform/SystemError.h"
#include "platform/WideText.h"
#include "tools/ToolErrors.h"

#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace qxtool {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the wide registry calls take UTF-16 units");

std::string utf8(std::wstring_view text)
{
    return core::utf8FromUtf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

std::wstring wide(const std::string& text)
{
    std::u16string units;
    if (!core::utf16FromUtf8(text, units))
        throw Failure("the name \"" + text + "\" is not valid UTF-8");
    return std::wstring(units.begin(), units.end());
}

[[noreturn]] void registryFailure(const std::string& what, LONG code)
{
    throw Failure(platform::registryFailureText(what, code));
}

// Ordinal and not the user's locale: two exports of the same tree are the same text on every machine.
bool lessNoCase(const std::wstring& a, const std::wstring& b)
{
    return _wcsicmp(a.c_str(), b.c_str()) < 0;
}

void readKey(HKEY root, const std::string& rootName, const std::wstring& path, core::RegFile& out)
{
    const std::string shown = rootName + "\\" + utf8(path);
    const platform::RegistryKey key = platform::RegistryKey::OpenWide(root, path);
    if (!key)
        registryFailure("cannot open " + shown, key.Error());
    LONG rc = ERROR_SUCCESS;
    std::vector<platform::WideRegistryValue> values = key.WideValues(rc);
    if (rc != ERROR_SUCCESS)
        registryFailure("cannot read a value of " + shown, rc);
    std::sort(values.begin(), values.end(),
              [](const auto& a, const auto& b) { return lessNoCase(a.name, b.name); });
    core::RegFileKey entry{shown, false, {}};
    for (auto& v : values)
        entry.values.push_back({utf8(v.name), false, v.value.type, std::move(v.value.data)});
    out.keys.push_back(std::move(entry));

    std::vector<std::wstring> children = key.WideSubkeyNames(rc);
    if (rc != ERROR_SUCCESS)
        registryFailure("cannot list the keys of " + shown, rc);
    std::sort(children.begin(), children.end(), lessNoCase);
    for (const std::wstring& c : children)
        readKey(root, rootName, path + L"\\" + c, out);
}

bool isTextType(std::uint32_t type)
{
    return type == core::kRegSz || type == core::kRegExpandSz || type == core::kRegMultiSz;
}

std::wstring fromAnsi(std::string_view text)
{
    std::wstring out = platform::widen(text);
    if (out.empty() && !text.empty())
        throw Failure("a name or text cannot be read in the ANSI code page");
    return out;
}

// The ANSI form of a wide text, or nothing when it does not come back unit for unit.
std::optional<std::string> toAnsi(std::wstring_view text)
{
    if (text.empty())
        return std::string();
    const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    if (n <= 0)
        return std::nullopt;
    std::string out(static_cast<std::size_t>(n), '\0');
    if (WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                            nullptr) != n)
        return std::nullopt;
    try {
        if (fromAnsi(out) != text)
            return std::nullopt;
    } catch (const Failure&) {
        return std::nullopt;
    }
    return out;
}

std::wstring unitsOf(const std::vector<unsigned char>& bytes)
{
    std::wstring units(bytes.size() / 2, L'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<wchar_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return units;
}

std::vector<unsigned char> bytesOf(std::wstring_view units)
{
    std::vector<unsigned char> bytes;
    bytes.reserve(units.size() * 2);
    for (wchar_t u : units) {
        bytes.push_back(static_cast<unsigned char>(u & 0xFF));
        bytes.push_back(static_cast<unsigned char>(u >> 8));
    }
    return bytes;
}

// The tree as a REGEDIT4 file when every name and text comes back exactly through the ANSI
// code page (as the registry's ANSI calls convert them), else nothing.
std::optional<core::RegFile> ansiForm(const core::RegFile& tree)
{
    core::RegFile out;
    out.form = core::RegFileForm::regedit4;
    for (const core::RegFileKey& key : tree.keys) {
        const auto path = toAnsi(wide(key.path));
        if (!path)
            return std::nullopt;
        core::RegFileKey k{*path, key.remove, {}};
        for (const core::RegFileValue& v : key.values) {
            const auto name = toAnsi(wide(v.name));
            if (!name)
                return std::nullopt;
            core::RegFileValue a{*name, v.remove, v.type, v.bytes};
            if (!v.remove && isTextType(v.type)) {
                if (v.bytes.size() % 2 != 0)
                    return std::nullopt;
                const auto text = toAnsi(unitsOf(v.bytes));
                if (!text)
                    return std::nullopt;
                a.bytes.assign(text->begin(), text->end());
            }
            k.values.push_back(std::move(a));
        }
        out.keys.push_back(std::move(k));
    }
    return out;
}

// A REGEDIT4 file's content as the registry's ANSI calls would store it, in the version 5 model.
core::RegFile wideForm(const core::RegFile& file)
{
    core::RegFile out;
    out.form = core::RegFileForm::version5;
    for (const core::RegFileKey& key : file.keys) {
        core::RegFileKey k{utf8(fromAnsi(key.path)), key.remove, {}};
        for (const core::RegFileValue& v : key.values) {
            core::RegFileValue w{utf8(fromAnsi(v.name)), v.remove, v.type, v.bytes};
            if (!v.remove && isTextType(v.type))
                w.bytes = bytesOf(fromAnsi(
                    std::string_view(reinterpret_cast<const char*>(v.bytes.data()), v.bytes.size())));
            k.values.push_back(std::move(w));
        }
        out.keys.push_back(std::move(k));
    }
    return out;
}

// The path below the tree's root of a key named in a file, or nothing when it lies outside.
// "" is the tree's own key.
std::optional<std::string> relativeToTree(const std::string& fullPath)
{
    const std::string prefix = std::string(kTreeRootName) + "\\" + kTreePath;
    std::string path = fullPath;
    if (!path.empty() && path.back() == '\\')
        path.pop_back();
    if (path.size() < prefix.size() || _strnicmp(path.c_str(), prefix.c_str(), prefix.size()) != 0)
        return std::nullopt;
    if (path.size() == prefix.size())
        return std::string();
    if (path[prefix.size()] != '\\')
        return std::nullopt;
    std::string rest = path.substr(prefix.size() + 1);
    if (rest.empty() || rest.find("\\\\") != std::string::npos || rest.back() == '\\')
        return std::nullopt;
    return rest;
}

std::wstring treeKeyPath(const std::string& relative)
{
    return wide(relative.empty() ? std::string(kTreePath) : std::string(kTreePath) + "\\" + relative);
}

struct Counts {
    long keys = 0;
    long values = 0;
    long deletedKeys = 0;
    long deletedValues = 0;
};

// Adds the keys and values of a key and everything below it; nothing when it does not exist.
void countTree(HKEY parent, const std::wstring& path, Counts& counts)
{
    const platform::RegistryKey key = platform::RegistryKey::OpenWide(parent, path);
    if (!key)
        return;
    LONG rc = ERROR_SUCCESS;
    ++counts.deletedKeys;
    counts.deletedValues += static_cast<long>(key.WideValues(rc).size());
    for (const std::wstring& child : key.WideSubkeyNames(rc))
        countTree(key.get(), child, counts);
}

// Deletes a key with everything below it; a missing key is no error.
void deleteTree(const std::wstring& path)
{
    LONG rc = RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
        registryFailure(std::string("cannot delete ") + kTreeRootName + "\\" + utf8(path), rc);
}

// The file's keys' paths below the tree, or a Failure naming the first key outside it.
std::vector<std::string> relativePaths(const core::RegFile& file, const std::string& source)
{
    std::vector<std::string> relative;
    for (const auto& key : file.keys) {
        auto r = relativeToTree(key.path);
        if (!r)
            throw Failure(source + ": the key [" + key.path + "] lies outside " + kTreeRootName + "\\" +
                          kTreePath + "; nothing was imported");
        relative.push_back(*r);
    }
    return relative;
}

// Sets a value to exactly its bytes. For a text type the system looks one unit past the
// given size and adds a NUL unit it thinks was forgotten when it finds one there: the bytes
// go from a copy followed by a unit that is not NUL, so that an odd-sized or unterminated
// text is stored as it is.
LONG setValue(HKEY key, const std::wstring& name, const core::RegFileValue& v)
{
    if (!isTextType(v.type))
        return RegSetValueExW(key, name.c_str(), 0, v.type, v.bytes.data(),
                              static_cast<DWORD>(v.bytes.size()));
    std::vector<unsigned char> padded(v.bytes);
    padded.insert(padded.end(), 3, 0xFF);
    return RegSetValueExW(key, name.c_str(), 0, v.type, padded.data(), static_cast<DWORD>(v.bytes.size()));
}

// Carries out the file's keys (version 5 model) in order with the wide registry calls;
// `relative` holds each key's path below the tree.
Counts applyRegFile(const core::RegFile& file, const std::vector<std::string>& relative)
{
    Counts counts;
    for (std::size_t k = 0; k < file.keys.size(); ++k) {
        const core::RegFileKey& key = file.keys[k];
        const std::wstring path = treeKeyPath(relative[k]);
        if (key.remove) {
            countTree(HKEY_LOCAL_MACHINE, path, counts);
            deleteTree(path);
            continue;
        }
        const platform::RegistryKey handle = platform::RegistryKey::CreateWide(HKEY_LOCAL_MACHINE, path);
        if (!handle)
            registryFailure("cannot create " + key.path, handle.Error());
        LONG rc = ERROR_SUCCESS;
        ++counts.keys;
        for (const core::RegFileValue& v : key.values) {
            const std::wstring name = wide(v.name);
            if (v.remove) {
                rc = RegDeleteValueW(handle.get(), name.c_str());
                if (rc == ERROR_SUCCESS)
                    ++counts.deletedValues;
                else if (rc != ERROR_FILE_NOT_FOUND)
                    registryFailure("cannot delete \"" + v.name + "\" of " + key.path, rc);
                continue;
            }
            rc = setValue(handle.get(), name, v);
            if (rc != ERROR_SUCCESS)
                registryFailure("cannot set \"" + v.name + "\" of " + key.path, rc);
            ++counts.values;
        }
    }
    return counts;
}

std::string treeName()
{
    return std::string(kTreeRootName) + "\\" + kTreePath;
}

// The undo record of an import: the removal of the whole tree, then the tree as it is, so
// that applying the record gives back exactly this tree (or no tree, when there is none).
core::RegFile undoRecordOf(const std::optional<core::RegFile>& tree)
{
    core::RegFile record;
    record.form = core::RegFileForm::version5;
    record.keys.push_back({treeName(), true, {}});
    if (tree)
        record.keys.insert(record.keys.end(), tree->keys.begin(), tree->keys.end());
    return record;
}

bool removeUndoRecord(const std::string& path)
{
    return platform::deleteFile(path, platform::FileAttributesOnDelete::clear) || !platform::fileExists(path);
}

// A value as the registry holds it; nothing stands for a value that does not exist.
struct ValueData {
    std::uint32_t type = core::kRegNone;
    std::vector<unsigned char> bytes;
    bool operator==(const ValueData&) const = default;
};
using ValueState = std::optional<ValueData>;

// A name as the registry compares names: without regard to case.
std::wstring folded(const std::string& name)
{
    std::wstring units = wide(name);
    if (!units.empty())
        CharUpperBuffW(units.data(), static_cast<DWORD>(units.size()));
    return units;
}

// Every state an import gives a value on its way: the one before it, then each one it writes, in
// any order. A value found in one of these states after the import was ended is the import's work;
// a value in any other state was written by someone else since.
struct ValueHistory {
    std::string name;
    ValueState before;
    std::vector<ValueState> states;
    ValueState during; // while the history is made: the value at this point of the import
};

struct KeyHistory {
    std::string path; // below the tree; "" is the tree's own key
    bool before = false;
    bool made = false;                           // the import makes it at some point
    bool removed = false;                        // the import removes it at some point
    std::map<std::wstring, ValueHistory> values; // by folded name
    bool during = false;                         // while the history is made: the key exists
};

// By folded path below the tree.
using ImportHistory = std::map<std::wstring, KeyHistory>;

KeyHistory& keyIn(ImportHistory& history, const std::string& relative)
{
    auto [it, added] = history.try_emplace(folded(relative));
    if (added)
        it->second.path = relative;
    return it->second;
}

ValueHistory& valueIn(KeyHistory& key, const std::string& name)
{
    auto [it, added] = key.values.try_emplace(folded(name));
    if (added) {
        it->second.name = name;
        it->second.states.push_back(std::nullopt);
    }
    return it->second;
}

void passThrough(ValueHistory& value, ValueState state)
{
    if (std::find(value.states.begin(), value.states.end(), state) == value.states.end())
        value.states.push_back(state);
    value.during = std::move(state);
}

bool isAtOrBelow(const std::wstring& path, const std::wstring& top)
{
    return top.empty() || path == top ||
           (path.size() > top.size() && path.compare(0, top.size(), top) == 0 && path[top.size()] == L'\\');
}

// What carrying out `changes` (with `changesRelative`, their paths below the tree) does to the tree
// of the undo record `undo` (with `undoRelative`), as the import carries them out: keys in order, a
// removal taking everything below it, a key made with every key above it.
ImportHistory historyOf(const core::RegFile& undo, const std::vector<std::string>& undoRelative,
                        const core::RegFile& changes, const std::vector<std::string>& changesRelative)
{
    ImportHistory history;
    for (std::size_t k = 0; k < undo.keys.size(); ++k) {
        if (undo.keys[k].remove)
            continue;
        KeyHistory& key = keyIn(history, undoRelative[k]);
        key.before = key.during = true;
        for (const core::RegFileValue& v : undo.keys[k].values) {
            ValueHistory& value = valueIn(key, v.name);
            value.before = value.during = ValueData{v.type, v.bytes};
            value.states = {value.before};
        }
    }
    for (std::size_t k = 0; k < changes.keys.size(); ++k) {
        const core::RegFileKey& change = changes.keys[k];
        const std::string& relative = changesRelative[k];
        if (change.remove) {
            const std::wstring top = folded(relative);
            for (auto& [path, key] : history) {
                if (!key.during || !isAtOrBelow(path, top))
                    continue;
                key.during = false;
                key.removed = true;
                for (auto& [name, value] : key.values)
                    passThrough(value, std::nullopt);
            }
            continue;
        }
        for (std::size_t end = 0;; ++end) {
            end = relative.find('\\', end);
            KeyHistory& above =
                keyIn(history, relative.substr(0, end == std::string::npos ? relative.size() : end));
            if (!above.during)
                above.during = above.made = true;
            if (end == std::string::npos || relative.empty())
                break;
        }
        KeyHistory& key = keyIn(history, "");
        if (!key.during)
            key.during = key.made = true;
        KeyHistory& target = keyIn(history, relative);
        for (const core::RegFileValue& v : change.values)
            passThrough(valueIn(target, v.name), v.remove ? ValueState() : ValueData{v.type, v.bytes});
    }
    return history;
}

std::string shownValue(const std::string& keyPath, const std::string& name)
{
    return treeName() + (keyPath.empty() ? "" : "\\" + keyPath) + " " +
           (name.empty() ? "@" : "\"" + name + "\"");
}

// What putBack did: how many values it set or removed, and each value it left alone, with why.
struct PutBack {
    long restored = 0;
    std::vector<std::string> leftAlone;
};

// Puts back the state of before an import, value by value, without undoing what others wrote since:
// a value still as it was before is left so; one that the import could have left as it is now is
// set (or removed) as it was before; one that differs from all of those was written since, and is
// left alone and named. Keys the import removed come back; keys it made go again once they hold
// nothing. Throws Failure when the registry refuses a step; what was done stays done, and a second
// run finishes the rest.
PutBack putBack(const ImportHistory& history)
{
    struct NowKey {
        std::string path;
        std::map<std::wstring, std::pair<std::string, ValueData>> values;
    };
    std::map<std::wstring, NowKey> now;
    if (const auto tree = readTree(HKEY_LOCAL_MACHINE, kTreeRootName, kTreePath))
        for (const core::RegFileKey& key : tree->keys) {
            const std::string relative = relativeToTree(key.path).value_or(std::string());
            NowKey& entry = now[folded(relative)];
            entry.path = relative;
            for (const core::RegFileValue& v : key.values)
                entry.values[folded(v.name)] = {v.name, ValueData{v.type, v.bytes}};
        }

    std::set<std::wstring> paths;
    for (const auto& [path, key] : history)
        paths.insert(path);
    for (const auto& [path, key] : now)
        paths.insert(path);

    PutBack result;
    for (const std::wstring& path : paths) {
        const auto known = history.find(path);
        const auto found = now.find(path);
        const KeyHistory* key = known == history.end() ? nullptr : &known->second;
        const NowKey* current = found == now.end() ? nullptr : &found->second;
        const std::string relative = key ? key->path : current->path;
        platform::RegistryKey handle;
        auto open = [&] {
            if (!handle) {
                handle = platform::RegistryKey::CreateWide(HKEY_LOCAL_MACHINE, treeKeyPath(relative));
                if (!handle)
                    registryFailure("cannot create " + treeName() + (relative.empty() ? "" : "\\" + relative),
                                    handle.Error());
            }
            return handle.get();
        };
        std::set<std::wstring> names;
        if (key)
            for (const auto& [name, value] : key->values)
                names.insert(name);
        if (current)
            for (const auto& [name, value] : current->values)
                names.insert(name);
        for (const std::wstring& folder : names) {
            const ValueHistory* value = nullptr;
            if (key)
                if (const auto v = key->values.find(folder); v != key->values.end())
                    value = &v->second;
            ValueState state;
            std::string name = value ? value->name : std::string();
            if (current)
                if (const auto v = current->values.find(folder); v != current->values.end()) {
                    state = v->second.second;
                    name = v->second.first;
                }
            const ValueState before = value ? value->before : ValueState();
            if (state == before)
                continue;
            if (!value ||
                std::find(value->states.begin(), value->states.end(), state) == value->states.end()) {
                result.leftAlone.push_back(shownValue(relative, name) + (!state    ? " (removed since)"
                                                                         : !before ? " (added since)"
                                                                                   : " (changed since)"));
                continue;
            }
            if (before) {
                const LONG rc =
                    setValue(open(), wide(value->name), {value->name, false, before->type, before->bytes});
                if (rc != ERROR_SUCCESS)
                    registryFailure("cannot set " + shownValue(relative, value->name), rc);
            } else {
                const LONG rc = RegDeleteValueW(open(), wide(name).c_str());
                if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
                    registryFailure("cannot delete " + shownValue(relative, name), rc);
            }
            ++result.restored;
        }
        // A key of before without values, which the import removed.
        if (key && key->before && key->removed && !current)
            open();
    }

    // The keys the import made, deepest first, once nothing is left in them.
    std::vector<const KeyHistory*> made;
    for (const auto& [path, key] : history)
        if (key.made && !key.before)
            made.push_back(&key);
    std::sort(made.begin(), made.end(), [](const KeyHistory* a, const KeyHistory* b) {
        const auto depth = [](const std::string& p) {
            return p.empty() ? -1 : std::count(p.begin(), p.end(), '\\');
        };
        return depth(a->path) > depth(b->path);
    });
    for (const KeyHistory* key : made) {
        const std::wstring path = treeKeyPath(key->path);
        DWORD subkeys = 0, values = 0;
        {
            const platform::RegistryKey handle = platform::RegistryKey::OpenWide(HKEY_LOCAL_MACHINE, path);
            if (!handle ||
                RegQueryInfoKeyW(handle.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                 nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                continue;
        }
        if (subkeys != 0 || values != 0)
            continue;
        const LONG rc = RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
            registryFailure("cannot delete " + treeName() + (key->path.empty() ? "" : "\\" + key->path), rc);
    }
    return result;
}

// The words that follow "the settings were put back as they were before it".
std::string leftAloneText(const PutBack& done)
{
    if (done.leftAlone.empty())
        return {};
    std::string text = ", except " + std::to_string(done.leftAlone.size()) +
                       " value(s) written since, which were left as they are:";
    for (const std::string& line : done.leftAlone)
        text += "\n  " + line;
    return text;
}

std::string recordFolder()
{
    char folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                                SHGFP_TYPE_CURRENT, folder)))
        throw Failure("cannot find the common application data folder for the import's undo record");
    // Each level is made in turn: the folder of the company, then the system's.
    const std::string top = platform::includeTrailingBackslash(folder);
    const std::string_view records = core::kImportRecordFolder;
    for (std::size_t at = records.find('\\'); at != std::string_view::npos; at = records.find('\\', at + 1))
        CreateDirectoryA((top + std::string(records.substr(0, at))).c_str(), nullptr);
    const std::string path = top + std::string(records);
    CreateDirectoryA(path.c_str(), nullptr);
    return path;
}

// Beside the undo record, what the import is to write: its keys in the order it writes them, a
// replacing import's removal of the whole tree first. Written before the undo record and removed
// after it, so that an undo record always has the changes of its own import beside it, while the
// undo record itself stays in the form earlier runs of the tool read.
std::string changesRecordPath()
{
    return recordFolder() + "\\" + core::kImportChangesName;
}

std::optional<core::RegFile> readRecord(const std::string& path, const std::string& restart)
{
    const auto text = platform::readAll(path);
    if (!text)
        throw Failure("an interrupted settings import left a record that cannot be read: " +
                      platform::systemErrorText(GetLastError()) + restart);
    try {
        return core::parseRegFile(*text);
    } catch (const core::RegFileError& e) {
        throw Failure(std::string("an interrupted settings import left a record that cannot be read (") +
                      path + "): " + e.what() + restart);
    }
}

// An undo record without its import's changes, as earlier runs of the tool left them. Without the
// changes nobody can tell the import's values from those written since, so the record is applied
// only when nothing was written since; else it is kept under another name for the user to apply,
// and the tree is left as it is.
void recoverWithoutChanges(const core::RegFile& record, const std::string& path)
{
    const auto tree = readTree(HKEY_LOCAL_MACHINE, kTreeRootName, kTreePath);
    const std::vector<core::RegFileKey> before(record.keys.begin() + 1, record.keys.end());
    if (tree ? tree->keys == before : before.empty()) {
        if (!removeUndoRecord(path))
            throw Failure("the undo record " + path +
                          " of an interrupted settings import cannot be removed: " +
                          platform::systemErrorText(GetLastError()));
        std::printf(
            "qxtool: an interrupted settings import was found; the settings are as they were before it\n");
        std::fflush(stdout);
        return;
    }
    char stamp[32] = {};
    const std::time_t t = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", std::localtime(&t));
    const std::string kept = recordFolder() + "\\qxtool import undo, kept " + stamp + ".reg";
    if (!MoveFileExA(path.c_str(), kept.c_str(), 0))
        throw Failure("an interrupted settings import left an undo record that does not say what the import "
                      "wrote, and it cannot be kept aside as " +
                      kept + ": " + platform::systemErrorText(GetLastError()) +
                      "; the settings and the record were left as they are");
    std::printf("qxtool: an interrupted settings import was found, but its undo record does not say what the "
                "import wrote, and the settings have changed since; they were left as they are. The settings "
                "of before that import are kept in \"%s\": qxtool settings import with that file puts them "
                "back\n",
                kept.c_str());
    std::fflush(stdout);
}

} // namespace

std::optional<core::RegFile> readTree(HKEY root, const std::string& rootName, const std::string& path)
{
    const std::wstring widePath = wide(path);
    if (platform::RegistryKey::OpenWide(root, widePath).Error() == ERROR_FILE_NOT_FOUND)
        return std::nullopt;
    core::RegFile file;
    file.form = core::RegFileForm::version5;
    readKey(root, rootName, widePath, file);
    return file;
}

std::string undoRecordPath()
{
    return recordFolder() + "\\" + core::kImportUndoName;
}

void lockSettings()
{
    static platform::SettingsLock lock;
    if (lock)
        return;
    try {
        lock = platform::SettingsLock::take(INFINITE, [] {
            std::printf("qxtool: waiting for another program that changes the settings to finish\n");
            std::fflush(stdout);
        });
    } catch (const std::runtime_error& e) {
        throw Failure(e.what());
    }
    if (!lock)
        throw Failure("the lock that keeps two programs from changing the settings at the same time was not "
                      "given");
}

void recoverInterruptedImport()
{
    const std::string path = undoRecordPath();
    const std::string changesPath = changesRecordPath();
    if (!platform::fileExists(path)) {
        // An import ended between writing its changes and its undo record had not touched the tree.
        removeUndoRecord(changesPath);
        return;
    }
    const std::string restart = "; the record stays for the next run (" + path + ")";
    const core::RegFile record = *readRecord(path, restart);
    if (record.form != core::RegFileForm::version5 || record.keys.empty() || !record.keys.front().remove)
        throw Failure("the undo record " + path + " is not one this tool wrote; it was left as it is");
    const std::vector<std::string> relative = relativePaths(record, path);
    if (!platform::fileExists(changesPath)) {
        recoverWithoutChanges(record, path);
        return;
    }
    const core::RegFile changes = *readRecord(changesPath, restart);
    if (changes.form != core::RegFileForm::version5)
        throw Failure("the record " + changesPath + " is not one this tool wrote; it was left as it is");
    PutBack done;
    try {
        done = putBack(historyOf(record, relative, changes, relativePaths(changes, changesPath)));
    } catch (const Failure& e) {
        throw Failure(
            std::string("an interrupted settings import was found, but putting the settings back failed: ") +
            e.what() + restart);
    }
    if (!removeUndoRecord(path))
        throw Failure(
            "the settings were put back as they were before an interrupted import, but its undo record " +
            path + " cannot be removed: " + platform::systemErrorText(GetLastError()));
    removeUndoRecord(changesPath);
    std::printf("qxtool: an interrupted settings import was found; the settings were put back as they were "
                "before it%s\n",
                leftAloneText(done).c_str());
    std::fflush(stdout);
}

void settingsExport(const std::string& file)
{
    const auto tree = readTree(HKEY_LOCAL_MACHINE, kTreeRootName, kTreePath);
    if (!tree)
        throw Failure("there are no settings to export: " + treeName() + " does not exist");
    const auto ansi = ansiForm(*tree);
    std::string bytes;
    try {
        bytes = core::formatRegFile(ansi ? *ansi : *tree);
    } catch (const core::RegFileError& e) {
        throw Failure(std::string("cannot export the settings: ") + e.what());
    }
    // Windows refuses to replace a read-only file; so does the tool, under Wine too.
    if (const auto attributes = platform::fileAttributes(file);
        attributes && (*attributes & FILE_ATTRIBUTE_READONLY))
        throw Failure(file + " is read-only; it was left as it is");
    if (!platform::writeAll(file, bytes))
        throw Failure("cannot write " + file + ": " + platform::systemErrorText(GetLastError()));
    std::size_t values = 0;
    for (const auto& key : tree->keys)
        values += key.values.size();
    std::printf("exported %zu key(s) and %zu value(s) to %s%s\n", tree->keys.size(), values, file.c_str(),
                ansi ? "" : " (as a Unicode registry file: a name or text does not fit the ANSI code page)");
}

void settingsImport(const std::string& file, bool merge)
{
    const auto text = platform::readAll(file);
    if (!text)
        throw Failure("cannot read " + file + ": " + platform::systemErrorText(GetLastError()));
    core::RegFile content;
    try {
        content = core::parseRegFile(*text);
    } catch (const core::RegFileError& e) {
        throw Failure(file + ": " + e.what() + "; nothing was imported");
    }
    if (content.form == core::RegFileForm::regedit4)
        content = wideForm(content);
    const std::vector<std::string> relative = relativePaths(content, file);
    const bool anyKey =
        std::any_of(content.keys.begin(), content.keys.end(), [](const auto& key) { return !key.remove; });
    if (!anyKey && !merge)
        throw Failure(file + " holds no key to import; the settings were left as they are");

    // Both records are complete on disk before the tree is touched (each replaces its path in one
    // move), the changes first: a kill at any moment leaves either no undo record and the old tree,
    // or both records, from which the next run puts back what this import wrote and nothing else.
    core::RegFile changes = content;
    changes.form = core::RegFileForm::version5;
    if (!merge)
        changes.keys.insert(changes.keys.begin(), {treeName(), true, {}});
    const std::vector<std::string> changesRelative = relativePaths(changes, file);
    const core::RegFile undo = undoRecordOf(readTree(HKEY_LOCAL_MACHINE, kTreeRootName, kTreePath));
    const std::string recordPath = undoRecordPath();
    const std::string changesPath = changesRecordPath();
    std::string record;
    std::string changesRecord;
    try {
        record = core::formatRegFile(undo);
        changesRecord = core::formatRegFile(changes);
    } catch (const core::RegFileError& e) {
        throw Failure(std::string("cannot save the settings before the import: ") + e.what() +
                      "; nothing was imported");
    }
    if (!platform::writeAll(changesPath, changesRecord) || !platform::writeAll(recordPath, record)) {
        const DWORD error = GetLastError();
        removeUndoRecord(changesPath);
        throw Failure("cannot save the settings before the import to " + recordPath + ": " +
                      platform::systemErrorText(error) + "; nothing was imported");
    }

    Counts counts;
    std::string failure;
    try {
        if (!merge)
            deleteTree(treeKeyPath(""));
        counts = applyRegFile(content, relative);
        if (!removeUndoRecord(recordPath))
            failure = "cannot remove the undo record " + recordPath + ": " +
                      platform::systemErrorText(GetLastError());
    } catch (const Failure& e) {
        failure = e.what();
    }
    if (!failure.empty()) {
        PutBack done;
        try {
            done = putBack(historyOf(undo, relativePaths(undo, recordPath), changes, changesRelative));
        } catch (const Failure& again) {
            throw Failure(failure + "; putting the settings back failed too: " + again.what() +
                          "; the next run of qxtool tries again");
        }
        if (!removeUndoRecord(recordPath))
            throw Failure(failure + "; the settings were put back as they were" + leftAloneText(done) +
                          "; but the undo record " + recordPath + " cannot be removed");
        removeUndoRecord(changesPath);
        throw Failure(failure + "; the settings were put back as they were" + leftAloneText(done));
    }
    removeUndoRecord(changesPath);
    std::printf("imported %ld key(s) and %ld value(s) from %s (%s)", counts.keys, counts.values, file.c_str(),
                merge ? "merged into the settings" : "the settings were replaced");
    if (counts.deletedKeys > 0 || counts.deletedValues > 0)
        std::printf("; deleted %ld key(s) and %ld value(s)", counts.deletedKeys, counts.deletedValues);
    std::printf("\n");
}

} // namespace qxtool
