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

namespace {

// What a read-ahead's threads and its caller share to wait for one another: one slim lock (under Wine it
// needs no call to the server), one condition every change is announced on, and the stop.
// Invariant: a field that a part below marks "under the lock" is read and written only with `lock`
// held, and each change to one is announced (change()), so that a wait, always a loop over its own
// condition, sees it. Once `stopping` is set it stays set, and it ends every wait.
struct AheadSync {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
    bool stopping = false; // under the lock

    // Holds the lock until `ready()` or a stop; false on a stop.
    template <typename Ready> bool waitFor(Ready ready)
    {
        AcquireSRWLockExclusive(&lock);
        while (!stopping && !ready())
            SleepConditionVariableSRW(&changed, &lock, INFINITE, 0);
        const bool stop = stopping;
        ReleaseSRWLockExclusive(&lock);
        return !stop;
    }

    // Makes `edit` under the lock and announces it.
    template <typename Edit> void change(Edit edit)
    {
        AcquireSRWLockExclusive(&lock);
        edit();
        ReleaseSRWLockExclusive(&lock);
        WakeAllConditionVariable(&changed);
    }

    bool stopRequested()
    {
        AcquireSRWLockExclusive(&lock);
        const bool stop = stopping;
        ReleaseSRWLockExclusive(&lock);
        return stop;
    }

    void stop()
    {
        change([this] { stopping = true; });
    }
};

// The chunks on their way from the reader to the caller. Each file ends with a slot that says how (read
// to its end, or failed); a slot that ends a file may carry its last bytes too.
// Invariant (the counts under the lock): used <= filled <= used + kSlots. The slots from `used` to
// `filled` (modulo kSlots) are filled and belong to the caller; the others belong to the reader. A slot
// thus has one owner at a time, who reads or writes its bytes without the lock.
struct ChunkRing {
    static constexpr std::size_t kSlots = 4;
    enum class End : std::uint8_t { no, file, failed };
    struct Slot {
        std::unique_ptr<std::uint8_t[]> data =
            std::make_unique_for_overwrite<std::uint8_t[]>(TCRCCheck::kChunkSize);
        DWORD bytes = 0;
        std::uint64_t offset = 0; // of the file, where this chunk ends
        End end = End::no;
    };

    Slot slots[kSlots];
    std::uint64_t filled = 0; // slots handed over since the start
    std::uint64_t used = 0;   // slots given back since the start

    // The reader's next slot, once the caller has given it back; nullptr after a stop.
    Slot* waitForFree(AheadSync& sync)
    {
        return sync.waitFor([this] { return filled - used < kSlots; }) ? &slots[filled % kSlots] : nullptr;
    }
    void handOver(AheadSync& sync)
    {
        sync.change([this] { ++filled; });
    }

    // The caller's next filled slot; nullptr after a stop, or when `fillHere` (where no reader runs: the
    // caller's thread fills the next slot itself) says nothing is left to read.
    template <typename FillHere> Slot* take(AheadSync& sync, bool readerRuns, FillHere fillHere)
    {
        if (!readerRuns) {
            AcquireSRWLockExclusive(&sync.lock);
            const bool waiting = !sync.stopping && filled == used;
            ReleaseSRWLockExclusive(&sync.lock);
            if (waiting) {
                if (!fillHere(slots[filled % kSlots]))
                    return nullptr;
                handOver(sync);
            }
        }
        return sync.waitFor([this] { return filled != used; }) ? &slots[used % kSlots] : nullptr;
    }
    void giveBack(AheadSync& sync)
    {
        sync.change([this] { ++used; });
    }
};

// The sizes of the files looked up in their directory entries, for the caller's totals and in place of
// the reader's own look.
// Invariant (under the lock): sizes[i] is the size of the i-th file, looked up in list order; total is
// their sum; `known` is set once every size is there, and nothing changes after that, so that a caller
// who has seen `known` reads sizes and total without the lock.
struct SizeTable {
    explicit SizeTable(bool wanted)
    {
        if (wanted)
            lookUp = aheadSizeLookup() ? aheadSizeLookup() : FileSizeLookup(directoryFileSize);
    }

    void lookUpAll(const std::vector<std::string>& paths, AheadSync& sync)
    {
        if (paths.empty())
            known.store(true, std::memory_order_release);
        for (const std::string& path : paths) {
            if (sync.stopRequested())
                return;
            const std::uint64_t found = lookUp(path);
            sync.change([&] {
                sizes.push_back(found);
                total += found;
                if (sizes.size() == paths.size())
                    known.store(true, std::memory_order_release);
            });
        }
    }

