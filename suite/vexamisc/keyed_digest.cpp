/*
 * Computes HMAC-SHA-256 through CryptoAPI. The key is hashed or zero-padded into a 64-byte block,
 * which is XORed into the inner and outer HMAC pads. The message is hashed after the inner pad,
 * and that digest is hashed after the outer pad. CryptProvider and CryptHash each own one
 * CryptoAPI handle and release it when they go out of scope, so every early return frees them.
 */
#include "keyed_digest.h"

#include <wincrypt.h>

namespace {

constexpr size_t kBlockSize = 64;

class CryptProvider {
 public:
  CryptProvider() {
    // A verify-only context needs no key container, and the AES provider type is the one that
    // offers SHA-256; on failure the handle stays 0, which callers test through get().
    if (!::CryptAcquireContextW(&handle_, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
      handle_ = 0;
    }
  }
  ~CryptProvider() {
    if (handle_ != 0) ::CryptReleaseContext(handle_, 0);
  }
  CryptProvider(const CryptProvider&) = delete;
  CryptProvider& operator=(const CryptProvider&) = delete;
  HCRYPTPROV get() const { return handle_; }

 private:
  HCRYPTPROV handle_ = 0;
};

class CryptHash {
 public:
  explicit CryptHash(HCRYPTPROV provider) {
    if (!::CryptCreateHash(provider, CALG_SHA_256, 0, 0, &handle_)) handle_ = 0;
  }
  ~CryptHash() {
    if (handle_ != 0) ::CryptDestroyHash(handle_);
  }
  CryptHash(const CryptHash&) = delete;
  CryptHash& operator=(const CryptHash&) = delete;
  HCRYPTHASH get() const { return handle_; }

 private:
  HCRYPTHASH handle_ = 0;
};

// SHA-256 of first followed by second into digest (kKeyedDigestSize bytes).
bool Sha256(HCRYPTPROV provider, const std::vector<BYTE>& first, const BYTE* second,
            DWORD secondSize, BYTE* digest) {
  CryptHash hash(provider);
  if (hash.get() == 0) return false;
  if (!first.empty() &&
      !::CryptHashData(hash.get(), first.data(), static_cast<DWORD>(first.size()), 0)) {
    return false;
  }
  // A zero size skips the call, so second may be null, as when a long key is hashed on its own.
  if (secondSize > 0 && !::CryptHashData(hash.get(), second, secondSize, 0)) return false;
  DWORD size = kKeyedDigestSize;
  return ::CryptGetHashParam(hash.get(), HP_HASHVAL, digest, &size, 0) && size == kKeyedDigestSize;
}

}  // namespace

bool ComputeKeyedDigest(const std::vector<BYTE>& key, const std::vector<BYTE>& message,
                        BYTE* digest) {
  CryptProvider provider;
  if (provider.get() == 0) return false;
  std::vector<BYTE> block(kBlockSize, 0);
  // Example: a 100-byte key becomes its 32-byte digest with bytes 32 to 63 left zero, while a
  // 20-byte key is copied in and the remaining 44 bytes stay zero.
  if (key.size() > kBlockSize) {
    if (!Sha256(provider.get(), key, nullptr, 0, block.data())) return false;
  } else {
    std::copy(key.begin(), key.end(), block.begin());
  }
  std::vector<BYTE> inner(kBlockSize);
  std::vector<BYTE> outer(kBlockSize);
  for (size_t i = 0; i < kBlockSize; ++i) {
    inner[i] = static_cast<BYTE>(block[i] ^ 0x36);
    outer[i] = static_cast<BYTE>(block[i] ^ 0x5C);
  }
  BYTE innerDigest[kKeyedDigestSize] = {};
  bool ok = Sha256(provider.get(), inner, message.data(), static_cast<DWORD>(message.size()),
                   innerDigest) &&
            Sha256(provider.get(), outer, innerDigest, kKeyedDigestSize, digest);
  ::SecureZeroMemory(block.data(), block.size());
  ::SecureZeroMemory(inner.data(), inner.size());
  ::SecureZeroMemory(outer.data(), outer.size());
  ::SecureZeroMemory(innerDigest, sizeof innerDigest);
  return ok;
}
