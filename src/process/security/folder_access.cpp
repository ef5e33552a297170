/*
 * Grants an account rights on a file or folder by rewriting its DACL. AddAccessRights resolves the
 * account to a SID through AccountSidHolder, reads the current DACL with GetFileSecurityW, has
 * BuildDaclWithAccess copy the explicit entries, add the grant and then copy the inherited
 * entries, wraps the result in a new absolute descriptor that takes over the old DACL's
 * inheritance control bits, and writes it with SetFileSecurityW or the test hook.
 * AddAccessRightsToCVIfNTFS runs this for Everyone on NTFS volumes only. Buffers for the account
 * and the DACL grow and retry at most kMaxAttempts times.
 */
#include "process/security/folder_access.h"

#include "platform/file_paths.h"
#include "process/security/account_sid.h"
#include "run/log/log.h"

namespace {

// Set only through ScopedSetFileSecurityForTest; null selects SetFileSecurityW.
SetFileSecurityFn g_testSetFileSecurity = nullptr;

// Grow-and-retry look-ups try at most this many times.
constexpr int kMaxAttempts = 7;

using SetSecurityDescriptorControlFn = BOOL(WINAPI*)(PSECURITY_DESCRIPTOR,
                                                     SECURITY_DESCRIPTOR_CONTROL,
                                                     SECURITY_DESCRIPTOR_CONTROL);

// An account SID and how it must be released.
class AccountSidHolder {
 public:
  AccountSidHolder() = default;
  // sid_ and fromAuthority_ go to FreeAccountSid together, since the flag tells how the SID was
  // made.
  ~AccountSidHolder() { FreeAccountSid(sid_, fromAuthority_); }
  AccountSidHolder(const AccountSidHolder&) = delete;
  AccountSidHolder& operator=(const AccountSidHolder&) = delete;

  bool Resolve(const wchar_t* accountName);
  PSID get() const { return sid_; }

 private:
  PSID sid_ = nullptr;
  // False when sid_ came from the heap buffer of LookupAccountNameW; otherwise what GetAccountSid
  // reported.
  bool fromAuthority_ = false;
  // LookupAccountNameW's domain output; it must be a writable buffer of domainSize characters,
  // though its text is never read here.
  ScopedHeapMem domain_;
};

// The first call has null buffers and zero sizes, so it fails with ERROR_INSUFFICIENT_BUFFER and
// reports the sizes needed; both buffers are then allocated and the call repeats. A SID with five
// sub-authorities, for example, needs 8 + 4 * 5 = 28 bytes.
bool AccountSidHolder::Resolve(const wchar_t* accountName) {
  ScopedHeapMem sid;
  DWORD sidSize = 0;
  DWORD domainSize = 0;
  SID_NAME_USE use;
  bool resolved = false;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    if (::LookupAccountNameW(nullptr, accountName, sid.get(), &sidSize,
                             static_cast<wchar_t*>(domain_.get()), &domainSize, &use)) {
      resolved = true;
      break;
    }
    const DWORD error = ::GetLastError();
    // Any other error, such as an unknown account name, ends the look-up and leads to the
    // GetAccountSid fallback below.
    if (error != ERROR_INSUFFICIENT_BUFFER) {
      LOG_WARN(L"LookupAccountName failed for (%s) - Error Code (%d).", accountName,
               static_cast<int>(error));
      break;
    }
    sid.reset(::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, sidSize));
    // domainSize counts characters, the buffer bytes.
    domain_.reset(::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, domainSize * sizeof(wchar_t)));
    if (!sid || !domain_) {
      LOG_ERROR(L"HeapAlloc failed - Error Code (%d).", static_cast<int>(::GetLastError()));
      break;
    }
  }
  if (resolved) {
    // Ownership moves from the local buffer into sid_, so the holder's destructor frees it; on
    // every other path the local buffer frees itself.
    sid_ = sid.release();
    fromAuthority_ = false;
    return true;
  }

  // Also reached after a failed allocation or after all attempts, not only after a name that did
  // not map; GetAccountSid receives sid_ and fromAuthority_ directly.
  if (!GetAccountSid(accountName, &sid_, &fromAuthority_)) return false;
  if (sid_ == nullptr) {  // an account GetAccountSid builds no SID for
    LOG_ERROR(L"No SID for account (%s).", accountName);
    return false;
  }
  return true;
}

