// What the program needs to build the authorization that lets an old agent's
// uninstaller run without asking for the uninstall password.
//
// State:
//   this library's config\agent.ini
//     [MACHINE]   avdata=...  (GetAvData)   mac=...  (getMAC)
//     [UNINSTALL] masterseed=<hex>          (the key of DeriveMasterKey)
//   the old installation's folder
//     config\agentstore.ini  item 2 (150 bytes): the uninstall password
//                            details, UTF-16 text, zero-padded
//     config\agent.ini [CLIENT] guid=...             (GetClientGUIDFromPath)
//                               guidprotected=<hex>  (GetClientGUIDFromPathDecrypted)
//
// DeriveMasterKey is HMAC-SHA-256 keyed with masterseed over the machine
// text and the GUID text; GenerateCipher is HMAC-SHA-256 keyed with that key
// over the direction, a text and the GUID text, as upper-case hex. No key is
// built into the code.
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "../common/export_guard.h"
#include "../common/hex_codec.h"
#include "../common/ini_value.h"
#include "agent_files.h"
#include "keyed_digest.h"
#include "platform/wide_string.h"
#include "proxy_secret.h"
#include "vexamisc.h"

namespace {

const wchar_t kMachineSection[] = L"MACHINE";
const wchar_t kUninstallSection[] = L"UNINSTALL";
const wchar_t kClientSection[] = L"CLIENT";
const char kClientGuidUse[] = "vexamisc client guid";
// The password details are item 2 of the old installation's store and take a fixed 150 bytes,
// which is 75 UTF-16 units; the last unit must be zero for the item to be accepted.
constexpr DWORD kPasswordDetailsItem = 2;
constexpr DWORD kPasswordDetailsSize = 150;

// Sets the thread's last error and yields false, so one return both refuses and explains; Refuse
// does the same for the 0/1 byte results of the exports.
bool Fail(DWORD error) {
  ::SetLastError(error);
  return false;
}

unsigned char Refuse(DWORD error) {
  ::SetLastError(error);
  return 0;
}

// An empty value counts as invalid data, not success. Text that CopyWide cannot fit into capacity
// gives ERROR_INSUFFICIENT_BUFFER. Both cases return 0.
unsigned char CopyOut(const std::wstring& text, wchar_t* out, DWORD capacity) {
  if (text.empty()) return Refuse(ERROR_INVALID_DATA);
  if (!CopyWide(out, capacity, text.c_str())) return Refuse(ERROR_INSUFFICIENT_BUFFER);
  return 1;
}

// Empties the buffer before any read, so a failure after this point leaves the caller an empty
// string rather than old text.
bool CheckOut(wchar_t* out, DWORD capacity) {
  if (out == nullptr || capacity == 0) return Fail(ERROR_INVALID_PARAMETER);
  out[0] = L'\0';
  return true;
}

// A missing ini path or key returns 0 with the last error the helper left, while an empty value is
// refused as ERROR_INVALID_DATA by CopyOut.
unsigned char ReadOwnSetting(const wchar_t* section, const wchar_t* key, wchar_t* out,
                             DWORD capacity) {
  std::wstring ini;
  std::wstring value;
  if (!CheckOut(out, capacity) || !GetAgentIniPath(&ini) ||
      !ReadIniText(ini, section, key, &value)) {
    return 0;
  }
  return CopyOut(value, out, capacity);
}

// config\agent.ini of the installation in folder.
std::wstring InstallationIni(const wchar_t* folder) {
  // The backslash is added only when missing: "C:\Agent" and "C:\Agent\" both give
  // "C:\Agent\config\agent.ini", and an empty folder gives the relative "config\agent.ini".
  std::wstring path(folder);
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  return path + L"config\\agent.ini";
}

// Two bytes per character and no terminator: L"ab" gives 4 bytes.
std::vector<BYTE> Utf16Bytes(const wchar_t* text) {
  const BYTE* bytes = reinterpret_cast<const BYTE*>(text);
  return std::vector<BYTE>(bytes, bytes + std::wcslen(text) * sizeof(wchar_t));
}

// text, two zero bytes, then context.
std::vector<BYTE> JoinTexts(const wchar_t* text, const wchar_t* context) {
  // The zero pair keeps different splits apart, so machine "ab" with GUID "c" gives a different
  // message from "a" with "bc".
  std::vector<BYTE> message = Utf16Bytes(text);
  message.push_back(0);
  message.push_back(0);
  std::vector<BYTE> tail = Utf16Bytes(context);
  message.insert(message.end(), tail.begin(), tail.end());
  return message;
}

// Shared by both GUID exports: decrypt chooses the guidprotected key, whose value is opened with
// the same use text that WriteClientGUIDToPath protects it with, instead of the plain guid key.
unsigned char ReadClientGuid(const wchar_t* path, DWORD pathCapacity, wchar_t* guid,
                             DWORD guidCapacity, bool decrypt) {
  // pathCapacity is only checked to be nonzero; the path itself is read up to its terminator.
  if (path == nullptr || path[0] == L'\0' || pathCapacity == 0 || !CheckOut(guid, guidCapacity)) {
    return Refuse(ERROR_INVALID_PARAMETER);
  }
  std::wstring stored;
  if (!ReadIniText(InstallationIni(path), kClientSection, decrypt ? L"guidprotected" : L"guid",
                   &stored)) {
    return 0;
  }
  if (!decrypt) return CopyOut(stored, guid, guidCapacity);
  std::wstring clear;
  // The clear GUID is wiped after the copy whether or not it fit.
  if (!UnprotectSecretFor(kClientGuidUse, stored, &clear)) return 0;
  unsigned char ok = CopyOut(clear, guid, guidCapacity);
  ::SecureZeroMemory(&clear[0], clear.size() * sizeof(wchar_t));
  return ok;
}

}  // namespace

