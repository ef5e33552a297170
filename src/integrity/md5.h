// MD5 (RFC 1321) behind the IMd5 interface. CMd5 holds no data of its own:
// every operation works on a caller-supplied MD5Context.
//
// The order of the eight virtual operations is part of the interface (code
// elsewhere in the suite calls them by position): do not reorder, insert or
// overload them, and keep the destructor out of the table.
#pragma once

#include <windows.h>

#include <cstddef>

constexpr size_t kMd5DigestSize = 16;

struct MD5Context {
  UINT32 count[2];              // bits hashed so far, low word first
  BYTE digest[kMd5DigestSize];  // written by MD5Final
  BYTE buffer[64];              // bytes not yet transformed
  UINT32 state[4];              // chaining value A, B, C, D
};

// Every operation returns 1 on success and 0 on failure; any missing pointer
// argument is a failure.
class IMd5 {
 public:
  // Hashes the file (8-bit path) read-only in binary mode.
  virtual BOOL CalculateFileMD5(const char* filePath, BYTE* digest) = 0;
  virtual BOOL CalculateBufferMD5(const BYTE* data, DWORD length, BYTE* digest) = 0;
  // Set *equal to 1 when the digest matches expected, else 0. Return 0 only
  // when the digest could not be computed.
  virtual BOOL CompareFileMD5(const char* filePath, const BYTE* expected, BOOL* equal) = 0;
  virtual BOOL CompareBufferMD5(const BYTE* data, DWORD length, const BYTE* expected,
                                BOOL* equal) = 0;
  virtual BOOL MD5Init(MD5Context* context) = 0;
  virtual BOOL MD5Update(MD5Context* context, const BYTE* data, DWORD length) = 0;
  virtual BOOL MD5Final(MD5Context* context) = 0;
  // One compression of 16 message words into state.
  virtual BOOL MD5Transform(const UINT32* block, UINT32* state) = 0;

 protected:
  ~IMd5() = default;  // not deleted through the interface
};

class CMd5 : public IMd5 {
 public:
  BOOL CalculateFileMD5(const char* filePath, BYTE* digest) override;
  BOOL CalculateBufferMD5(const BYTE* data, DWORD length, BYTE* digest) override;
  BOOL CompareFileMD5(const char* filePath, const BYTE* expected, BOOL* equal) override;
  BOOL CompareBufferMD5(const BYTE* data, DWORD length, const BYTE* expected, BOOL* equal) override;
  BOOL MD5Init(MD5Context* context) override;
  BOOL MD5Update(MD5Context* context, const BYTE* data, DWORD length) override;
  BOOL MD5Final(MD5Context* context) override;
  BOOL MD5Transform(const UINT32* block, UINT32* state) override;

  // Hashes what remains of an open file from its current position, with
  // ReadFile. The handle stays open; the caller closes it.
  BOOL CalculateMD5(HANDLE file, BYTE* digest);

 private:
  // Decodes 64 bytes into 16 little-endian words and transforms them.
  BOOL TransformBlock(const BYTE* block, UINT32* state);
};
