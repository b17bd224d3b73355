#include "runner/CrcListCheck.h"

#include "core/CrcList.h"
#include "core/Path.h"
#include "platform/FileIO.h"
#include "platform/Files.h"
#include "runner/ActivityLog.h"

std::string crcListPath(const std::string& configProgram)
{
    return core::folderOf(configProgram) + "CrcList.Dat";
}

std::string loadCrcListText(const std::string& path)
{
    return platform::readAll(path, 0).value_or(std::string());
}

std::optional<std::vector<std::string>> CheckCRCList(TRegistryEnhanced& Reg, TCRCCheck& VondrelCRC)
{
    Reg.RootKey = hkLocalMachine;
    Reg.Key = "Software\\Vondrel\\Qornex";
    core::Variant exe;
    Reg.ReadValue("exe", exe);
    if (!exe.isString())
        return std::nullopt;

    const std::string listPath = crcListPath(exe.asString());
    if (!platform::fileExists(listPath))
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