// Only the DACL is requested, so the self-relative descriptor holds no owner or group. The first
// call with a size of zero learns the needed size; each retry passes the buffer just allocated
// with that size.
bool ReadFileDacl(const wchar_t* path, ScopedHeapMem* descriptor) {
  DWORD size = 0;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    DWORD needed = 0;
    if (::GetFileSecurityW(path, DACL_SECURITY_INFORMATION, descriptor->get(), size, &needed)) {
      return true;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_INSUFFICIENT_BUFFER) {
      LOG_ERROR(L"GetFileSecurity failed for (%s) - Error Code (%d).", path,
                static_cast<int>(error));
      return false;
    }
    descriptor->reset(::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, needed));
    if (!descriptor->valid()) {
      LOG_ERROR(L"HeapAlloc failed - Error Code (%d).", static_cast<int>(::GetLastError()));
      return false;
    }
    size = needed;
  }
  // Seven calls all reported ERROR_INSUFFICIENT_BUFFER.
  LOG_ERROR(L"GetFileSecurity kept asking for more room for (%s).", path);
  return false;
}

// Carries the file's DACL inheritance control bits over to the new descriptor.
bool CopyInheritanceControl(PSECURITY_DESCRIPTOR fileDescriptor,
                            PSECURITY_DESCRIPTOR newDescriptor) {
  // GetModuleHandleW loads nothing, so with Advapi32 unmapped no control bits are copied and
  // success is returned.
  HMODULE advapi32 = ::GetModuleHandleW(L"advapi32.dll");
  SetSecurityDescriptorControlFn pfnSetSecurityDescriptorControl =
      advapi32 == nullptr ? nullptr
                          : reinterpret_cast<SetSecurityDescriptorControlFn>(
                                ::GetProcAddress(advapi32, "SetSecurityDescriptorControl"));
  if (pfnSetSecurityDescriptorControl == nullptr) return true;  // older systems lack it

  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!::GetSecurityDescriptorControl(fileDescriptor, &control, &revision)) {
    LOG_ERROR(L"GetSecurityDescriptorControl failed - Error Code (%d).",
              static_cast<int>(::GetLastError()));
    return false;
  }
  SECURITY_DESCRIPTOR_CONTROL bits = 0;
  // The auto-inherited bit is tested first: a DACL marked both auto-inherited and protected yields
  // SE_DACL_AUTO_INHERIT_REQ | SE_DACL_AUTO_INHERITED, and the protection is not carried over.
  if (control & SE_DACL_AUTO_INHERITED) {
    bits = SE_DACL_AUTO_INHERIT_REQ | SE_DACL_AUTO_INHERITED;
  } else if (control & SE_DACL_PROTECTED) {
    bits = SE_DACL_PROTECTED;
  }
  // Mask and value are the same bits, so those bits are set and every other control bit is left as
  // it is.
  if (bits != 0 && !pfnSetSecurityDescriptorControl(newDescriptor, bits, bits)) {
    LOG_ERROR(L"SetSecurityDescriptorControl failed - Error Code (%d).",
              static_cast<int>(::GetLastError()));
    return false;
  }
  return true;
}

bool AppendAce(PACL acl, void* ace) {
  const ACE_HEADER* header = static_cast<const ACE_HEADER*>(ace);
  // MAXDWORD appends at the end, so entries keep the order in which they are copied; the entry is
  // copied byte for byte, flags included.
  if (!::AddAce(acl, ACL_REVISION, MAXDWORD, ace, header->AceSize)) {
    LOG_ERROR(L"AddAce failed - Error Code (%d).", static_cast<int>(::GetLastError()));
    return false;
  }
  return true;
}

// Entries of these types hold their SID right after the mask, 8 bytes in.
bool AceHoldsSid(const void* ace, PSID sid) {
  const ACE_HEADER* header = static_cast<const ACE_HEADER*>(ace);
  // Only types 0 to 3 (allowed, denied, system audit, system alarm) share the ACCESS_ALLOWED_ACE
  // layout; object entries and later types are never matched and are copied unchanged. A deny
  // entry for the same SID matches too.
  if (header->AceType > ACCESS_MAX_MS_V2_ACE_TYPE) return false;
  const ACCESS_ALLOWED_ACE* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
  return ::EqualSid(const_cast<DWORD*>(&allowed->SidStart), sid) != FALSE;
}