unsigned char __cdecl AIPreInstGetUninstPwdDetails(const wchar_t* configFolder, wchar_t* details,
                                                   DWORD capacity) {
  return GuardExport<unsigned char>(0, [&]() -> unsigned char {
    if (configFolder == nullptr || !CheckOut(details, capacity)) {
      return Refuse(ERROR_INVALID_PARAMETER);
    }
    HAGENTSTORE store = nullptr;
    if (!CLOpenDatabaseWithPath(&store, configFolder)) return 0;
    // Zero-filled, so any bytes the store does not write stay zero.
    wchar_t item[kPasswordDetailsSize / sizeof(wchar_t)] = {};
    unsigned char read =
        CLGetDataByType(store, kPasswordDetailsItem, CL_DATA_CATEGORY, kPasswordDetailsSize, item);
    // Taken before closing, since CLCloseDatabase could replace the error the read left.
    DWORD readError = ::GetLastError();
    CLCloseDatabase(store);
    if (!read) return Refuse(readError);
    // A value filling all 150 bytes has no terminator and is refused rather than read past the
    // end.
    const size_t length = ARRAYSIZE(item);
    unsigned char ok = item[length - 1] == L'\0'  // a terminator within the item
                           ? CopyOut(item, details, capacity)
                           : Refuse(ERROR_INVALID_DATA);
    ::SecureZeroMemory(item, sizeof item);
    return ok;
  });
}

// GetAvData and getMAC return [MACHINE] avdata and mac of this library's own agent.ini.
unsigned char __cdecl GetAvData(wchar_t* text, DWORD capacity) {
  return GuardExport<unsigned char>(0, [&]() -> unsigned char {
    return ReadOwnSetting(kMachineSection, L"avdata", text, capacity);
  });
}

unsigned char __cdecl getMAC(wchar_t* text, DWORD capacity) {
  return GuardExport<unsigned char>(0, [&]() -> unsigned char {
    return ReadOwnSetting(kMachineSection, L"mac", text, capacity);
  });
}

unsigned char __cdecl GetClientGUIDFromPath(const wchar_t* path, DWORD pathCapacity, wchar_t* guid,
                                            DWORD guidCapacity) {
  return GuardExport<unsigned char>(0, [&]() -> unsigned char {
    return ReadClientGuid(path, pathCapacity, guid, guidCapacity, false);
  });
}

