/*
 * Copies two registry trees under HKEY_LOCAL_MACHINE into a map of path to values, and later makes
 * the registry match that map again. Taking the copy is strict, so an unreadable key raises and no
 * partial snapshot results. Restoring first reads the present state leniently, then deletes keys
 * the snapshot lacks, then recreates keys and corrects values. Both passes work on the differences
 * between the two maps and rely on their sorted order, parents before children.
 */
#include "reminders/StoreSnapshot.h"

#include "core/SettingsKeys.h"
#include "platform/RegistryException.h"
#include "platform/RegistryKey.h"

#include <windows.h>

#include <optional>
#include <string>

namespace {

// Widens char by char without a code page, which is right only for ASCII text such as the key
// constants.
std::wstring wideOf(const char* ansi)
{
    const std::string text = ansi;
    return std::wstring(text.begin(), text.end());
}

// Lossy, with '?' for each non-ASCII unit, so the result serves error messages and never a
// registry call.
std::string narrowOf(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Reads `path` and every key below it into `tree`. With `strict`, a key that is there but cannot be read
// raises; without it, such a key (and what lies below it) is left out of `tree`.
void readTree(const std::wstring& path, StoreSnapshot::Tree& tree, bool strict)
{
    const platform::RegistryKey key = platform::RegistryKey::OpenWide(HKEY_LOCAL_MACHINE, path, KEY_READ);
    if (!key) {
        // An absent key is a valid state even when strict: the tree simply gets no entry for it.
        if (key.Error() == ERROR_FILE_NOT_FOUND || !strict)
            return;
        throw platform::ERegistryException(
            platform::registryFailureText("Cannot read " + narrowOf(path), key.Error()));
    }
    LONG error = ERROR_SUCCESS;
    const std::vector<platform::WideRegistryValue> values = key.WideValues(error);
    if (error != ERROR_SUCCESS && strict)
        throw platform::ERegistryException(
            platform::registryFailureText("Cannot read " + narrowOf(path), error));
    // Creates the map entry even when the key has no values, so that restore can tell an empty key
    // from a missing one.
    StoreSnapshot::Key& into = tree[path];
    for (const platform::WideRegistryValue& value : values)
        into[value.name] = {value.value.type, value.value.data};
    const std::vector<std::wstring> subkeys = key.WideSubkeyNames(error);
    if (error != ERROR_SUCCESS && strict)
        throw platform::ERegistryException(
            platform::registryFailureText("Cannot read " + narrowOf(path), error));
    for (const std::wstring& sub : subkeys)
        readTree(path + L"\\" + sub, tree, strict);
}

StoreSnapshot::Tree readStore(bool strict)
{
    StoreSnapshot::Tree tree;
    readTree(wideOf(kEntriesKey), tree, strict);
    readTree(wideOf(kRepeatsKey), tree, strict);
    return tree;
}

// The backslash test keeps siblings apart: "Top\10" starts with "Top\1" but is not below it.
bool isBelow(const std::wstring& path, const std::wstring& top)
{
    return path.size() > top.size() && path.compare(0, top.size(), top) == 0 && path[top.size()] == L'\\';
}

} // namespace

StoreSnapshot StoreSnapshot::take()
{
    StoreSnapshot snapshot;
    snapshot.m_keys = readStore(true);
    return snapshot;
}

void StoreSnapshot::restore() const
{
    std::optional<std::string> failure;
    // Keeps the first failure only; later ones do not replace it.
    const auto failed = [&failure](const std::string& what, LONG code) {
        if (!failure)
            failure = platform::registryFailureText(what, code);
    };
    // A key unreadable now is missing from this map, so the second pass treats it as gone and
    // tries to write all its saved values.
    const Tree now = readStore(false);
    // Keys made since: the topmost of each goes with everything below it.
    std::wstring deleted;
    for (const auto& [path, values] : now) {
        if (m_keys.count(path) != 0 || (!deleted.empty() && isBelow(path, deleted)))
            continue;
        // The second call removes the key itself should it remain. Not found counts as success in
        // both, because absence is the goal.
        if (const LONG rc = RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
            rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
            failed("Cannot delete " + narrowOf(path), rc);
        else if (const LONG gone = RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
                 gone != ERROR_SUCCESS && gone != ERROR_FILE_NOT_FOUND)
            failed("Cannot delete " + narrowOf(path), gone);
        // Set after a failure too, so the keys below are not each tried and reported again.
        deleted = path;
    }
    // The keys of before, parents first (a parent's path sorts before its children's): made again where
    // they went, their values put back where they differ.
    for (const auto& [path, values] : m_keys) {
        const auto found = now.find(path);
        const Key none;
        const Key& current = found != now.end() ? found->second : none;
        // The presence test matters for a missing key saved without values: its maps compare
        // equal, yet it must be made again.
        bool same = found != now.end() && current == values;
        if (same)
            continue;
        const platform::RegistryKey key =
            platform::RegistryKey::CreateWide(HKEY_LOCAL_MACHINE, path, KEY_READ | KEY_SET_VALUE);
        if (!key) {
            failed("Cannot open " + narrowOf(path), key.Error());
            continue;
        }
        for (const auto& [name, value] : current)
            if (values.count(name) == 0)
                if (const LONG rc = RegDeleteValueW(key.get(), name.c_str());
                    rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
                    failed("Cannot delete a value of " + narrowOf(path), rc);
        for (const auto& [name, value] : values) {
            const auto there = current.find(name);
            if (there != current.end() && there->second == value)
                continue;
            if (const LONG rc = RegSetValueExW(key.get(), name.c_str(), 0, value.type, value.data.data(),
                                               static_cast<DWORD>(value.data.size()));
                rc != ERROR_SUCCESS)
                failed("Cannot write back a value of " + narrowOf(path), rc);
        }
    }
    if (failure)
        throw platform::ERegistryException(*failure);
}
