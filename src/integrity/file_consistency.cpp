#include "integrity/file_consistency.h"

#include <io.h>

#include <cstdio>

#include "integrity/file_checksum.h"
#include "integrity/md5.h"
#include "integrity/md5_text.h"
#include "platform/scoped_types.h"
#include "run/log.h"

namespace {

// What one check compares, taken from either kind of record.
struct Expected {
  DWORD fileLength;
  const DWORD* crc32;  // null: the record carries no CRC-32
  const char* md5Text;
};

// Logs in the name of the public function that runs the check.
#define CHECK_LOG(level, ...) WriteLog(nullptr, (level), kLogTag, caller, __FILE__, __LINE__, __VA_ARGS__)

DWORD RunChecks(const wchar_t* filePath, const Expected& expected, const char* caller) {
  {
    ScopedCrtFile file(_wfopen(filePath, L"rb"));
    if (!file) {
      CHECK_LOG(LOG_LEVEL_ERROR, L"open failed (%s), Err (%u)", filePath, ::GetLastError());
      return CONSISTENCY_ERROR_OPEN_FAILED;
    }
    // The whole 64-bit length: a file 4 GiB longer than the record must not pass.
    long long length = _filelengthi64(_fileno(file.get()));
    if (length < 0) {
      CHECK_LOG(LOG_LEVEL_ERROR, L"file length unknown (%s), Err (%u)", filePath,
                ::GetLastError());
      return CONSISTENCY_ERROR_OPEN_FAILED;
    }
    if (static_cast<unsigned long long>(length) != expected.fileLength) {
      CHECK_LOG(LOG_LEVEL_ERROR, L"File length mismatch In INI (%u), From file (%I64u)",
                expected.fileLength, static_cast<unsigned long long>(length));
      return CONSISTENCY_ERROR_LENGTH_MISMATCH;
    }
  }

  if (expected.crc32 != nullptr) {
    DWORD crc = 0;
    if (!CalculateCheckSum(filePath, &crc)) {
      CHECK_LOG(LOG_LEVEL_ERROR, L"CalculateCheckSum failed.");
      return CONSISTENCY_ERROR_CRC_FAILED;
    }
    if (crc != *expected.crc32) {
      CHECK_LOG(LOG_LEVEL_ERROR, L"Checksum mismatch In INI (%u), From file (%u)", *expected.crc32,
                crc);
      return CONSISTENCY_ERROR_CRC_MISMATCH;
    }
  }

  BYTE digest[kMd5DigestSize] = {};
  {
    ScopedFileHandle handle(::CreateFileW(filePath, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) {
      CHECK_LOG(LOG_LEVEL_ERROR, L"CreateFile failed (%s), Err (%u)", filePath, ::GetLastError());
      return CONSISTENCY_ERROR_MD5_FAILED;
    }
    CMd5 CheckSumCalc;
    if (!CheckSumCalc.CalculateMD5(handle.get(), digest)) {
      CHECK_LOG(LOG_LEVEL_ERROR, L"CheckSumCalc.CalculateMD5 failed.");
      return CONSISTENCY_ERROR_MD5_FAILED;
    }
  }
  char computed[kMd5TextLength + 1] = {};
  FormatMD5Text(digest, computed, sizeof(computed));
  if (!IsSameMD5Text(expected.md5Text, computed)) {
    CHECK_LOG(LOG_LEVEL_ERROR, L"MD5 mismatch In INI (%S), From file (%S)", expected.md5Text,
              computed);
    return CONSISTENCY_ERROR_MD5_MISMATCH;
  }
  return ERROR_SUCCESS;
}

#undef CHECK_LOG

BOOL CheckPackage(const wchar_t* filePath, const PackageFileInfo* info, bool withCrc,
                  DWORD* errorCode, const char* caller) {
  WriteLog(nullptr, LOG_LEVEL_INFO, kLogTag, caller, __FILE__, __LINE__, L"start.");
  if (errorCode == nullptr) {
    WriteLog(nullptr, LOG_LEVEL_ERROR, kLogTag, caller, __FILE__, __LINE__, L"NULL error code.");
    return FALSE;
  }
  if (filePath == nullptr || info == nullptr) {
    WriteLog(nullptr, LOG_LEVEL_ERROR, kLogTag, caller, __FILE__, __LINE__,
             L"Invalid Parameters.");
    *errorCode = CONSISTENCY_ERROR_INVALID_PARAMETERS;
    return FALSE;
  }
  Expected expected = {info->fileLength, withCrc ? &info->crc32 : nullptr, info->md5Text};
  DWORD result = RunChecks(filePath, expected, caller);
  if (result != ERROR_SUCCESS) {
    *errorCode = result;
    return FALSE;
  }
  WriteLog(nullptr, LOG_LEVEL_INFO, kLogTag, caller, __FILE__, __LINE__, L"end.");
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
  if (filePath == nullptr || info == nullptr) {
    LOG_ERROR(L"Invalid parameter.");
    return FALSE;
  }
  Expected expected = {info->fileLength, nullptr, info->md5Text};
  if (RunChecks(filePath, expected, __func__) != ERROR_SUCCESS) return FALSE;
  LOG_INFO(L"End.");
  return TRUE;
}