unsigned char __cdecl GetClientGUIDFromPathDecrypted(const wchar_t* path, DWORD pathCapacity,
                                                     wchar_t* guid, DWORD guidCapacity) {
  return GuardExport<unsigned char>(0, [&]() -> unsigned char {
    return ReadClientGuid(path, pathCapacity, guid, guidCapacity, true);
  });
}

unsigned char __cdecl WriteClientGUIDToPath(const wchar_t* path, const wchar_t* guid,
                                            unsigned char encrypted) {
  return GuardExport<unsigned char>(0, [&]() -> unsigned char {
    if (path == nullptr || path[0] == L'\0' || guid == nullptr || guid[0] == L'\0') {
      return Refuse(ERROR_INVALID_PARAMETER);
    }
    if (!encrypted) return WriteIniText(InstallationIni(path), kClientSection, L"guid", guid);
    std::wstring hexText;
    if (!ProtectSecretFor(kClientGuidUse, guid, &hexText)) return 0;
    return WriteIniText(InstallationIni(path), kClientSection, L"guidprotected", hexText.c_str());
  });
}

unsigned char __cdecl DeriveMasterKey(const wchar_t* machine, const wchar_t* guid, BYTE* key,
                                      DWORD* keySize) {
  return GuardExport<unsigned char>(0, [&]() -> unsigned char {
    if (machine == nullptr || guid == nullptr || key == nullptr || keySize == nullptr ||
        machine[0] == L'\0' || guid[0] == L'\0') {
      return Refuse(ERROR_INVALID_PARAMETER);
    }
    // *keySize is both in and out: it must be at least kKeyedDigestSize on entry and is set to
    // that size only on success.
    if (*keySize < kKeyedDigestSize) return Refuse(ERROR_INSUFFICIENT_BUFFER);
    std::wstring ini;
    std::wstring seedText;
    std::vector<BYTE> seed;
    if (!GetAgentIniPath(&ini) || !ReadIniText(ini, kUninstallSection, L"masterseed", &seedText)) {
      return 0;
    }
    // An empty or undecodable masterseed is invalid data, while a missing one returns 0 with the
    // reader's error.
    if (seedText.empty() || !DecodeHex(seedText, &seed)) return Refuse(ERROR_INVALID_DATA);
    bool ok = ComputeKeyedDigest(seed, JoinTexts(machine, guid), key);
    ::SecureZeroMemory(seed.data(), seed.size());
    if (!ok) return 0;
    *keySize = kKeyedDigestSize;
    return 1;
  });
}

unsigned char __cdecl GenerateCipher(const wchar_t* text, const wchar_t* guid, const BYTE* key,
                                     DWORD keySize, wchar_t* out, DWORD capacity, DWORD direction) {
  return GuardExport<unsigned char>(0, [&]() -> unsigned char {
    // direction must be 0 or 1; text must be non-empty, but guid may be empty.
    if (text == nullptr || guid == nullptr || key == nullptr || keySize == 0 || direction > 1 ||
        text[0] == L'\0' || !CheckOut(out, capacity)) {
      return Refuse(ERROR_INVALID_PARAMETER);
    }
    // The message is the direction byte, the text, two zero bytes and the GUID. For example,
    // direction 1, text "ab" and GUID "c" give 01 61 00 62 00 00 00 63 00.
    std::vector<BYTE> message(1, static_cast<BYTE>(direction));
    std::vector<BYTE> joined = JoinTexts(text, guid);
    message.insert(message.end(), joined.begin(), joined.end());
    BYTE digest[kKeyedDigestSize] = {};
    if (!ComputeKeyedDigest(std::vector<BYTE>(key, key + keySize), message, digest)) return 0;
    // The hex text takes two characters per digest byte, so out needs room for twice
    // kKeyedDigestSize plus a terminator.
    unsigned char ok = CopyOut(EncodeHex(digest, sizeof digest), out, capacity);
    ::SecureZeroMemory(digest, sizeof digest);
    return ok;
  });
}
