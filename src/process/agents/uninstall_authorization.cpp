/*
 * Builds the uninstall authorization in a fixed order. The old installation's password details are
 * read from its config folder, and the machine text and client GUID are read. A master key is
 * derived from the machine text and GUID, and both the machine text and the details are enciphered
 * with that key and GUID and joined. Every intermediate piece sits in a WipedBuffer, and after the
 * argument check each failure leaves the output empty.
 */
#include "process/agents/uninstall_authorization.h"

#include "platform/wide_string.h"
#include "platform/wiped_buffer.h"
#include "run/log/log.h"
#include "vexamisc.h"

namespace {

// Element counts of the fixed buffers; kTextSize bounds the config path, the details, the machine
// text and each cipher.
constexpr DWORD kTextSize = MAX_PATH;
constexpr DWORD kGuidSize = 100;
constexpr DWORD kKeySize = MAX_PATH;
constexpr BYTE kEncryptedGuidFromMajor = 10;

// Tries the AV data first and falls back to the MAC address; false only when both readers fail.
bool ReadMachineText(wchar_t* machine) {
  if (GetAvData(machine, kTextSize)) return true;
  LOG_WARN(L"Unable to read av data.. going for backup method");
  if (getMAC(machine, kTextSize)) return true;
  LOG_ERROR(L"Unable to get backup method ... hence returning");
  return false;
}

bool ReadClientGuid(const wchar_t* agentFolder, const AgentVersion& oldVersion, wchar_t* guid) {
  unsigned char found = 0;
  // An agent of major 10 or later goes to the decrypting reader, and an older one (for example
  // 9.x) goes to the plain reader.
  if (oldVersion.major >= kEncryptedGuidFromMajor) {
    LOG_INFO(L"Called for HXM");
    found = GetClientGUIDFromPathDecrypted(agentFolder, kTextSize, guid, kGuidSize);
  } else {
    LOG_INFO(L"Called for TDM");
    found = GetClientGUIDFromPath(agentFolder, kTextSize, guid, kGuidSize);
  }
  if (!found) LOG_ERROR(L"Client Data not found.");
  return found != 0;
}

}  // namespace

bool BuildUninstallAuthorization(const wchar_t* agentFolder, const AgentVersion& oldVersion,
                                 wchar_t* authorization, size_t capacity) {
  LOG_INFO(L"Entry.");
  ScopedExitLog exitLog(__func__, __FILE__, __LINE__, L"Exit.");
  // A zero capacity is refused before authorization[0] is written, since that write needs room for
  // one character.
  if (agentFolder == nullptr || authorization == nullptr || capacity == 0) {
    LOG_ERROR(L"Invalid arguments.");
    return false;
  }
  authorization[0] = L'\0';

  // The config folder is agentFolder followed by "\config\", so C:\A becomes C:\A\config\; this is
  // why agentFolder must come without a trailing backslash.
  wchar_t configFolder[kTextSize] = {};
  if (!CopyWide(configFolder, kTextSize, agentFolder) ||
      !AppendWide(configFolder, kTextSize, L"\\config\\")) {
    LOG_ERROR(L"Agent folder (%s) too long.", agentFolder);
    return false;
  }
  WipedBuffer<wchar_t, kTextSize> details;
  if (!AIPreInstGetUninstPwdDetails(configFolder, details.get(), kTextSize)) {
    LOG_ERROR(L"AIPreInstGetUninstPwdDetails() Failed with error(%u).", ::GetLastError());
    return false;
  }
  WipedBuffer<wchar_t, kTextSize> machine;
  if (!ReadMachineText(machine.get())) return false;
  WipedBuffer<wchar_t, kGuidSize> guid;
  if (!ReadClientGuid(agentFolder, oldVersion, guid.get())) return false;

  WipedBuffer<BYTE, kKeySize> key;
  // keySize starts as the buffer's capacity, and whatever DeriveMasterKey leaves in it is the key
  // length given to both cipher calls.
  DWORD keySize = kKeySize;
  if (!DeriveMasterKey(machine.get(), guid.get(), key.get(), &keySize)) {
    LOG_ERROR(L"Unable to perform required task.");
    return false;
  }
  // The machine text sealed for this client, then the old installation's
  // password details: the uninstaller checks both.
  WipedBuffer<wchar_t, kTextSize> machineCipher;
  WipedBuffer<wchar_t, kTextSize> detailsCipher;
  if (!GenerateCipher(machine.get(), guid.get(), key.get(), keySize, machineCipher.get(), kTextSize,
                      1) ||
      !GenerateCipher(details.get(), guid.get(), key.get(), keySize, detailsCipher.get(), kTextSize,
                      0)) {
    LOG_ERROR(L"Unable to genratecipher.");
    return false;
  }
  // Both parts must be non-empty even when both cipher calls report success, because the result is
  // just their concatenation.
  if (machineCipher.get()[0] == L'\0' || detailsCipher.get()[0] == L'\0') {
    LOG_ERROR(L"Empty buffer");
    return false;
  }
  // The result is the machine cipher followed directly by the details cipher, with no separator;
  // on overflow the partial text is zeroed so that no half-built authorization remains.
  if (!CopyWide(authorization, capacity, machineCipher.get()) ||
      !AppendWide(authorization, capacity, detailsCipher.get())) {
    ::SecureZeroMemory(authorization, capacity * sizeof(wchar_t));
    LOG_ERROR(L"Authorization does not fit %u characters.", static_cast<unsigned>(capacity));
    return false;
  }
  return true;
}
