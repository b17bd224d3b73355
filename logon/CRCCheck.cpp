#include "logon/CRCCheck.h"

#include "core/Crc32.h"
#include "platform/Handles.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <system_error>
#include <thread>

namespace {

constexpr std::uint32_t kPreset = 0xFFFFFFFFu;

// A file opened to be summed: others may go on reading and writing it.
platform::FileHandle openForSum(const std::string& name)
{
    return platform::FileHandle(CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

// The next step of reading a file of `size` bytes from `offset` into `buffer`, which holds
// TCRCCheck::kChunkSize bytes: the bytes read (0 at the end of the file), or nullopt when the read fails.
std::optional<DWORD> readStep(HANDLE file, std::uint64_t size, std::uint64_t offset, std::uint8_t* buffer)
{
    const DWORD wanted = static_cast<DWORD>(std::min<std::uint64_t>(size - offset, TCRCCheck::kChunkSize));
    DWORD got = 0;
    if (!ReadFile(file, buffer, wanted, &got, nullptr))
        return std::nullopt;
    return got;
}

// `reg` updated with the `got` bytes at `data` that end at offset `end` of the file, less those before
// `skip`.
std::uint32_t sumPastSkip(std::uint32_t reg, const std::uint8_t* data, DWORD got, std::uint64_t end,
                          std::uint64_t skip)
{
    const std::uint64_t begin = end - got;
    if (end <= skip)
        return reg;
    const std::size_t from = static_cast<std::size_t>(std::max(skip, begin) - begin);
    return core::crcUpdate(reg, data + from, got - from);
}

// The register of a file mode, or nullopt when the file cannot be opened or read.
std::optional<std::uint32_t> sumFile(const std::string& name, std::uint64_t skip,
                                     const CRCChunkObserver& onChunk)
{
    const platform::FileHandle file = openForSum(name);
    if (!file)
        return std::nullopt;
    return sumFileRange(file.get(), directoryFileSize(name), skip, kPreset, onChunk);
}

} // namespace

std::uint64_t fileModeSkip(TCRCType mode)
{
    switch (mode) {
    case crcExefile:
        return 150;
    case crcAnyfile:
        return 1;
    case crcString:
        break;
    }
    return 0;
}

std::uint64_t directoryFileSize(const std::string& name)
{
    WIN32_FIND_DATAA entry{};
    platform::FindHandle search(FindFirstFileA(name.c_str(), &entry));
    if (!search)
        return 0;
    return std::uint64_t(entry.nFileSizeHigh) << 32 | entry.nFileSizeLow;
}

std::optional<std::uint32_t> sumFileRange(HANDLE file, std::uint64_t size, std::uint64_t skip,
                                          std::uint32_t reg, const CRCChunkObserver& onChunk)
{
    if (size <= skip)
        return reg;
    // One buffer per thread, kept for the thread's life: under Wine a fresh 1 MiB block for every
    // file costs several times the read itself (every page of it faults in again), and a check runs
    // through many files.
    thread_local const std::unique_ptr<std::uint8_t[]> buffer =
        std::make_unique_for_overwrite<std::uint8_t[]>(TCRCCheck::kChunkSize);

    std::uint64_t offset = 0;
    while (offset < size) {
        const std::optional<DWORD> got = readStep(file, size, offset, buffer.get());
        if (!got)
            return std::nullopt;
        if (*got == 0)
            break;
        offset += *got;
        reg = sumPastSkip(reg, buffer.get(), *got, offset, skip);
        if (onChunk && !onChunk(offset))
            return std::nullopt;
    }
    return reg;
}

namespace {

FileSizeLookup& aheadSizeLookup()
{
    static FileSizeLookup lookUp;
    return lookUp;
}

// How long a read-ahead that is destroyed waits for its threads to end their step before it leaves
// them to end on their own: longer than a step on a path that answers, well within a stop's answer.
constexpr DWORD kThreadEndWaitMs = 50;

} // namespace

void setAheadSizeLookup(FileSizeLookup lookUp)
{
    aheadSizeLookup() = std::move(lookUp);
}

// The reader hands chunks over through a ring of slots. Each file ends with a slot that says how
// (read to its end, or failed); a slot that ends a file may carry its last bytes too. The threads
// share this with the object, so one that is left to end on its own keeps it alive until it ends.
struct FileReadAhead::State {
    static constexpr std::size_t kSlots = 4;
    enum class End : std::uint8_t { no, file, failed };
    struct Slot {
        std::unique_ptr<std::uint8_t[]> data =
            std::make_unique_for_overwrite<std::uint8_t[]>(TCRCCheck::kChunkSize);
        DWORD bytes = 0;
        std::uint64_t offset = 0; // of the file, where this chunk ends
        End end = End::no;
    };

    State(std::vector<std::string> files, std::uint64_t leftOut, bool lookUpSizes)
        : paths(std::move(files)), skip(leftOut), sizesGiven(lookUpSizes)
    {
        if (sizesGiven)
            lookUp = aheadSizeLookup() ? aheadSizeLookup() : FileSizeLookup(directoryFileSize);
    }

    const std::vector<std::string> paths;
    const std::uint64_t skip;
    const bool sizesGiven;
    FileSizeLookup lookUp;
    Slot slots[kSlots];

    // The reader's own: the next file to open, and the one being read.
    std::size_t nextPath = 0;
    platform::FileHandle file;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;

    // Slots handed over and given back since the start; the ring holds filled - used of them.
    // Under a slim lock: under Wine it needs no call to the server.
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
    std::uint64_t filled = 0;
    std::uint64_t used = 0;
    bool stopping = false;
    bool readerRunning = false;
    bool sizerRunning = false;
    std::vector<std::uint64_t> sizes; // looked up so far, with sizesGiven
    std::uint64_t total = 0;
    std::atomic<bool> known{false};
    std::thread reader;
    std::thread sizer;

    // The caller's own.
    std::size_t nextSum = 0;
    bool stopped = false;

    bool moreToRead() const { return file || nextPath < paths.size(); }

    bool stopRequested()
    {
        AcquireSRWLockExclusive(&lock);
        const bool stop = stopping;
        ReleaseSRWLockExclusive(&lock);
        return stop;
    }

    void stop()
    {
        AcquireSRWLockExclusive(&lock);
        stopping = true;
        ReleaseSRWLockExclusive(&lock);
        WakeAllConditionVariable(&changed);
    }

    // Reads the next step into `slot`: opens the next file when none is open, then reads a chunk.
    void fill(Slot& slot)
    {
        slot.bytes = 0;
        slot.end = End::no;
        if (!file) {
            const std::string& path = paths[nextPath++];
            file = openForSum(path);
            if (!file) {
                slot.end = End::failed;
                return;
            }
            size = sizesGiven ? givenSize(nextPath - 1) : directoryFileSize(path);
            offset = 0;
            if (size <= skip) {
                file.reset();
                slot.end = End::file;
                return;
            }
        }
        const std::optional<DWORD> got = readStep(file.get(), size, offset, slot.data.get());
        if (!got) {
            file.reset();
            slot.end = End::failed;
            return;
        }
        offset += *got;
        slot.bytes = *got;
        slot.offset = offset;
        if (*got == 0 || offset >= size) {
            file.reset();
            slot.end = End::file;
        }
    }

    // The size looked up for file `index`, once it is; 0 when the reading stops first.
    std::uint64_t givenSize(std::size_t index)
    {
        AcquireSRWLockExclusive(&lock);
        while (!stopping && sizes.size() <= index)
            SleepConditionVariableSRW(&changed, &lock, INFINITE, 0);
        const std::uint64_t given = index < sizes.size() ? sizes[index] : 0;
        ReleaseSRWLockExclusive(&lock);
        return given;
    }

    void lookUpSizes()
    {
        if (paths.empty())
            known.store(true, std::memory_order_release);
        for (const std::string& path : paths) {
            if (stopRequested())
                return;
            const std::uint64_t found = lookUp(path);
            AcquireSRWLockExclusive(&lock);
            sizes.push_back(found);
            total += found;
            if (sizes.size() == paths.size())
                known.store(true, std::memory_order_release);
            ReleaseSRWLockExclusive(&lock);
            WakeAllConditionVariable(&changed);
        }
    }

    void handOver()
    {
        AcquireSRWLockExclusive(&lock);
        ++filled;
        ReleaseSRWLockExclusive(&lock);
        WakeAllConditionVariable(&changed);
    }

    void read()
    {
        while (moreToRead()) {
            AcquireSRWLockExclusive(&lock);
            while (!stopping && filled - used >= kSlots)
                SleepConditionVariableSRW(&changed, &lock, INFINITE, 0);
            const bool stop = stopping;
            ReleaseSRWLockExclusive(&lock);
            if (stop)
                return;
            fill(slots[filled % kSlots]);
            handOver();
        }
    }

    // The next filled slot; nullptr when there is none left to read, or once the reading is stopped.
    Slot* take()
    {
        AcquireSRWLockExclusive(&lock);
        while (!stopping && filled == used) {
            if (!reader.joinable()) {
                ReleaseSRWLockExclusive(&lock);
                if (!moreToRead())
                    return nullptr;
                fill(slots[filled % kSlots]);
                handOver();
                AcquireSRWLockExclusive(&lock);
                continue;
            }
            SleepConditionVariableSRW(&changed, &lock, INFINITE, 0);
        }
        const bool stop = stopping;
        ReleaseSRWLockExclusive(&lock);
        return stop ? nullptr : &slots[used % kSlots];
    }

    void giveBack()
    {
        AcquireSRWLockExclusive(&lock);
        ++used;
        ReleaseSRWLockExclusive(&lock);
        WakeAllConditionVariable(&changed);
    }

    // Runs `work` on a thread of its own that shares this state, `running` set while it runs; false when
    // no thread can be started.
    static bool startThread(const std::shared_ptr<State>& state, std::thread& thread, bool State::*running,
                            void (State::*work)())
    {
        state.get()->*running = true;
        try {
            thread = std::thread([state, running, work] {
                (state.get()->*work)();
                AcquireSRWLockExclusive(&state->lock);
                state.get()->*running = false;
                ReleaseSRWLockExclusive(&state->lock);
                WakeAllConditionVariable(&state->changed);
            });
            return true;
        } catch (const std::system_error&) {
            state.get()->*running = false;
            return false;
        }
    }

    // After stop(): joins each thread once it has ended its step, and leaves one that is still inside a
    // call after kThreadEndWaitMs to end on its own.
    void endThreads()
    {
        const ULONGLONG deadline = GetTickCount64() + kThreadEndWaitMs;
        AcquireSRWLockExclusive(&lock);
        for (ULONGLONG now = GetTickCount64(); (readerRunning || sizerRunning) && now < deadline;
             now = GetTickCount64())
            SleepConditionVariableSRW(&changed, &lock, static_cast<DWORD>(deadline - now), 0);
        const bool readerEnded = !readerRunning;
        const bool sizerEnded = !sizerRunning;
        ReleaseSRWLockExclusive(&lock);
        for (auto [thread, ended] : {std::pair{&reader, readerEnded}, std::pair{&sizer, sizerEnded}}) {
            if (!thread->joinable())
                continue;
            if (ended)
                thread->join();
            else
                thread->detach();
        }
    }
};

FileReadAhead::FileReadAhead(std::vector<std::string> paths, std::uint64_t skip, bool lookUpSizes,
                             std::stop_token stop)
    : m_state(std::make_shared<State>(std::move(paths), skip, lookUpSizes))
{
    State& state = *m_state;
    if (lookUpSizes && (state.paths.empty() ||
                        !State::startThread(m_state, state.sizer, &State::sizerRunning, &State::lookUpSizes)))
        state.lookUpSizes();
    // Where the reader cannot start, the caller's thread reads each chunk as it takes it.
    if (!state.paths.empty())
        State::startThread(m_state, state.reader, &State::readerRunning, &State::read);
    if (stop.stop_possible())
        m_onStop.emplace(std::move(stop), [s = m_state.get()] { s->stop(); });
}

FileReadAhead::~FileReadAhead()
{
    m_onStop.reset();
    m_state->stop();
    m_state->endThreads();
}

bool FileReadAhead::sizesKnown() const
{
    return m_state->known.load(std::memory_order_acquire);
}

bool FileReadAhead::waitForSizes()
{
    State& state = *m_state;
    AcquireSRWLockExclusive(&state.lock);
    while (!state.stopping && !state.known.load(std::memory_order_acquire))
        SleepConditionVariableSRW(&state.changed, &state.lock, INFINITE, 0);
    ReleaseSRWLockExclusive(&state.lock);
    return sizesKnown();
}

std::uint64_t FileReadAhead::sizeOf(std::size_t file) const
{
    return m_state->sizes[file];
}

std::uint64_t FileReadAhead::totalSize() const
{
    return m_state->total;
}

std::optional<std::uint32_t> FileReadAhead::sumNext(std::uint32_t reg, const CRCChunkObserver& onChunk)
{
    State& state = *m_state;
    if (state.stopped || state.nextSum >= state.paths.size())
        return std::nullopt;
    ++state.nextSum;
    for (;;) {
        State::Slot* slot = state.take();
        if (!slot)
            return std::nullopt;
        const DWORD bytes = slot->bytes;
        const std::uint64_t offset = slot->offset;
        const State::End end = slot->end;
        if (bytes > 0)
            reg = sumPastSkip(reg, slot->data.get(), bytes, offset, state.skip);
        state.giveBack();
        if (bytes > 0 && onChunk && !onChunk(offset)) {
            state.stopped = true;
            return std::nullopt;
        }
        if (end == State::End::failed)
            return std::nullopt;
        if (end == State::End::file)
            return reg;
    }
}

void TCRCCheck::CalculateCRC()
{
    CalculateCRC(CRCChunkObserver());
}

bool TCRCCheck::CalculateCRC(const CRCChunkObserver& onChunk)
{
    return calculate([&](std::uint64_t skip) { return sumFile(Filename, skip, onChunk); });
}

bool TCRCCheck::CalculateCRC(FileReadAhead& files, const CRCChunkObserver& onChunk)
{
    return calculate([&](std::uint64_t) { return files.sumNext(kPreset, onChunk); });
}

bool TCRCCheck::calculate(const std::function<std::optional<std::uint32_t>(std::uint64_t skip)>& sumOfFile)
{
    FileCRC = 0;
    std::optional<std::uint32_t> reg;
    switch (CRCType) {
    case crcString:
        reg = core::crcUpdate(kPreset, Filename.data(), Filename.size());
        break;
    case crcAnyfile:
    case crcExefile:
        reg = sumOfFile(fileModeSkip(CRCType));
        break;
    }
    if (reg)
        FileCRC = static_cast<std::int32_t>(*reg ^ static_cast<std::uint32_t>(Identifier));
    return reg.has_value();
}

void TCRCCheck::Clear()
{
    Filename.clear();
    FileCRC = 0;
    CRCType = crcAnyfile;
}

std::uint32_t TCRCCheck::UpdateCRC(std::uint8_t value, std::uint32_t reg)
{
    return core::UpdateCRC(value, reg);
}
