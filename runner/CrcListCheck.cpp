/*
 * Compares the files named in a checksum list with their stored checksum texts and tells which
 * differ. CheckCRCList finds the list through the registry, checkCrcList loads and splits its
 * text, and checkCrcEntries sums the files in list order. The caller's TCRCCheck is reused from
 * file to file, so its earlier field values are lost. An observer, where given, hears of the
 * progress and can stop the check. writeCrcList goes the other way, from entries to a list file.
 */
#include "runner/CrcListCheck.h"

#include "core/CrcList.h"
#include "core/Path.h"
#include "platform/FileIO.h"
#include "platform/Files.h"
#include "runner/ActivityLog.h"
#include "runner/Settings.h"

#include <algorithm>

std::string crcListPath(const std::string& configProgram)
{
    return core::folderOf(configProgram) + "CrcList.Dat";
}

// The open shares nothing, so a list that another program holds open gives nullopt, which
// checkCrcList reports as unreadable, not as missing.
std::optional<std::string> loadCrcListText(const std::string& path)
{
    return platform::readAll(path, 0);
}

namespace {

// `crc` set up to sum `path` as the check sums a listed file.
void prepareListedSum(TCRCCheck& crc, const std::string& path)
{
    // Clear comes first because it empties Filename. It keeps Identifier, which therefore needs
    // its own reset: a leftover value would be XORed into the sum and make unchanged files look
    // changed.
    crc.Clear();
    crc.Filename = path;
    crc.Identifier = 0;
    crc.CRCType = crcAnyfile;
}

} // namespace

bool sumListedFile(TCRCCheck& crc, const std::string& path, const CRCChunkObserver& onChunk)
{
    prepareListedSum(crc, path);
    return crc.CalculateCRC(onChunk);
}

CrcListCheck checkCrcList(const std::string& listPath, TCRCCheck& crc, const CrcCheckObserver& observer)
{
    CrcListCheck check;
    if (!platform::fileExists(listPath))
        return check;
    const std::optional<std::string> text = loadCrcListText(listPath);
    if (!text) {
        check.list = CrcListState::unreadable;
        return check;
    }
    std::vector<core::CrcListEntry> entries;
    for (const std::string& line : core::splitTextLines(*text))
        entries.push_back(core::splitCrcEntry(line));
    return checkCrcEntries(std::move(entries), crc, observer);
}

CrcListCheck checkCrcEntries(std::vector<core::CrcListEntry> entries, TCRCCheck& crc,
                             const CrcCheckObserver& observer)
{
    CrcListCheck check;
    check.list = CrcListState::read;

    // The files are read ahead of their sums on another thread, from the start, while the sizes are
    // taken.
    std::vector<std::string> paths;
    // The paths are copied, not moved, because the loop below still needs them in the entries.
    paths.reserve(entries.size());
    for (const core::CrcListEntry& entry : entries)
        paths.push_back(entry.path);
    // The skip belongs to crcAnyfile, the mode prepareListedSum sets, and the flag is true just
    // when the loop below hands over sizes.
    FileReadAhead files(std::move(paths), fileModeSkip(crcAnyfile), static_cast<bool>(observer));

    // The sizes are taken only for an observer: Velmar's own check has no use for them. The reader then
    // takes each file's size from here instead of looking it up again after the open.
    CrcCheckProgress progress;
    progress.filesTotal = entries.size();
    // Without an observer this stays empty and the loop below does nothing, so sizes[i] may be
    // used only where an observer exists.
    std::vector<std::uint64_t> sizes(observer ? entries.size() : 0);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        sizes[i] = directoryFileSize(entries[i].path);
        files.giveSize(sizes[i]);
        progress.bytesTotal += sizes[i];
    }

    for (std::size_t i = 0; i < entries.size(); ++i) {
        core::CrcListEntry& entry = entries[i];
        const std::uint64_t before = progress.bytesDone;
        // CalculateCRC returns false both for a failed read and for a stop; this flag tells the
        // two apart.
        bool stop = false;
        const CRCChunkObserver onChunk = [&](std::uint64_t bytesRead) {
            // The cap keeps bytesDone within bytesTotal when a file has grown since its size was
            // taken: with 100 bytes before it and a size of 50, a report of 80 gives 150, not 180.
            progress.bytesDone = before + std::min(bytesRead, sizes[i]);
            stop = !observer(progress);
            return !stop;
        };
        prepareListedSum(crc, entry.path);
        const bool summed = crc.CalculateCRC(files, observer ? onChunk : CRCChunkObserver());
        // Leaves before a result is made, or the interrupted file would be listed as unreadable.
        if (stop) {
            check.stopped = true;
            return check;
        }
        CrcEntryCheck result;
        result.computedText = core::formatCrcText(static_cast<std::uint32_t>(crc.FileCRC));
        // A failed sum is ruled out first, so that its text cannot pass for a match.
        result.status = !summed                                   ? CrcFileStatus::unreadable
                        : result.computedText == entry.storedText ? CrcFileStatus::unchanged
                                                                  : CrcFileStatus::changed;
        // The strings are moved only now, as the comparison above still needed storedText.
        result.path = std::move(entry.path);
        result.storedText = std::move(entry.storedText);
        check.entries.push_back(std::move(result));

        if (observer) {
            ++progress.filesDone;
            // Counts the full size even if the file was unreadable or had shrunk, so that the
            // total is still reached at the end.
            progress.bytesDone = before + sizes[i];
            if (!observer(progress)) {
                check.stopped = true;
                return check;
            }
        }
    }
    return check;
}

bool writeCrcList(const std::string& listPath, std::span<const core::CrcListEntry> entries)
{
    std::string text;
    for (const core::CrcListEntry& entry : entries)
        text += core::formatCrcListEntry(entry.path, entry.storedText);
    return platform::writeAll(listPath, text);
}

std::optional<std::string> registeredCrcListPath(TRegistryEnhanced& Reg)
{
    Reg.RootKey = hkLocalMachine;
    Reg.Key = kQornexKey;
    core::Variant exe;
    Reg.ReadValue(valueName::kExe, exe);
    if (!exe.isString())
        return std::nullopt;
    return crcListPath(exe.asString());
}

std::optional<std::vector<std::string>> CheckCRCList(TRegistryEnhanced& Reg, TCRCCheck& VondrelCRC)
{
    const std::optional<std::string> listPath = registeredCrcListPath(Reg);
    if (!listPath)
        return std::nullopt;

    const CrcListCheck check = checkCrcList(*listPath, VondrelCRC);
    if (check.list == CrcListState::missing)
        return std::nullopt;

    // An unreadable list has no entries and so gives an empty vector, not nullopt.
    std::vector<std::string> changed;
    for (const CrcEntryCheck& entry : check.entries) {
        if (entry.reported()) {
            changed.push_back(entry.path);
            WriteActivityLog(DateTimeText() + " : " + entry.path + " crc has changed!");
        }
    }
    return changed;
}