    // Sizes the caller already knows, one for each path, in place of looking them up.
    void give(std::vector<std::uint64_t> given)
    {
        sizes = std::move(given);
        for (const std::uint64_t size : sizes)
            total += size;
        known.store(true, std::memory_order_release);
    }

    // The size of file `index`, once it is looked up; 0 when the reading stops first.
    std::uint64_t waitFor(std::size_t index, AheadSync& sync)
    {
        sync.waitFor([&] { return sizes.size() > index; });
        AcquireSRWLockExclusive(&sync.lock);
        const std::uint64_t given = index < sizes.size() ? sizes[index] : 0;
        ReleaseSRWLockExclusive(&sync.lock);
        return given;
    }

    FileSizeLookup lookUp; // empty unless the sizes are wanted
    std::vector<std::uint64_t> sizes;
    std::uint64_t total = 0;
    std::atomic<bool> known{false};
};

// The opening and reading of the files, one after another, a chunk at a time, exactly as sumFile reads
// one: used by one thread at a time (the reader's, or the caller's where no reader runs).
// Invariant: `file` is open from the open of paths[nextPath - 1] until the chunk that ends it; while it
// is, offset <= size and `offset` bytes of it are read.
struct FileSource {
    FileSource(std::vector<std::string> files, std::uint64_t leftOut) : paths(std::move(files)), skip(leftOut)
    {}

    bool moreToRead() const { return file || nextPath < paths.size(); }

    // Reads the next step into `slot`: opens the next file when none is open (its size from `sizeOf`,
    // given the file's index), then reads a chunk.
    template <typename SizeOf> void fill(ChunkRing::Slot& slot, SizeOf sizeOf)
    {
        slot.bytes = 0;
        slot.end = ChunkRing::End::no;
        if (!file && !open(slot, sizeOf))
            return;
        const std::optional<DWORD> got = readStep(file.get(), size, offset, slot.data.get());
        if (!got) {
            file.reset();
            slot.end = ChunkRing::End::failed;
            return;
        }
        offset += *got;
        slot.bytes = *got;
        slot.offset = offset;
        if (*got == 0 || offset >= size) {
            file.reset();
            slot.end = ChunkRing::End::file;
        }
    }

    const std::vector<std::string> paths;
    const std::uint64_t skip;

private:
    // Opens the next file; false, with the slot ending that file, when it cannot be opened or holds
    // nothing past `skip`.
    template <typename SizeOf> bool open(ChunkRing::Slot& slot, SizeOf sizeOf)
    {
        const std::size_t index = nextPath++;
        file = openForSum(paths[index]);
        if (!file) {
            slot.end = ChunkRing::End::failed;
            return false;
        }
        size = sizeOf(index);
        offset = 0;
        if (size <= skip) {
            file.reset();
            slot.end = ChunkRing::End::file;
            return false;
        }
        return true;
    }

    std::size_t nextPath = 0;
    platform::FileHandle file;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
};

// A thread of a read-ahead, and whether it is still inside its work (under the lock).
struct AheadThread {
    std::thread thread;
    bool running = false;
};

} // namespace

// The parts of a read-ahead, which its threads share with the object, so that one left to end on its
// own keeps them alive until it ends.
struct FileReadAhead::State {
    State(std::vector<std::string> files, std::uint64_t leftOut, bool lookUpSizes)
        : source(std::move(files), leftOut), sizes(lookUpSizes), sizesGiven(lookUpSizes)
    {}
    State(std::vector<std::string> files, std::uint64_t leftOut, std::vector<std::uint64_t> knownSizes)
        : source(std::move(files), leftOut), sizes(false), sizesGiven(true)
    {
        // A path without a size of its own is looked up as the reader would have.
        for (std::size_t i = knownSizes.size(); i < source.paths.size(); ++i)
            knownSizes.push_back(directoryFileSize(source.paths[i]));
        knownSizes.resize(source.paths.size());
        sizes.give(std::move(knownSizes));
    }

    AheadSync sync;
    ChunkRing ring;
    FileSource source;
    SizeTable sizes;
    const bool sizesGiven;
    AheadThread reader;
    AheadThread sizer;

    // The caller's own.
    std::size_t nextSum = 0;
    bool stopped = false;

    void fill(ChunkRing::Slot& slot)
    {
        source.fill(slot, [this](std::size_t index) {
            return sizesGiven ? sizes.waitFor(index, sync) : directoryFileSize(source.paths[index]);
        });
    }

