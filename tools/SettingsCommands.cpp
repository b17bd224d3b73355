#include "tools/SettingsCommands.h"

#include "platform/FileText.h"
#include "platform/Handles.h"
#include "tools/ToolErrors.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace qxtool {

namespace {

bool lessNoCase(const std::string& a, const std::string& b)
{
    return _stricmp(a.c_str(), b.c_str()) < 0;
}

[[noreturn]] void registryFailure(const std::string& what, LONG code)
{
    throw Failure(what + ": " + platform::systemErrorText(static_cast<DWORD>(code)));
}

void readKey(HKEY root, const std::string& rootName, const std::string& path, core::RegFile& out)
{
    platform::RegKey key;
    LONG rc = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, key.put());
    if (rc != ERROR_SUCCESS)
        registryFailure("cannot open " + rootName + "\\" + path, rc);
    DWORD subkeys = 0, maxSubkey = 0, values = 0, maxName = 0, maxData = 0;
    rc = RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &subkeys, &maxSubkey, nullptr, &values,
                          &maxName, &maxData, nullptr, nullptr);
    if (rc != ERROR_SUCCESS)
        registryFailure("cannot read " + rootName + "\\" + path, rc);

    core::RegFileKey entry{rootName + "\\" + path, false, {}};
    std::vector<char> name(maxName + 2);
    std::vector<unsigned char> data(maxData + 1);
    for (DWORD i = 0; i < values; ++i) {
        DWORD nameSize = static_cast<DWORD>(name.size());
        DWORD dataSize = static_cast<DWORD>(data.size());
        DWORD type = 0;
        rc = RegEnumValueA(key.get(), i, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS)
            registryFailure("cannot read a value of " + entry.path, rc);
        entry.values.push_back({std::string(name.data(), nameSize), false, type,
                                std::vector<unsigned char>(data.begin(), data.begin() + dataSize)});
    }
    std::sort(entry.values.begin(), entry.values.end(),
              [](const auto& a, const auto& b) { return lessNoCase(a.name, b.name); });
    out.keys.push_back(std::move(entry));

    std::vector<std::string> children;
    std::vector<char> child(maxSubkey + 2);
    for (DWORD i = 0; i < subkeys; ++i) {
        DWORD size = static_cast<DWORD>(child.size());
        rc = RegEnumKeyExA(key.get(), i, child.data(), &size, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS)
            registryFailure("cannot list the keys of " + rootName + "\\" + path, rc);
        children.emplace_back(child.data(), size);
    }
    std::sort(children.begin(), children.end(), lessNoCase);
    for (const std::string& c : children)
        readKey(root, rootName, path + "\\" + c, out);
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

std::string treeKeyPath(const std::string& relative)
{
    return relative.empty() ? std::string(kTreePath) : std::string(kTreePath) + "\\" + relative;
}

// Deletes a key with everything below it; a missing key is no error.
void deleteTree(const std::string& path)
{
    LONG rc = RegDeleteTreeA(HKEY_LOCAL_MACHINE, path.c_str());
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
        registryFailure(std::string("cannot delete ") + kTreeRootName + "\\" + path, rc);
}

struct Counts {
    int keys = 0;
    int values = 0;
};

// Carries out the file's keys in order; `relative` holds each key's path below the tree.
Counts apply(const core::RegFile& file, const std::vector<std::string>& relative)
{
    Counts counts;
    for (std::size_t k = 0; k < file.keys.size(); ++k) {
        const core::RegFileKey& key = file.keys[k];
        const std::string path = treeKeyPath(relative[k]);
        if (key.remove) {
            deleteTree(path);
            continue;
        }
        platform::RegKey handle;
        LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, handle.put(), nullptr);
        if (rc != ERROR_SUCCESS)
            registryFailure("cannot create " + key.path, rc);
        ++counts.keys;
        for (const core::RegFileValue& v : key.values) {
            if (v.remove) {
                rc = RegDeleteValueA(handle.get(), v.name.c_str());
                if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
                    registryFailure("cannot delete \"" + v.name + "\" of " + key.path, rc);
                continue;
            }
            rc = RegSetValueExA(handle.get(), v.name.c_str(), 0, v.type, v.bytes.data(),
                                static_cast<DWORD>(v.bytes.size()));
            if (rc != ERROR_SUCCESS)
                registryFailure("cannot set \"" + v.name + "\" of " + key.path, rc);
            ++counts.values;
        }
    }
    return counts;
}

} // namespace

std::optional<core::RegFile> readTree(HKEY root, const std::string& rootName, const std::string& path)
{
    platform::RegKey probe;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, probe.put()) == ERROR_FILE_NOT_FOUND)
        return std::nullopt;
    core::RegFile file;
    readKey(root, rootName, path, file);
    return file;
}

void settingsExport(const std::string& file)
{
    const auto tree = readTree(HKEY_LOCAL_MACHINE, kTreeRootName, kTreePath);
    if (!tree)
        throw Failure(std::string("there are no settings to export: ") + kTreeRootName + "\\" + kTreePath +
                      " does not exist");
    std::string error;
    if (!platform::replaceFileContents(file, core::formatRegFile(*tree), error))
        throw Failure(error);
    std::size_t values = 0;
    for (const auto& key : tree->keys)
        values += key.values.size();
    std::printf("exported %zu key(s) and %zu value(s) to %s\n", tree->keys.size(), values, file.c_str());
}

void settingsImport(const std::string& file, bool merge)
{
    std::string error;
    const auto text = platform::readWholeFile(file, error);
    if (!text)
        throw Failure("cannot read " + file + ": " + error);
    core::RegFile content;
    try {
        content = core::parseRegFile(*text);
    } catch (const core::RegFileError& e) {
        throw Failure(file + ": " + e.what() + "; nothing was imported");
    }
    std::vector<std::string> relative;
    bool anyKey = false;
    for (const auto& key : content.keys) {
        auto r = relativeToTree(key.path);
        if (!r)
            throw Failure(file + ": the key [" + key.path + "] lies outside " + kTreeRootName + "\\" +
                          kTreePath + "; nothing was imported");
        relative.push_back(*r);
        anyKey = anyKey || !key.remove;
    }
    if (!anyKey && !merge)
        throw Failure(file + " holds no key to import; the settings were left as they are");

    const auto before = readTree(HKEY_LOCAL_MACHINE, kTreeRootName, kTreePath);
    Counts counts;
    try {
        if (!merge)
            deleteTree(kTreePath);
        counts = apply(content, relative);
    } catch (const Failure& e) {
        // Put the tree back as it was read before the import began.
        try {
            deleteTree(kTreePath);
            if (before) {
                std::vector<std::string> original;
                for (const auto& key : before->keys)
                    original.push_back(*relativeToTree(key.path));
                apply(*before, original);
            }
        } catch (const Failure& again) {
            throw Failure(std::string(e.what()) + "; putting the settings back failed too: " + again.what());
        }
        throw Failure(std::string(e.what()) + "; the settings were put back as they were");
    }
    std::printf("imported %d key(s) and %d value(s) from %s (%s)\n", counts.keys, counts.values, file.c_str(),
                merge ? "merged into the settings" : "the settings were replaced");
}

} // namespace qxtool
