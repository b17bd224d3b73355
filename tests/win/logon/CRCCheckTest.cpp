#include "logon/CRCCheck.h"

#include "core/Crc32.h"
#include "platform/Handles.h"

#include <gtest/gtest.h>

#include <cpuid.h>

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

static_assert(sizeof(TCRCType) == 1);
static_assert(crcExefile == 0 && crcString == 1 && crcAnyfile == 2);

using Bytes = std::vector<std::uint8_t>;

Bytes randomBytes(std::size_t size, std::uint32_t seed)
{
    std::mt19937 gen(seed);
    Bytes bytes(size);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(gen());
    return bytes;
}

Bytes textBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// What the component must give for `bytes` less its first `skip`: the byte-at-a-time loop.
std::int32_t expectedSum(const Bytes& bytes, std::size_t skip, std::int32_t identifier)
{
    std::uint32_t reg = 0xFFFFFFFFu;
    if (bytes.size() > skip)
        reg = core::crcUpdateReference(reg, bytes.data() + skip, bytes.size() - skip);
    return static_cast<std::int32_t>(reg ^ static_cast<std::uint32_t>(identifier));
}

// Each test gets a folder of its own under the temp folder and leaves nothing behind.
class CRCCheckTest : public testing::Test {
protected:
    void SetUp() override
    {
        char temp[MAX_PATH];
        ASSERT_NE(GetTempPathA(MAX_PATH, temp), 0u);
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        m_folder = std::string(temp) + "qx-crc-" + std::to_string(GetCurrentProcessId()) + "-" +
                   info->test_suite_name() + "-" + info->name();
        ASSERT_TRUE(CreateDirectoryA(m_folder.c_str(), nullptr)) << m_folder;
    }

    void TearDown() override
    {
        for (const auto& path : m_files)
            DeleteFileA(path.c_str());
        EXPECT_TRUE(RemoveDirectoryA(m_folder.c_str())) << "left over in " << m_folder;
    }

    std::string pathOf(const std::string& name)
    {
        std::string path = m_folder + "\\" + name;
        m_files.push_back(path);
        return path;
    }

