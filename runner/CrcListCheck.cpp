#include "runner/CrcListCheck.h"

#include "core/CrcList.h"
#include "platform/Handles.h"
#include "runner/ActivityLog.h"

std::string crcListPath(const std::string& configProgram)
{
    std::string::size_type cut = configProgram.find_last_of("\\:");
    std::string folder = cut == std::string::npos ? std::string() : configProgram.substr(0, cut + 1);
    return folder + "CrcList.Dat";
}

std::string loadCrcListText(const std::string& path)
{
    platform::FileHandle file(
        CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return {};
    std::string text;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    return text;
}

namespace {

bool isExistingFile(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

std::optional<std::vector<std::string>> CheckCRCList(TRegistryEnhanced& Reg, TCRCCheck& VondrelCRC)
{
    Reg.RootKey = hkLocalMachine;
    Reg.Key = "Software\\Vondrel\\Qornex";
    core::Variant exe;
    Reg.ReadValue("exe", exe);
    if (!exe.isString())
        return std::nullopt;

    const std::string listPath = crcListPath(exe.asString());
    if (!isExistingFile(listPath))
        return std::nullopt;

    std::vector<std::string> changed;
    for (const std::string& line : core::splitTextLines(loadCrcListText(listPath))) {
        core::CrcListEntry entry = core::splitCrcEntry(line);
        VondrelCRC.Clear();
        VondrelCRC.Filename = entry.path;
        VondrelCRC.Identifier = 0;
        VondrelCRC.CRCType = crcAnyfile;
        VondrelCRC.CalculateCRC();
        if (core::formatCrcText(static_cast<std::uint32_t>(VondrelCRC.FileCRC)) != entry.storedText) {
            changed.push_back(entry.path);
            WriteActivityLog(DateTimeText() + " : " + entry.path + " crc has changed!");
        }
    }
    return changed;
}
