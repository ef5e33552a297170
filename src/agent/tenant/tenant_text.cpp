/*
 * Converts between the tenant configuration's JSON text and its stored Base64 form. Decrypting
 * decodes the Base64, deciphers it with Blowfish under the key from GetTenantKey and strips the
 * padding that the last byte names. Encrypting pads, enciphers and encodes. Each call fetches its
 * own TenantKey and wipes it, and the intermediate buffers are zeroed before the return.
 */
#include "agent/tenant/tenant_text.h"

#include <cstring>
#include <string>
#include <vector>

#include "agent/tenant/base64_text.h"
#include "agent/tenant/blowfish_cipher.h"
#include "agent/tenant/tenant_key.h"
#include "run/log/log.h"

namespace {

void Wipe(std::vector<BYTE>* data) {
  if (!data->empty()) ::SecureZeroMemory(data->data(), data->size());
}

void Wipe(std::string* text) {
  if (!text->empty()) ::SecureZeroMemory(&(*text)[0], text->size());
}

// Deciphers the decoded data in place and finds the text's length.
bool DecipherAndUnpad(std::vector<BYTE>* data, DWORD size, DWORD* textLength) {
  const DWORD length = static_cast<DWORD>(data->size());
  // A length above size is refused because the deciphered bytes are copied into the caller's
  // buffer. Padding of at least one byte then leaves room for the terminator that the cleared
  // buffer supplies.
  if (length == 0 || length % kBlowfishBlockSize != 0 || length > size) {
    LOG_ERROR(L"The ciphertext is %lu bytes: not a non-zero multiple of 8 that fits %lu.", length,
              size);
    return false;
  }
  TenantKey key;
  if (!GetTenantKey(&key)) return false;
  if (!BlowfishEcbDecrypt(key.bytes, key.length, data->data(), length)) return false;
  // Example: 16 deciphered bytes ending in 3 give a text of 13 bytes. A last byte of 0, or one
  // above 8, is refused.
  const BYTE padding = (*data)[length - 1];
  if (padding < 1 || padding > kBlowfishBlockSize) {
    LOG_ERROR(L"Bad padding byte (%u).", static_cast<unsigned>(padding));
    return false;
  }
  *textLength = length - padding;
  return true;
}

}  // namespace

bool DecryptTenantText(const char* stored, DWORD length, char* json, DWORD size) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (stored == nullptr || json == nullptr || size == 0) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  std::memset(json, 0, size);
  std::vector<BYTE> data;
  // Checking length before decoding bounds the work. The decoded-size check keeps the result
  // within the plaintext limit.
  if (length > kTenantTextSize || !DecodeBase64(stored, length, &data) ||
      data.size() > kTenantTextSize) {
    LOG_ERROR(L"The stored text (%lu characters) is not Base64 of the expected form.", length);
    return false;
  }
  DWORD textLength = 0;
  const bool ok = DecipherAndUnpad(&data, size, &textLength);
  if (ok) std::memcpy(json, data.data(), textLength);
  Wipe(&data);
  return ok;
}

bool EncryptTenantText(const char* json, char* stored, DWORD size) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (json == nullptr || stored == nullptr || size == 0) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  std::memset(stored, 0, size);
  const size_t textLength = std::strlen(json);
  // At least one byte of padding; a whole block when the text fills its last one.
  const size_t paddedLength = textLength + kBlowfishBlockSize - textLength % kBlowfishBlockSize;
  if (paddedLength > kTenantTextSize) {
    LOG_ERROR(L"The text of %lu bytes is too long to store.", static_cast<DWORD>(textLength));
    return false;
  }
  TenantKey key;
  if (!GetTenantKey(&key)) return false;
  const BYTE padding = static_cast<BYTE>(paddedLength - textLength);
  std::vector<BYTE> data(paddedLength + 1, padding);
  std::memcpy(data.data(), json, textLength);
  const DWORD dataLength = static_cast<DWORD>(paddedLength);
  std::string text;
  bool ok = BlowfishEcbEncrypt(key.bytes, key.length, data.data(), dataLength) &&
            EncodeBase64(data.data(), dataLength, &text);
  Wipe(&data);
  // Base64 grows the ciphertext by a third, so this check binds before the padded-length one. A
  // 1536-byte ciphertext encodes to 2048 characters, which with the terminator no longer fits in
  // 2048.
  if (ok && text.size() + 1 > size) {
    LOG_ERROR(L"The stored text of %lu characters does not fit %lu.",
              static_cast<DWORD>(text.size()), size);
    ok = false;
  }
  if (ok) std::memcpy(stored, text.c_str(), text.size() + 1);
  Wipe(&text);
  return ok;
}
