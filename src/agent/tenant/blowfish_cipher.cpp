/*
 * Runs Blowfish in place over a buffer. RunBlocks checks the arguments and builds a key schedule
 * in a BlowfishSchedule, which zeroes the schedule when destroyed. It then enciphers or deciphers
 * each 8-byte block, stopping at the first failure. The two public functions differ only in
 * direction.
 */
#include "agent/tenant/blowfish_cipher.h"

#include <tomcrypt.h>

#include "run/log/log.h"

namespace {

// The key schedule, wiped when it goes.
class BlowfishSchedule {
 public:
  BlowfishSchedule() = default;
  ~BlowfishSchedule() { ::SecureZeroMemory(&key_, sizeof key_); }
  // Copying is deleted, so the schedule lives in one place and is wiped once.
  BlowfishSchedule(const BlowfishSchedule&) = delete;
  BlowfishSchedule& operator=(const BlowfishSchedule&) = delete;

  bool Set(const BYTE* key, DWORD keyLength) {
    // A round count of 0 asks libtomcrypt for the cipher's default. A key length outside the
    // cipher's limits fails here.
    const int status = blowfish_setup(key, static_cast<int>(keyLength), 0, &key_);
    if (status != CRYPT_OK) {
      LOG_ERROR(L"blowfish_setup failed: %S (key of %lu bytes).", error_to_string(status),
                keyLength);
      return false;
    }
    return true;
  }
  symmetric_key* get() { return &key_; }

 private:
  symmetric_key key_ = {};
};

bool RunBlocks(const BYTE* key, DWORD keyLength, BYTE* data, DWORD length, bool encrypt) {
  if (key == nullptr || data == nullptr || length % kBlowfishBlockSize != 0) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  BlowfishSchedule schedule;
  if (!schedule.Set(key, keyLength)) return false;
  // Example: length 24 runs blocks at offsets 0, 8 and 16. Length 0 runs none but still needs a
  // valid key.
  for (DWORD offset = 0; offset < length; offset += kBlowfishBlockSize) {
    BYTE* block = data + offset;
    const int status = encrypt ? blowfish_ecb_encrypt(block, block, schedule.get())
                               : blowfish_ecb_decrypt(block, block, schedule.get());
    if (status != CRYPT_OK) {
      LOG_ERROR(L"Blowfish block %lu failed: %S", offset / kBlowfishBlockSize,
                error_to_string(status));
      return false;
    }
  }
  return true;
}

}  // namespace

bool BlowfishEcbEncrypt(const BYTE* key, DWORD keyLength, BYTE* data, DWORD length) {
  return RunBlocks(key, keyLength, data, length, true);
}

bool BlowfishEcbDecrypt(const BYTE* key, DWORD keyLength, BYTE* data, DWORD length) {
  return RunBlocks(key, keyLength, data, length, false);
}
