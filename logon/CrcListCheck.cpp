#include "logon/CrcListCheck.h"

#include "core/CrcList.h"
#include "core/Path.h"
#include "logon/ActivityLog.h"
#include "logon/Settings.h"
#include "platform/FileIO.h"
#include "platform/Files.h"

#include <algorithm>
#include <optional>

std::string crcListPath(const std::string& configProgram)
{
    return core::folderOf(configProgram) + core::kCrcListName;
}

std::optional<std::string> loadCrcListText(const std::string& path)
{
    return platform::readAll(path, 0);
}

namespace {

// `crc` set up to sum `path` as the check sums a listed file.
void prepareListedSum(TCRCCheck& crc, const std::string& path)
{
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

namespace {

// Tells the observer of the check's progress in bytes. Until every size is known, the points at which it
// would be told (after a chunk, after a file) wait in order, and the sums go on; they are told as soon as
// the totals are known. A stop at a waiting point keeps only the entries finished before that point; a
// stop requested through the check's stop token while the last point waits keeps every entry.
class ProgressReports {
public:
    ProgressReports(const CrcCheckObserver& observer, FileReadAhead& sizes, std::size_t files)
        : m_observer(observer), m_sizes(sizes)
    {
        m_progress.filesTotal = files;
    }

    // A point inside file `file` after `bytesRead` of its bytes, or after the whole file (`fileDone`);
    // `entries` finished so far. False when the observer asked to stop; `keep` then says how many
    // entries were finished at the point where it asked.
    bool at(std::size_t file, std::uint64_t bytesRead, bool fileDone, std::size_t entries, bool waitForSizes,
            std::size_t& keep)
    {
        m_waiting.push_back({file, bytesRead, fileDone, entries});
        if (!m_sizes.sizesKnown()) {
            if (!waitForSizes)
                return true;
            if (!m_sizes.waitForSizes()) {
                keep = entries;
                return false;
            }
        }
        m_progress.bytesTotal = m_sizes.totalSize();
        for (const Point& point : m_waiting) {
            for (; m_counted < point.file; ++m_counted)
                m_before += m_sizes.sizeOf(m_counted);
            const std::uint64_t size = m_sizes.sizeOf(point.file);
            m_progress.bytesDone = m_before + (point.fileDone ? size : std::min(point.bytesRead, size));
            m_progress.filesDone = point.fileDone ? point.file + 1 : point.file;
            if (!m_observer(m_progress)) {
                keep = point.entries;
                return false;
            }
        }
        m_waiting.clear();
        return true;
    }

private:
    struct Point {
        std::size_t file;
        std::uint64_t bytesRead;
        bool fileDone;
        std::size_t entries;
    };

    const CrcCheckObserver& m_observer;
    FileReadAhead& m_sizes;
    CrcCheckProgress m_progress;
    std::vector<Point> m_waiting;
    std::size_t m_counted = 0; // files whose sizes are in m_before
    std::uint64_t m_before = 0;
};

} // namespace

CrcListCheck checkCrcEntries(std::vector<core::CrcListEntry> entries, TCRCCheck& crc,
                             const CrcCheckObserver& observer, std::stop_token stop)
{
    CrcListCheck check;
    check.list = CrcListState::read;

    // The files are read ahead of their sums on another thread. Velmar's own check has no observer and
    // no use for the sizes; with an observer they are looked up for the totals, and the reader takes each
    // file's size from there instead of looking it up again after the open.
    std::vector<std::string> paths;
    paths.reserve(entries.size());
    for (const core::CrcListEntry& entry : entries)
        paths.push_back(entry.path);
    FileReadAhead files(std::move(paths), fileModeSkip(crcAnyfile), static_cast<bool>(observer), stop);
    std::optional<ProgressReports> reports;
    if (observer)
        reports.emplace(observer, files, entries.size());
    auto stopAt = [&](std::size_t keep) {
        check.entries.resize(keep);
        check.stopped = true;
        return check;
    };

    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (stop.stop_requested())
            return stopAt(check.entries.size());
        core::CrcListEntry& entry = entries[i];
        std::optional<std::size_t> stoppedAt;
        const CRCChunkObserver onChunk = [&](std::uint64_t bytesRead) {
            std::size_t keep = 0;
            if (reports->at(i, bytesRead, false, check.entries.size(), false, keep))
                return true;
            stoppedAt = keep;
            return false;
        };
        prepareListedSum(crc, entry.path);
        const bool summed = crc.CalculateCRC(files, observer ? onChunk : CRCChunkObserver());
        if (stoppedAt)
            return stopAt(*stoppedAt);
        // A sum that a stop cut short is no verdict on the file.
        if (stop.stop_requested())
            return stopAt(check.entries.size());
        CrcEntryCheck result;
        result.computedText = core::formatCrcText(static_cast<std::uint32_t>(crc.FileCRC));
        result.status = !summed                                   ? CrcFileStatus::unreadable
                        : result.computedText == entry.storedText ? CrcFileStatus::unchanged
                                                                  : CrcFileStatus::changed;
        result.path = std::move(entry.path);
        result.storedText = std::move(entry.storedText);
        check.entries.push_back(std::move(result));

        std::size_t keep = 0;
        // The last file's point waits for the sizes (or a stop): every point is told before the check ends.
        if (observer && !reports->at(i, 0, true, check.entries.size(), i + 1 == entries.size(), keep))
            return stopAt(keep);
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

    std::vector<std::string> changed;
    for (const CrcEntryCheck& entry : check.entries) {
        if (entry.reported()) {
            changed.push_back(entry.path);
            WriteActivityLog(DateTimeText() + " : " + entry.path + " crc has changed!");
        }
    }
    return changed;
}
