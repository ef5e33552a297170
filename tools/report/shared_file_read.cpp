/*
 * Reads a whole file that another process may still be writing, renaming or deleting, and supplies
 * small helpers around it: a test for a plain file's existence, a test for the two not-found
 * errors, a UTF-16LE bytes-to-wide-text conversion and a path that ends in a backslash. Only
 * ReadSharedFile opens a handle. The other helpers work on names, codes or bytes already in hand.
 */
#include "shared_file_read.h"

#include "platform/scoped_types.h"

namespace {

// Files larger than this are not read whole: no result file or log of the
// program comes near it.
constexpr ULONGLONG kMaxReadBytes = 256ULL * 1024 * 1024;
// Each ReadFile call asks for at most this much, into a buffer on the stack of ReadSharedFile.
constexpr DWORD kChunkBytes = 64 * 1024;

}  // namespace

bool ReadSharedFile(const std::wstring& path, std::string* bytes, DWORD* error,
                    FILETIME* lastWrite) {
  // The outputs are reset first. On a false return *bytes keeps whatever was appended before the
  // failure, and it is empty when the open itself failed.
  bytes->clear();
  *error = ERROR_SUCCESS;
  ScopedHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    *error = ::GetLastError();
    return false;
  }
  // A failed time query does not fail the read; the caller gets a zeroed FILETIME instead.
  if (lastWrite != nullptr && !::GetFileTime(file.get(), nullptr, nullptr, lastWrite)) {
    *lastWrite = FILETIME{};
  }
  // Read until the end as it is while reading: the program may append.
  char chunk[kChunkBytes];
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(file.get(), chunk, kChunkBytes, &read, nullptr)) {
      *error = ::GetLastError();
      return false;
    }
    // A successful read of zero bytes is the end of the file as it stood at that call, so bytes
    // the writer appends before then are included.
    if (read == 0) break;
    bytes->append(chunk, read);
    // The limit is checked after appending, so a too-large file returns false with just over 256
    // MiB in *bytes.
    if (bytes->size() > kMaxReadBytes) {
      *error = ERROR_FILE_TOO_LARGE;
      return false;
    }
  }
  return true;
}

bool SharedFileExists(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsAbsentFileError(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

std::wstring WideFromUtf16Le(const std::string& bytes, bool* oddByte) {
  const size_t count = bytes.size() / 2;
  std::wstring text;
  text.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const unsigned low = static_cast<unsigned char>(bytes[2 * i]);
    const unsigned high = static_cast<unsigned char>(bytes[2 * i + 1]);
    text.push_back(static_cast<wchar_t>(low | (high << 8)));
  }
  // Only a leading U+FEFF is dropped. For example, bytes FF FE 41 00 become 0xFEFF then 'A', which
  // gives "A". Bytes FE FF give 0xFFFE, which is kept.
  if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
  if (oddByte != nullptr) *oddByte = (bytes.size() % 2) != 0;
  return text;
}

std::wstring WithTrailingBackslash(const std::wstring& programFolder) {
  // A path ending in either separator is returned as it is; "C:\p" becomes "C:\p\".
  if (programFolder.empty() || programFolder.back() == L'\\' || programFolder.back() == L'/') {
    return programFolder;
  }
  return programFolder + L'\\';
}