    void read()
    {
        while (source.moreToRead()) {
            ChunkRing::Slot* slot = ring.waitForFree(sync);
            if (!slot)
                return;
            fill(*slot);
            ring.handOver(sync);
        }
    }

    void lookUpSizes() { sizes.lookUpAll(source.paths, sync); }

    // The next filled slot; nullptr when there is none left to read, or once the reading is stopped.
    ChunkRing::Slot* take()
    {
        return ring.take(sync, reader.thread.joinable(), [this](ChunkRing::Slot& slot) {
            if (!source.moreToRead())
                return false;
            fill(slot);
            return true;
        });
    }

    // Runs `work` on a thread of its own that shares this state, marked running while it runs; false
    // when no thread can be started.
    static bool startThread(const std::shared_ptr<State>& state, AheadThread State::*which,
                            void (State::*work)())
    {
        AheadThread& t = state.get()->*which;
        t.running = true;
        try {
            t.thread = std::thread([state, which, work] {
                (state.get()->*work)();
                state->sync.change([&] { (state.get()->*which).running = false; });
            });
            return true;
        } catch (const std::system_error&) {
            t.running = false;
            return false;
        }
    }

    // After a stop: joins each thread once it has ended its step, and leaves one that is still inside a
    // call after kThreadEndWaitMs to end on its own.
    void endThreads()
    {
        const ULONGLONG deadline = GetTickCount64() + kThreadEndWaitMs;
        AcquireSRWLockExclusive(&sync.lock);
        for (ULONGLONG now = GetTickCount64(); (reader.running || sizer.running) && now < deadline;
             now = GetTickCount64())
            SleepConditionVariableSRW(&sync.changed, &sync.lock, static_cast<DWORD>(deadline - now), 0);
        const bool readerEnded = !reader.running;
        const bool sizerEnded = !sizer.running;
        ReleaseSRWLockExclusive(&sync.lock);
        for (auto [thread, ended] :
             {std::pair{&reader.thread, readerEnded}, std::pair{&sizer.thread, sizerEnded}}) {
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
    if (lookUpSizes && (state.source.paths.empty() ||
                        !State::startThread(m_state, &State::sizer, &State::lookUpSizes)))
        state.lookUpSizes();
    startReading(std::move(stop));
}

FileReadAhead::FileReadAhead(std::vector<std::string> paths, std::uint64_t skip,
                             std::vector<std::uint64_t> sizes, std::stop_token stop)
    : m_state(std::make_shared<State>(std::move(paths), skip, std::move(sizes)))
{
    startReading(std::move(stop));
}

void FileReadAhead::startReading(std::stop_token stop)
{
    // Where the reader cannot start, the caller's thread reads each chunk as it takes it.
    if (!m_state->source.paths.empty())
        State::startThread(m_state, &State::reader, &State::read);
    if (stop.stop_possible())
        m_onStop.emplace(std::move(stop), [s = m_state.get()] { s->sync.stop(); });
}

FileReadAhead::~FileReadAhead()
{
    m_onStop.reset();
    m_state->sync.stop();
    m_state->endThreads();
}

bool FileReadAhead::sizesKnown() const
{
    return m_state->sizes.known.load(std::memory_order_acquire);
}

bool FileReadAhead::waitForSizes()
{
    State& state = *m_state;
    state.sync.waitFor([&] { return state.sizes.known.load(std::memory_order_acquire); });
    return sizesKnown();
}

std::uint64_t FileReadAhead::sizeOf(std::size_t file) const
{
    return m_state->sizes.sizes[file];
}

std::uint64_t FileReadAhead::totalSize() const
{
    return m_state->sizes.total;
}

std::optional<std::uint32_t> FileReadAhead::sumNext(std::uint32_t reg, const CRCChunkObserver& onChunk)
{
    State& state = *m_state;
    if (state.stopped || state.nextSum >= state.source.paths.size())
        return std::nullopt;
    ++state.nextSum;
    for (;;) {
        ChunkRing::Slot* slot = state.take();
        if (!slot)
            return std::nullopt;
        const DWORD bytes = slot->bytes;
        const std::uint64_t offset = slot->offset;
        const ChunkRing::End end = slot->end;
        if (bytes > 0)
            reg = sumPastSkip(reg, slot->data.get(), bytes, offset, state.source.skip);
        state.ring.giveBack(state.sync);
        if (bytes > 0 && onChunk && !onChunk(offset)) {
            state.stopped = true;
            return std::nullopt;
        }
        if (end == ChunkRing::End::failed)
            return std::nullopt;
        if (end == ChunkRing::End::file)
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