    std::string writeFile(const std::string& name, const Bytes& bytes)
    {
        std::string path = pathOf(name);
        platform::FileHandle f(
            CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        EXPECT_TRUE(f) << path;
        DWORD written = 0;
        if (!bytes.empty()) {
            EXPECT_TRUE(
                WriteFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        }
        return path;
    }

    static std::int32_t sum(const std::string& filename, TCRCType mode, std::int32_t identifier)
    {
        TCRCCheck crc;
        crc.Filename = filename;
        crc.Identifier = identifier;
        crc.CRCType = mode;
        crc.CalculateCRC();
        return crc.FileCRC;
    }

    std::string m_folder;
    std::vector<std::string> m_files;
};

TEST_F(CRCCheckTest, StartsEmptyInFileMode)
{
    TCRCCheck crc;
    EXPECT_EQ(crc.FileCRC, 0);
    EXPECT_EQ(crc.Filename, "");
    EXPECT_EQ(crc.Identifier, 0);
    EXPECT_EQ(crc.CRCType, crcAnyfile);
}

// File modes on the sizes around what each mode leaves out, and the known check values.
TEST_F(CRCCheckTest, FileModesSumTheContentLessTheLeadingBytes)
{
    struct Case {
        const char* what;
        Bytes content;
        TCRCType mode;
        std::int32_t identifier;
        std::int32_t expected;
    };
    const Bytes digits = textBytes("0123456789");
    const Bytes b151 = randomBytes(151, 5);
    const Case cases[] = {
        {"digits, leading 0 left out", digits, crcAnyfile, 0, 0x340BC6D9},
        {"digits, common CRC-32", digits, crcAnyfile, -1, -873187034},
        {"empty", {}, crcAnyfile, 0, -1},
        {"empty, identifier", {}, crcAnyfile, 0x1234, static_cast<std::int32_t>(0xFFFFFFFFu ^ 0x1234)},
        {"one byte", {0x41}, crcAnyfile, 7, static_cast<std::int32_t>(0xFFFFFFFFu ^ 7)},
        {"150 bytes exe", randomBytes(150, 4), crcExefile, 0x55,
         static_cast<std::int32_t>(0xFFFFFFFFu ^ 0x55)},
        {"151 bytes exe: last byte alone", b151, crcExefile, 0,
         static_cast<std::int32_t>(core::UpdateCRC(b151[150], 0xFFFFFFFFu))},
        {"151 bytes any", b151, crcAnyfile, 0x0F0F0F0F, expectedSum(b151, 1, 0x0F0F0F0F)},
        {"digits exe", digits, crcExefile, 0, -1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = writeFile("case" + std::to_string(n++) + ".bin", c.content);
        EXPECT_EQ(sum(path, c.mode, c.identifier), c.expected);
    }
}

TEST_F(CRCCheckTest, StringModeSumsTheTextItselfAndTouchesNoFile)
{
    EXPECT_EQ(sum("123456789", crcString, 0), 873187033);
    EXPECT_EQ(sum("123456789", crcString, -1), -873187034);
    EXPECT_EQ(sum("", crcString, 0), -1);
    EXPECT_EQ(sum("", crcString, 0x1000), static_cast<std::int32_t>(0xFFFFFFFFu ^ 0x1000));

    // Every character counts, the first one too, and a text naming a file is still a text.
    std::string path = writeFile("named.txt", textBytes("file content"));
    Bytes pathBytes = textBytes(path);
    EXPECT_EQ(sum(path, crcString, 0), expectedSum(pathBytes, 0, 0));
    EXPECT_EQ(sum(std::string("\xFF\x80\x00z", 4), crcString, 0), expectedSum({0xFF, 0x80, 0x00, 'z'}, 0, 0));
}

TEST_F(CRCCheckTest, UnopenableFileGivesZeroWhateverTheIdentifier)
{
    const std::string missing = m_folder + "\\missing.bin";
    const std::string missingFolder = m_folder + "\\no such folder\\x.bin";
    for (TCRCType mode : {crcAnyfile, crcExefile}) {
        SCOPED_TRACE(int(mode));
        EXPECT_EQ(sum(missing, mode, 0x5A5A5A5A), 0);
        EXPECT_EQ(sum(missing, mode, -1), 0);
        EXPECT_EQ(sum(missingFolder, mode, 1), 0);
        EXPECT_EQ(sum("", mode, 1), 0);
        EXPECT_EQ(sum(m_folder, mode, 1), 0) << "a folder is not a file";
    }
}

TEST_F(CRCCheckTest, FileLockedAgainstReadingGivesZero)
{
    std::string path = writeFile("locked.bin", textBytes("0123456789"));
    platform::FileHandle holder(
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);
    EXPECT_EQ(sum(path, crcAnyfile, 0x77), 0);
    EXPECT_EQ(sum(path, crcExefile, 0x77), 0);
    holder.reset();
    EXPECT_EQ(sum(path, crcAnyfile, 0), 0x340BC6D9) << "the lock is gone";
}

// Others may hold the file open for writing: the open allows it.
TEST_F(CRCCheckTest, FileOpenForWritingElsewhereIsSummed)
{
    std::string path = writeFile("shared.bin", textBytes("0123456789"));
    platform::FileHandle writer(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer);
    EXPECT_EQ(sum(path, crcAnyfile, 0), 0x340BC6D9);
}

// A mode value outside the three leaves the previous result cleared, not kept.
TEST_F(CRCCheckTest, UnknownModeGivesZero)
{
    TCRCCheck crc;
    crc.Filename = "123456789";
    crc.CRCType = crcString;
    crc.CalculateCRC();
    ASSERT_NE(crc.FileCRC, 0);
    crc.CRCType = static_cast<TCRCType>(3);
    crc.Identifier = 9;
    crc.CalculateCRC();
    EXPECT_EQ(crc.FileCRC, 0);
}

TEST_F(CRCCheckTest, ClearKeepsTheIdentifier)
{
    TCRCCheck crc;
    crc.Filename = "abc";
    crc.Identifier = -5;
    crc.CRCType = crcString;
    crc.CalculateCRC();
    crc.Clear();
    EXPECT_EQ(crc.Filename, "");
    EXPECT_EQ(crc.FileCRC, 0);
    EXPECT_EQ(crc.CRCType, crcAnyfile);
    EXPECT_EQ(crc.Identifier, -5);
}

TEST_F(CRCCheckTest, UpdateCRCIsOneTableStep)
{
    EXPECT_EQ(TCRCCheck::UpdateCRC(0x00, 0xFFFFFFFFu), core::CRCTable[0xFF] ^ 0x00FFFFFFu);
    EXPECT_EQ(TCRCCheck::UpdateCRC(0x31, 0x80000000u), core::CRCTable[0x31] ^ 0x00800000u);
}

// Files larger than the read step: the chunks must chain exactly, whatever the fast path.
TEST_F(CRCCheckTest, FileLargerThanTheReadStepEqualsTheWholeBufferSum)
{
    const Bytes big = randomBytes(3 * TCRCCheck::kChunkSize + 7, 11);
    std::string path = writeFile("big.bin", big);
    EXPECT_EQ(sum(path, crcAnyfile, 0), expectedSum(big, 1, 0));
    EXPECT_EQ(sum(path, crcExefile, 0x0BADF00D), expectedSum(big, 150, 0x0BADF00D));
}

// The fast paths checked against the reference inside the Windows build, where the vector code
// runs in 32-bit mode with its own register budget and stack alignment (offsets up to 32 move the
// 256-bit path's start through every alignment).
TEST(Crc32UnderWindows, FastPathsAgreeWithTheReference)
{
    const Bytes bytes = randomBytes(70000, 12);
    std::mt19937 gen(13);
    const std::size_t sizes[] = {0, 1, 15, 16, 95, 96, 97, 128, 200, 1023, 1024, 4099, 65536, 69000};
    for (core::CrcPath path : {core::CrcPath::SliceBy16, core::CrcPath::Clmul, core::CrcPath::WideClmul})
        for (std::size_t size : sizes)
            for (std::size_t offset = 0; offset < 32; ++offset) {
                std::uint32_t seed = gen();
                std::uint32_t expected = core::crcUpdateReference(seed, bytes.data() + offset, size);
                ASSERT_EQ(core::crcUpdate(path, seed, bytes.data() + offset, size), expected)
                    << "path " << int(path) << " size " << size << " offset " << offset;
            }
    EXPECT_EQ(core::crcUpdate(0xFFFFFFFFu, "123456789", 9) ^ 0xFFFFFFFFu, 0xCBF43926u);

    // Otherwise the loop above would compare the table path with itself.
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    ASSERT_TRUE(__get_cpuid(1, &eax, &ebx, &ecx, &edx));
    const bool clmul = (ecx & bit_PCLMUL) && (edx & bit_SSE2);
    EXPECT_EQ(core::crcPathSupported(core::CrcPath::Clmul), clmul);
    bool systemSavesYmm = false;
    if (ecx & bit_OSXSAVE) {
        unsigned xcr0Low = 0, xcr0High = 0;
        __asm__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
        systemSavesYmm = (xcr0Low & 6) == 6;
    }
    const bool wide =
        __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & bit_AVX2) && (ecx & bit_VPCLMULQDQ);
    EXPECT_EQ(core::crcPathSupported(core::CrcPath::WideClmul), clmul && systemSavesYmm && wide);
}

// sumFileRange with a size that no longer matches the file, as when it changed after its
// directory entry was read.
TEST_F(CRCCheckTest, FileThatShrankIsSummedOverTheBytesThereAre)
{
    const Bytes content = randomBytes(1000, 21);
    std::string path = writeFile("shrunk.bin", content);
    auto open = [&] {
        return platform::FileHandle(
            CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    };
    const std::uint32_t preset = 0xFFFFFFFFu;
    {
        auto f = open();
        auto reg = sumFileRange(f.get(), 5000, 1, preset);
        ASSERT_TRUE(reg);
        EXPECT_EQ(static_cast<std::int32_t>(*reg), expectedSum(content, 1, 0)) << "directory said 5000";
    }
    {
        auto f = open();
        auto reg = sumFileRange(f.get(), 3 * TCRCCheck::kChunkSize, 150, preset);
        ASSERT_TRUE(reg);
        EXPECT_EQ(static_cast<std::int32_t>(*reg), expectedSum(content, 150, 0)) << "beyond one chunk";
    }
    {
        auto f = open();
        auto reg = sumFileRange(f.get(), 500, 1, preset);
        ASSERT_TRUE(reg);
        Bytes first500(content.begin(), content.begin() + 500);
        EXPECT_EQ(static_cast<std::int32_t>(*reg), expectedSum(first500, 1, 0)) << "file grew beyond 500";
    }
}

// A read that fails (here: a handle without read access, as a region locked by another process
// would make it) gives no sum at all rather than the sum of a part.
TEST_F(CRCCheckTest, FailedReadGivesNoSum)
{
    std::string path = writeFile("unreadable.bin", textBytes("0123456789"));
    platform::FileHandle f(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(f);
    EXPECT_FALSE(sumFileRange(f.get(), 10, 1, 0xFFFFFFFFu).has_value());
}

// A file over 4 GiB, sparse so that it costs no disk: its size has a high word.
class CRCCheckHugeFileTest : public CRCCheckTest {
protected:
    static constexpr std::uint64_t kTailAt = (std::uint64_t(1) << 32) + 3;

    std::string writeHugeFile(const Bytes& tail)
    {
        std::string path = pathOf("huge.bin");
        platform::FileHandle f(
            CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        EXPECT_TRUE(f);
        DWORD returned = 0;
        DeviceIoControl(f.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(kTailAt);
        EXPECT_TRUE(SetFilePointerEx(f.get(), at, nullptr, FILE_BEGIN));
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(f.get(), tail.data(), static_cast<DWORD>(tail.size()), &written, nullptr));
        return path;
    }
};

TEST_F(CRCCheckHugeFileTest, DirectorySizeKeepsTheHighWord)
{
    std::string path = writeHugeFile(textBytes("tail"));
    EXPECT_EQ(directoryFileSize(path), kTailAt + 4);
    EXPECT_EQ(directoryFileSize(m_folder + "\\missing.bin"), 0u);
}

// Reads all 4 GiB, which takes from seconds to half a minute here (holes are read at well under
// 1 GB/s), so it runs only when QX_SLOW_TESTS is set. Truncating the size or an offset to 32 bits
// changes the sum: the tail lies past 4 GiB.
TEST_F(CRCCheckHugeFileTest, FileOver4GiBIsSummedWhole)
{
    char flag[8];
    if (GetEnvironmentVariableA("QX_SLOW_TESTS", flag, sizeof flag) == 0)
        GTEST_SKIP() << "reads 4 GiB; set QX_SLOW_TESTS=1 to run";

    const Bytes tail = textBytes("tail past 4 GiB");
    std::string path = writeHugeFile(tail);

    std::uint32_t reg = 0xFFFFFFFFu;
    const Bytes zeros(TCRCCheck::kChunkSize, 0);
    std::uint64_t left = kTailAt - 1;
    while (left > 0) {
        std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
        reg = core::crcUpdate(reg, zeros.data(), step);
        left -= step;
    }
    reg = core::crcUpdate(reg, tail.data(), tail.size());

    EXPECT_EQ(sum(path, crcAnyfile, 0), static_cast<std::int32_t>(reg));
}

} // namespace
