/*
 * Reads company and product tags from a file with a fixed layout: a header, a signature at a set
 * offset, then two scrambled tag fields of fixed size. ReadProductInfo fills both outputs with
 * default tags first, so a caller gets the defaults on any failure. It overwrites them only after
 * both tags have been read and decoded. WidenProductTag converts a tag to a wide string through
 * the system ANSI code page.
 */
#include "product/location/product_info.h"

#include <cstring>

#include "platform/file_paths.h"
#include "platform/scoped_types.h"
#include "run/log/log.h"

// Bytes the file must hold at kProductInfoSignatureOffset.
const BYTE kProductInfoSignature[kProductInfoSignatureSize] = {'B', 'N', '@', '6'};
const char kDefaultCompanyTag[] = "Corvane Technologies";
const char kDefaultProductTag[] = "Norvale";

namespace {

// Bytes read first, from the start of the file.
constexpr DWORD kHeaderSize = 6;
// From the end of the header to the signature.
constexpr LONG kSkipToSignature = kProductInfoSignatureOffset - kHeaderSize;

// Reads up to size bytes; false only when ReadFile itself fails.
bool ReadUpTo(HANDLE file, void* buffer, DWORD size, DWORD* read) {
  *read = 0;
  // A short read is not an error here; each caller compares *read itself.
  return ::ReadFile(file, buffer, size, read, nullptr) != FALSE;
}

// Reads one scrambled tag field (at least one byte of it) and decodes it in
// place. The decoded text must end within the field.
bool ReadTag(HANDLE file, char* tag, const wchar_t* shortReadMessage) {
  BYTE field[kProductTagSize] = {};
  DWORD read = 0;
  // A read of at least one byte is accepted; the rest of the field keeps its initial zeros before
  // decoding.
  if (!ReadUpTo(file, field, sizeof field, &read) || read < 1) {
    LOG_ERROR(L"%s", shortReadMessage);
    return false;
  }
  for (BYTE& b : field) b = UnscrambleTagByte(b);
  // A decoded field without any zero byte would not be a terminated string, so it is refused.
  if (std::memchr(field, 0, sizeof field) == nullptr) {
    LOG_ERROR(L"Tag without terminator.");
    return false;
  }
  // tag must hold kProductTagSize bytes.
  std::memcpy(tag, field, sizeof field);
  return true;
}

}  // namespace

bool ReadProductInfo(const wchar_t* file, char* company, char* product) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (file == nullptr || company == nullptr || product == nullptr) {
    LOG_ERROR(L"NULL parameter found.");
    return false;
  }
  // Each output must hold kProductTagSize bytes. The defaults are written before any further
  // check, so they remain on every failure after the null test.
  std::memset(company, 0, kProductTagSize);
  std::memset(product, 0, kProductTagSize);
  std::memcpy(company, kDefaultCompanyTag, sizeof kDefaultCompanyTag);
  std::memcpy(product, kDefaultProductTag, sizeof kDefaultProductTag);

  if (!PathExists(file)) {
    LOG_ERROR(L"_waccess failed.");
    return false;
  }
  ScopedHandle handle(::CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle) {
    LOG_ERROR(L"_wopen failed.");
    return false;
  }

  BYTE header[kHeaderSize];
  DWORD read = 0;
  // Exactly the header size must be read.
  if (!ReadUpTo(handle.get(), header, sizeof header, &read) || read != sizeof header) {
    LOG_ERROR(L"_read 1 failed.");
    return false;
  }
  BYTE signature[kProductInfoSignatureSize];
  // The seek is relative to the end of the header, so the signature is read at
  // kProductInfoSignatureOffset from the start of the file.
  if (::SetFilePointer(handle.get(), kSkipToSignature, nullptr, FILE_CURRENT) ==
          INVALID_SET_FILE_POINTER ||
      !ReadUpTo(handle.get(), signature, sizeof signature, &read) || read != sizeof signature ||
      std::memcmp(signature, kProductInfoSignature, sizeof signature) != 0) {
    LOG_ERROR(L"_read 2 failed.");
    return false;
  }

  char companyTag[kProductTagSize];
  char productTag[kProductTagSize];
  // The company field directly follows the signature, and the product field follows the company
  // field.
  if (!ReadTag(handle.get(), companyTag, L"_read 3 failed.") ||
      !ReadTag(handle.get(), productTag, L"_read 4 failed.")) {
    return false;
  }
  handle.reset();
  // The outputs are changed only after both tags succeed, so a failing second tag leaves both
  // defaults in place.
  std::memcpy(company, companyTag, kProductTagSize);
  std::memcpy(product, productTag, kProductTagSize);
  return true;
}

std::wstring WidenProductTag(const char* tag) {
  wchar_t wide[kProductTagSize] = {};
  // The length -1 converts through the terminator. A tag whose text does not fit kProductTagSize
  // wide characters fails and yields an empty string.
  if (::MultiByteToWideChar(CP_ACP, 0, tag, -1, wide, static_cast<int>(kProductTagSize)) == 0) {
    LOG_WARN(L"MultiByteToWideChar failed - errorcode(%d).", static_cast<int>(::GetLastError()));
    wide[0] = L'\0';
  }
  // Built from the terminated buffer, so the string ends at the first zero.
  return wide;
}