bool AppendGrant(PACL acl, DWORD accessMask, PSID sid, BYTE flags) {
  // AddAccessAllowedAce sets no flags and appends, so the new entry is the last one, and it is
  // fetched by AceCount - 1 to have its flags written.
  if (!::AddAccessAllowedAce(acl, ACL_REVISION, accessMask, sid)) {
    LOG_ERROR(L"AddAccessAllowedAce failed - Error Code (%d).", static_cast<int>(::GetLastError()));
    return false;
  }
  ACL_SIZE_INFORMATION info;
  void* ace = nullptr;
  if (!::GetAclInformation(acl, &info, sizeof(info), AclSizeInformation) ||
      !::GetAce(acl, info.AceCount - 1, &ace)) {
    LOG_ERROR(L"GetAce failed - Error Code (%d).", static_cast<int>(::GetLastError()));
    return false;
  }
  static_cast<ACE_HEADER*>(ace)->AceFlags = flags;
  return true;
}

}  // namespace

ScopedSetFileSecurityForTest::ScopedSetFileSecurityForTest(SetFileSecurityFn call)
    : ScopedOverride(g_testSetFileSecurity, call) {}

bool BuildDaclWithAccess(PACL currentDacl, PSID sid, DWORD accessMask, bool isDirectory,
                         ScopedHeapMem* newAcl) {
  if (sid == nullptr || newAcl == nullptr || !::IsValidSid(sid)) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  // With no DACL the sizes describe an empty ACL: zero entries and only the ACL header in use.
  ACL_SIZE_INFORMATION current = {0, sizeof(ACL), 0};
  if (currentDacl != nullptr &&
      !::GetAclInformation(currentDacl, &current, sizeof(current), AclSizeInformation)) {
    LOG_ERROR(L"GetAclInformation failed - Error Code (%d).", static_cast<int>(::GetLastError()));
    return false;
  }

  const DWORD grants = isDirectory ? 2 : 1;
  // ACCESS_ALLOWED_ACE already counts the SID's first DWORD, hence the subtraction. For Everyone
  // (12-byte SID) each grant takes 12 - 4 + 12 = 20 bytes, so a folder adds 40 bytes to the bytes
  // in use; dropped entries of the same SID only leave room unused.
  const DWORD size = current.AclBytesInUse +
                     grants * (sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + ::GetLengthSid(sid));
  newAcl->reset(::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, size));
  if (!newAcl->valid()) {
    LOG_ERROR(L"HeapAlloc failed - Error Code (%d).", static_cast<int>(::GetLastError()));
    return false;
  }
  PACL acl = static_cast<PACL>(newAcl->get());
  if (!::InitializeAcl(acl, size, ACL_REVISION)) {
    LOG_ERROR(L"InitializeAcl failed - Error Code (%d).", static_cast<int>(::GetLastError()));
    return false;
  }

  // Explicit entries come first; the first inherited one ends them.
  DWORD index = 0;
  // Assumes the canonical order, explicit entries before inherited ones; the break leaves index at
  // the first inherited entry for the second loop.
  for (; index < current.AceCount; ++index) {
    void* ace = nullptr;
    if (!::GetAce(currentDacl, index, &ace)) {
      LOG_ERROR(L"GetAce failed - Error Code (%d).", static_cast<int>(::GetLastError()));
      return false;
    }
    if (static_cast<ACE_HEADER*>(ace)->AceFlags & INHERITED_ACE) break;
    if (AceHoldsSid(ace, sid)) continue;  // replaced by the new grant
    if (!AppendAce(acl, ace)) return false;
  }

  // For a folder, the first entry applies only to files created inside it; the second applies to
  // the folder itself and is inherited by its subfolders.
  if (isDirectory) {
    if (!AppendGrant(acl, accessMask, sid, OBJECT_INHERIT_ACE | INHERIT_ONLY_ACE) ||
        !AppendGrant(acl, accessMask, sid, CONTAINER_INHERIT_ACE)) {
      return false;
    }
  } else if (!AppendGrant(acl, accessMask, sid, 0)) {
    return false;
  }

  // Inherited entries are copied as they are, including any for the same SID. With no DACL at all
  // both loops are empty and the ACL holds the grant alone.
  for (; index < current.AceCount; ++index) {
    void* ace = nullptr;
    if (!::GetAce(currentDacl, index, &ace)) {
      LOG_ERROR(L"GetAce failed - Error Code (%d).", static_cast<int>(::GetLastError()));
      return false;
    }
    if (!AppendAce(acl, ace)) return false;
  }
  return true;
}

