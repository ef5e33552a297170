#include "integrity/file_consistency.h"

#include <cstring>

#include "integrity/md5.h"
#include "integrity/md5_text.h"
#include "integrity/read_buffer.h"
#include "integrity/sha256_text.h"
#include "platform/crc32_calculator.h"
#include "platform/scoped_types.h"
#include "platform/sha256.h"
#include "run/log/log.h"

namespace {

// What one check compares, taken from either kind of record.
struct Expected {
  DWORD fileLength;
  const DWORD* crc32;  // null: the record carries no CRC-32
  const char* md5Text;
  const ManifestSha256* sha256;
};

// The sums of one pass over the file.
struct Sums {
  bool readFailed = false;
  DWORD readError = ERROR_SUCCESS;
  DWORD crc = 0;
  BYTE digest[kMd5DigestSize] = {};
  BYTE sha256[kSha256DigestSize] = {};
};

// Reads source once, front to back, folding each block into the CRC-32, the
// MD5 and the SHA-256 as asked (the SHA-256 only with the MD5).
void SumFile(HANDLE source, bool withCrc, bool withMd5, bool withSha256, Sums* sums) {
  ReadBuffer buffer;
  if (!buffer.valid()) {
    sums->readFailed = true;
    sums->readError = ERROR_NOT_ENOUGH_MEMORY;
    return;
  }
  Crc32Calculator calculator;
  DWORD crc = kCrc32Initial;
  CMd5 md5;
  MD5Context context;
  md5.MD5Init(&context);
  Sha256 sha256;
  withSha256 = withSha256 && withMd5;
  for (;;) {
    DWORD read = 0;
    if (!buffer.Fill(source, &read)) {
      sums->readFailed = true;
      sums->readError = ::GetLastError();
      return;
    }
    if (read == 0) break;
    if (withCrc) crc = calculator.Update(crc, buffer.data(), read);
    if (withMd5) md5.MD5Update(&context, buffer.data(), read);
    if (withSha256) sha256.Update(buffer.data(), read);
  }
  sums->crc = Crc32Calculator::Finish(crc);
  if (withMd5) {
    md5.MD5Final(&context);
    std::memcpy(sums->digest, context.digest, kMd5DigestSize);
  }
  if (withSha256) sha256.Final(sums->sha256);
}

// The SHA-256 step, where the record carries a value: a mismatch, and a
// value that is no digest, end the check as an MD5 mismatch does.
DWORD CheckSha256(const ManifestSha256& expected, const BYTE* computed, const char* caller) {
  if (expected.expectation == Sha256Expectation::kNone) return ERROR_SUCCESS;
  if (expected.expectation != Sha256Expectation::kDigest) {
    VEXA_LOG_AS(caller, LOG_LEVEL_ERROR, L"SHA-256 In INI is not %u hexadecimal digits.",
                static_cast<unsigned>(kSha256TextLength));
    return CONSISTENCY_ERROR_MD5_MISMATCH;
  }
  if (std::memcmp(expected.digest, computed, kSha256DigestSize) == 0) return ERROR_SUCCESS;
  char expectedText[kSha256TextLength + 1] = {};
  char computedText[kSha256TextLength + 1] = {};
  FormatSha256Text(expected.digest, expectedText, sizeof(expectedText));
  FormatSha256Text(computed, computedText, sizeof(computedText));
  VEXA_LOG_AS(caller, LOG_LEVEL_ERROR, L"SHA-256 mismatch In INI (%S), From file (%S)",
              expectedText, computedText);
  return CONSISTENCY_ERROR_MD5_MISMATCH;
}

// Length, CRC-32, MD5, SHA-256, in that order: the first difference decides
// the result. The file is read once for every sum.
DWORD RunChecks(const wchar_t* filePath, const Expected& expected, const char* caller) {
  // Shared for reading and writing, as a C runtime open shares it.
  ScopedHandle file(::CreateFileW(filePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) {
    VEXA_LOG_AS(caller, LOG_LEVEL_ERROR, L"open failed (%s), Err (%u)", filePath, ::GetLastError());
    return CONSISTENCY_ERROR_OPEN_FAILED;
  }
  // The whole 64-bit length: a file 4 GiB longer than the record must not pass.
  LARGE_INTEGER length;
  if (!::GetFileSizeEx(file.get(), &length)) {
    VEXA_LOG_AS(caller, LOG_LEVEL_ERROR, L"file length unknown (%s), Err (%u)", filePath,
                ::GetLastError());
    return CONSISTENCY_ERROR_OPEN_FAILED;
  }
  if (static_cast<unsigned long long>(length.QuadPart) != expected.fileLength) {
    VEXA_LOG_AS(caller, LOG_LEVEL_ERROR, L"File length mismatch In INI (%u), From file (%I64u)",
                expected.fileLength, static_cast<unsigned long long>(length.QuadPart));
    return CONSISTENCY_ERROR_LENGTH_MISMATCH;
  }

  // The MD5 is read through a handle that shares the file with readers only:
  // a file that someone holds open for writing fails that step.
  ScopedHandle md5File(::CreateFileW(filePath, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  DWORD md5OpenError = md5File ? ERROR_SUCCESS : ::GetLastError();
  bool withCrc = expected.crc32 != nullptr;
  bool withSha256 = expected.sha256->expectation == Sha256Expectation::kDigest;
  Sums sums;
  if (withCrc || md5File) {
    SumFile(md5File ? md5File.get() : file.get(), withCrc, md5File.valid(), withSha256, &sums);
  }

  if (withCrc) {
    if (sums.readFailed) {
      VEXA_LOG_AS(caller, LOG_LEVEL_ERROR, L"read failed (%s), Err (%u)", filePath, sums.readError);
      VEXA_LOG_AS(caller, LOG_LEVEL_ERROR, L"CalculateCheckSum failed.");
      return CONSISTENCY_ERROR_CRC_FAILED;
    }
    if (sums.crc != *expected.crc32) {
      VEXA_LOG_AS(caller, LOG_LEVEL_ERROR, L"Checksum mismatch In INI (%u), From file (%u)",
                  *expected.crc32, sums.crc);
      return CONSISTENCY_ERROR_CRC_MISMATCH;
    }
  }

  if (!md5File) {
    VEXA_LOG_AS(caller, LOG_LEVEL_ERROR, L"CreateFile failed (%s), Err (%u)", filePath,
                md5OpenError);
    return CONSISTENCY_ERROR_MD5_FAILED;
  }
  if (sums.readFailed) {
    VEXA_LOG_AS(caller, LOG_LEVEL_ERROR, L"ReadFile failed, Err (%u)", sums.readError);
    VEXA_LOG_AS(caller, LOG_LEVEL_ERROR, L"CheckSumCalc.CalculateMD5 failed.");
    return CONSISTENCY_ERROR_MD5_FAILED;
  }
  char computed[kMd5TextLength + 1] = {};
  FormatMD5Text(sums.digest, computed, sizeof(computed));
  if (!IsSameMD5Text(expected.md5Text, computed)) {
    VEXA_LOG_AS(caller, LOG_LEVEL_ERROR, L"MD5 mismatch In INI (%S), From file (%S)",
                expected.md5Text, computed);
    return CONSISTENCY_ERROR_MD5_MISMATCH;
  }
  return CheckSha256(*expected.sha256, sums.sha256, caller);
}

BOOL CheckPackage(const wchar_t* filePath, const PackageFileInfo* info, bool withCrc,
                  DWORD* errorCode, const char* caller) {
  VEXA_LOG_AS(caller, LOG_LEVEL_INFO, L"start.");
  LOG_EXIT_ON_RETURN_AS(caller);
  if (errorCode == nullptr) {
    VEXA_LOG_AS(caller, LOG_LEVEL_ERROR, L"NULL error code.");
    return FALSE;
  }
  if (filePath == nullptr || info == nullptr) {
    VEXA_LOG_AS(caller, LOG_LEVEL_ERROR, L"Invalid Parameters.");
    *errorCode = CONSISTENCY_ERROR_INVALID_PARAMETERS;
    return FALSE;
  }
  Expected expected = {info->fileLength, withCrc ? &info->crc32 : nullptr, info->md5Text,
                       &info->sha256};
  DWORD result = RunChecks(filePath, expected, caller);
  if (result != ERROR_SUCCESS) {
    *errorCode = result;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOL CheckFileConsistency(const wchar_t* filePath, const PackageFileInfo* info, DWORD* errorCode) {
  return CheckPackage(filePath, info, true, errorCode, __func__);
}

BOOL VerifyCheckFileConsistency(const wchar_t* filePath, const PackageFileInfo* info,
                                DWORD* errorCode) {
  return CheckPackage(filePath, info, false, errorCode, __func__);
}

BOOL VerifyBuildConsistency(const wchar_t* filePath, const BuildFileInfo* info) {
  LOG_INFO(L"Start.");
  ScopedExitLog exitLog(__func__, __FILE__, __LINE__, L"End.");
  if (filePath == nullptr || info == nullptr) {
    LOG_ERROR(L"Invalid parameter.");
    return FALSE;
  }
  Expected expected = {info->fileLength, nullptr, info->md5Text, &info->sha256};
  return RunChecks(filePath, expected, __func__) == ERROR_SUCCESS ? TRUE : FALSE;
}
