/*
 * Puts a protected access list, given as security descriptor text, on a path, reads the present
 * list back as text, and checks whether a path already carries a given list. Text and path are
 * both turned into system descriptors, and lists are compared entry by entry rather than as
 * strings. The list pointers passed around point into those descriptors, so a descriptor must
 * outlive each use of its list.
 */
#include "platform/FolderSecurity.h"

#include "platform/Handles.h"

#include <aclapi.h>
#include <sddl.h>

namespace platform {

namespace {

// Security descriptors the system allocates for the caller (LocalFree releases them).
struct LocalMemoryTraits {
    using Handle = PSECURITY_DESCRIPTOR;
    static Handle invalid() { return nullptr; }
    static void close(Handle h) { LocalFree(h); }
};
using SecurityDescriptor = UniqueHandle<LocalMemoryTraits>;

// Empty when the text cannot be parsed; callers test for that before they use the descriptor.
SecurityDescriptor descriptorOf(const std::string& sddl)
{
    SecurityDescriptor descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, descriptor.put(),
                                                              nullptr))
        descriptor.reset();
    return descriptor;
}

// The folder's access list and its protection bit; no descriptor when either cannot be read.
SecurityDescriptor readDacl(const std::string& path, PACL& dacl)
{
    SecurityDescriptor descriptor;
    dacl = nullptr;
    // The list returned lies inside the descriptor and must not be freed by itself. It can be null
    // even on success, when the object has no access list.
    if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &dacl, nullptr, descriptor.put()) != ERROR_SUCCESS)
        descriptor.reset();
    return descriptor;
}

// The access list a descriptor made from the notation holds; null when it holds none.
PACL daclOf(PSECURITY_DESCRIPTOR descriptor)
{
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL list = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted) || !present)
        return nullptr;
    return list;
}

// A descriptor whose control bits cannot be read counts as unprotected.
bool isProtected(PSECURITY_DESCRIPTOR descriptor)
{
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    return GetSecurityDescriptorControl(descriptor, &control, &revision) && (control & SE_DACL_PROTECTED);
}

// Entries compared as the system applies them: kind, flags (the inherited mark aside), rights, account.
bool sameEntries(PACL a, PACL b)
{
    // Two missing lists are equal, but a missing list never equals an empty one: the first grants
    // everyone access, the second nobody.
    if (a == nullptr || b == nullptr)
        return a == b;
    if (a->AceCount != b->AceCount)
        return false;
    // Entries are compared by position, so the same entries in another order do not match.
    for (WORD i = 0; i < a->AceCount; ++i) {
        void* x = nullptr;
        void* y = nullptr;
        if (!GetAce(a, i, &x) || !GetAce(b, i, &y))
            return false;
        const auto* ax = static_cast<const ACCESS_ALLOWED_ACE*>(x);
        const auto* ay = static_cast<const ACCESS_ALLOWED_ACE*>(y);
        // Inherited entries carry 0x10: flags 0x13 and 0x03 both become 0x03 and count as equal.
        const BYTE flagsX = ax->Header.AceFlags & ~INHERITED_ACE;
        const BYTE flagsY = ay->Header.AceFlags & ~INHERITED_ACE;
        if (ax->Header.AceType != ay->Header.AceType || flagsX != flagsY || ax->Mask != ay->Mask)
            return false;
        // Only plain allow and deny entries are known here to hold the account right after the
        // rights. Other kinds, such as object entries, may be laid out differently, so they count
        // as a mismatch.
        if (ax->Header.AceType != ACCESS_ALLOWED_ACE_TYPE && ax->Header.AceType != ACCESS_DENIED_ACE_TYPE)
            return false;
        if (!EqualSid(const_cast<DWORD*>(&ax->SidStart), const_cast<DWORD*>(&ay->SidStart)))
            return false;
    }
    return true;
}

} // namespace

DWORD setProtectedDacl(const std::string& path, const std::string& dacl)
{
    const SecurityDescriptor descriptor = descriptorOf(dacl);
    if (!descriptor)
        return ERROR_INVALID_PARAMETER;
    const PACL list = daclOf(descriptor.get());
    // A null list would open the path to everyone, so text that yields none is refused before
    // anything is changed.
    if (list == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return GetLastError();
    std::string name = path;
    // The protection flag stops entries of the parent folder from being inherited, whether or not
    // the text itself asks for protection.
    return SetNamedSecurityInfoA(name.data(), SE_FILE_OBJECT,
                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                 nullptr, list, nullptr);
}

std::optional<std::string> daclText(const std::string& path)
{
    PACL dacl = nullptr;
    const SecurityDescriptor descriptor = readDacl(path, dacl);
    if (!descriptor)
        return std::nullopt;
    LPSTR text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor.get(), SDDL_REVISION_1,
                                                              DACL_SECURITY_INFORMATION, &text, nullptr))
        return std::nullopt;
    std::string result(text);
    LocalFree(text);
    return result;
}

// False also when the text is invalid or the path cannot be read. Protection must agree as well: a
// path set by setProtectedDacl is protected, so "D:(A;;FA;;;SY)" does not match it while
// "D:P(A;;FA;;;SY)" can.
bool daclMatches(const std::string& path, const std::string& dacl)
{
    const SecurityDescriptor expected = descriptorOf(dacl);
    PACL found = nullptr;
    const SecurityDescriptor actual = readDacl(path, found);
    if (!expected || !actual)
        return false;
    const PACL wanted = daclOf(expected.get());
    if (wanted == nullptr)
        return false;
    return isProtected(actual.get()) == isProtected(expected.get()) && sameEntries(found, wanted);
}

} // namespace platform
