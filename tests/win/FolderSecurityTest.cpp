#include "platform/FolderSecurity.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <vector>

namespace {

// One access entry as the system holds it, written out from the documented values rather than read
// from the notation under test.
struct ExpectedAce {
    const char* who;
    WELL_KNOWN_SID_TYPE sid;
    BYTE flags;
    ACCESS_MASK mask;
};

// Rights of a folder: list (1), add file (2), add folder (4), read extended attributes (8), traverse
// (0x20), read attributes (0x80), read control, synchronize.
constexpr ACCESS_MASK kListAndCreate = 0x1 | 0x2 | 0x4 | 0x8 | 0x20 | 0x80 | READ_CONTROL | SYNCHRONIZE;
// "Modify": read, write, run and delete, but neither change the access list nor take ownership.
constexpr ACCESS_MASK kModify = 0x1301bf;

const ExpectedAce kBackupFolderAces[] = {
    {"SYSTEM, folder, folders and files", WinLocalSystemSid, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
     FILE_ALL_ACCESS},
    {"Administrators, folder, folders and files", WinBuiltinAdministratorsSid,
     OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS},
    {"Authenticated Users, this folder only: list and create", WinAuthenticatedUserSid, 0, kListAndCreate},
    {"Authenticated Users, files directly in it only: modify", WinAuthenticatedUserSid,
     OBJECT_INHERIT_ACE | INHERIT_ONLY_ACE | NO_PROPAGATE_INHERIT_ACE, kModify},
    {"CREATOR OWNER, folders and files below, inherited only", WinCreatorOwnerSid,
     OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE | INHERIT_ONLY_ACE, FILE_ALL_ACCESS},
};

std::vector<BYTE> wellKnownSid(WELL_KNOWN_SID_TYPE type)
{
    std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    if (!CreateWellKnownSid(type, nullptr, sid.data(), &size))
        return {};
    sid.resize(size);
    return sid;
}

// Wine as packaged upstream (8.0 here) keeps no access list of a file or folder: a list that is set is
// dropped, and a read gives one made from the Unix mode bits, never protected. Windows keeps the list.
// True when `path`, just given a protected list, has none.
bool accessListDropped(const std::string& path)
{
    return platform::daclText(path).value_or(std::string()).rfind("D:P", 0) != 0;
}
constexpr const char* kNoStoredLists =
    "this system keeps no access lists of files (Wine without stored ACLs maps them to Unix mode bits)";

class FolderSecurity : public testing::Test {
protected:
    static inline const std::string kRoot = "C:\\qx-folder-security";

    void SetUp() override
    {
        qxtest::removeTreeFromUnix(kRoot);
        ASSERT_TRUE(qxtest::makeFolders(kRoot));
    }
    void TearDown() override { qxtest::removeTreeFromUnix(kRoot); }
};

// The protected list `descriptor` holds, entry by entry against kBackupFolderAces.
void expectBackupFolderAces(PSECURITY_DESCRIPTOR descriptor)
{
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "the drive root's entries would come down again";
    ASSERT_NE(dacl, nullptr) << "a missing list lets everyone in";
    ASSERT_EQ(static_cast<std::size_t>(dacl->AceCount), std::size(kBackupFolderAces));
    for (WORD i = 0; i < dacl->AceCount; ++i) {
        const ExpectedAce& expected = kBackupFolderAces[i];
        SCOPED_TRACE(expected.who);
        void* raw = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, &raw));
        const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
        EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        EXPECT_EQ(ace->Header.AceFlags & ~INHERITED_ACE, expected.flags);
        EXPECT_EQ(ace->Mask, expected.mask);
        std::vector<BYTE> sid = wellKnownSid(expected.sid);
        ASSERT_FALSE(sid.empty());
        EXPECT_TRUE(EqualSid(const_cast<DWORD*>(&ace->SidStart), sid.data()));
    }
}

// The list the folder is given says what the documented values say, also where the system keeps no
// list of a file to read back.
TEST_F(FolderSecurity, BackupFolderDaclHoldsTheFiveEntries)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(platform::kBackupFolderDacl,
                                                                     SDDL_REVISION_1, &descriptor, nullptr));
    expectBackupFolderAces(descriptor);
    LocalFree(descriptor);
}

TEST_F(FolderSecurity, BackupFolderDaclReadsBackEntryByEntry)
{
    ASSERT_EQ(platform::setProtectedDacl(kRoot, platform::kBackupFolderDacl),
              static_cast<DWORD>(ERROR_SUCCESS));
    if (accessListDropped(kRoot))
        GTEST_SKIP() << kNoStoredLists;

    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoA(kRoot.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, &dacl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    expectBackupFolderAces(descriptor);
    LocalFree(descriptor);
    EXPECT_TRUE(platform::daclMatches(kRoot, platform::kBackupFolderDacl));
}

TEST_F(FolderSecurity, MatchTellsAnOpenFolderFromAClosedOne)
{
    EXPECT_FALSE(platform::daclMatches(kRoot, platform::kBackupFolderDacl))
        << "a new folder inherits its list";
    ASSERT_EQ(platform::setProtectedDacl(kRoot, "D:P(A;OICI;FA;;;SY)"), static_cast<DWORD>(ERROR_SUCCESS));
    if (accessListDropped(kRoot))
        GTEST_SKIP() << kNoStoredLists;
    EXPECT_FALSE(platform::daclMatches(kRoot, platform::kBackupFolderDacl)) << "one entry is not five";
    ASSERT_EQ(platform::setProtectedDacl(kRoot, "D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1200af;;;AU)"
                                                "(A;OIIONP;0x1301bf;;;AU)(A;OICIIO;FA;;;CO)"),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(platform::daclMatches(kRoot, platform::kBackupFolderDacl))
        << "the same entries, unprotected";
    ASSERT_EQ(platform::setProtectedDacl(kRoot, platform::kBackupFolderDacl),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(platform::daclMatches(kRoot, platform::kBackupFolderDacl));
    const std::optional<std::string> text = platform::daclText(kRoot);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->rfind("D:P", 0), 0u) << *text;
}

TEST_F(FolderSecurity, RefusesAMalformedListAndAMissingFolder)
{
    for (const char* malformed : {"D:P(A;;FA;;;ZZ)", "Q:nothing"}) {
        SCOPED_TRACE(malformed);
        EXPECT_EQ(platform::setProtectedDacl(kRoot, malformed), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    EXPECT_NE(platform::setProtectedDacl(kRoot + "\\missing", platform::kBackupFolderDacl),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(platform::daclMatches(kRoot + "\\missing", platform::kBackupFolderDacl));
}

} // namespace