bool AddAccessRights(const wchar_t* path, const wchar_t* accountName, DWORD accessMask) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (path == nullptr || accountName == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }

  AccountSidHolder sid;
  if (!sid.Resolve(accountName)) return false;

  ScopedHeapMem fileDescriptor;
  if (!ReadFileDacl(path, &fileDescriptor)) return false;

  // The new absolute descriptor on the stack gets no owner or group; only
  // DACL_SECURITY_INFORMATION is written, so those parts are not applied.
  SECURITY_DESCRIPTOR newDescriptor;
  if (!::InitializeSecurityDescriptor(&newDescriptor, SECURITY_DESCRIPTOR_REVISION)) {
    LOG_ERROR(L"InitializeSecurityDescriptor failed - Error Code (%d).",
              static_cast<int>(::GetLastError()));
    return false;
  }
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL currentDacl = nullptr;
  // currentDacl points into fileDescriptor's buffer, which stays alive until BuildDaclWithAccess
  // has copied the entries.
  if (!::GetSecurityDescriptorDacl(fileDescriptor.get(), &present, &currentDacl, &defaulted)) {
    LOG_ERROR(L"GetSecurityDescriptorDacl failed - Error Code (%d).",
              static_cast<int>(::GetLastError()));
    return false;
  }
  // A DACL marked absent is handled like having none.
  if (!present) currentDacl = nullptr;

  // Any folder, whatever other attributes it carries (read-only, not indexed...).
  const bool isDirectory = FolderExists(path);
  // The descriptor will point into this buffer, so it has to live until the write below.
  ScopedHeapMem newAcl;
  if (!BuildDaclWithAccess(currentDacl, sid.get(), accessMask, isDirectory, &newAcl)) {
    return false;
  }
  if (!::SetSecurityDescriptorDacl(&newDescriptor, TRUE, static_cast<PACL>(newAcl.get()), FALSE)) {
    LOG_ERROR(L"SetSecurityDescriptorDacl failed - Error Code (%d).",
              static_cast<int>(::GetLastError()));
    return false;
  }
  if (!CopyInheritanceControl(fileDescriptor.get(), &newDescriptor)) return false;

  const SetFileSecurityFn setFileSecurity =
      g_testSetFileSecurity != nullptr ? g_testSetFileSecurity : ::SetFileSecurityW;
  if (!setFileSecurity(path, DACL_SECURITY_INFORMATION, &newDescriptor)) {
    LOG_ERROR(L"SetFileSecurity failed for (%s) - Error Code (%d).", path,
              static_cast<int>(::GetLastError()));
    return false;
  }
  return true;
}

// The first three characters are taken as the volume root: C:\Program Files\App gives C:\; a path
// shorter than three characters gives fewer.
bool AddAccessRightsToCVIfNTFS(const wchar_t* path) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (path == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }

  wchar_t root[4] = {};
  for (int i = 0; i < 3 && path[i] != L'\0'; ++i) root[i] = path[i];
  // Label and serial stay unasked: some systems fail the call for them.
  wchar_t fileSystem[MAX_PATH + 1] = {};
  if (!::GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, nullptr, fileSystem,
                               MAX_PATH + 1)) {
    LOG_WARN(L"GetVolumeInformation failed for (%s) - Error Code (%d).", root,
             static_cast<int>(::GetLastError()));
    return true;
  }
  // Compared case-insensitively; FAT32 or exFAT, for example, end here with success and no change.
  if (::lstrcmpiW(fileSystem, L"NTFS") != 0) {
    LOG_INFO(L"File system of (%s) is (%s): no change.", root, fileSystem);
    return true;
  }
  const bool granted = AddAccessRights(path, L"Everyone", kInstallFolderEveryoneAccess);
  return granted;
}
