/*
 * Finds which download source a URL comes from. It reads the agent's fixed-layout source record
 * from the blob store and tests each 1024-byte text field, in kSourceFields order, as a substring
 * of the URL. The first non-empty match sets the code; otherwise the caller's value stays.
 */
#include "agent/relay_minor/download_source.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "run/report/agent_data_items.h"
#include "run/report/client_blob_data.h"
#include "run/log/log.h"

namespace {

constexpr DWORD kSourceRecordSize = 8192;
constexpr DWORD kSourceFieldSize = 1024;

struct SourceField {
  DWORD offset;
  DWORD code;
};

// In the order the fields are tested; the first field found in the URL wins.
constexpr SourceField kSourceFields[] = {
    {3072, 1}, {4096, 1}, {0, 2}, {1024, 4}, {2048, 3},
};

// The field at offset as text, cut at its zero byte or at the field's end.
std::string FieldText(const std::vector<char>& record, DWORD offset) {
  const char* begin = record.data() + offset;
  // A field with no zero byte is taken as all 1024 bytes, so the read never runs into the next
  // field.
  const void* zero = std::memchr(begin, '\0', kSourceFieldSize);
  const size_t length = zero != nullptr ? static_cast<const char*>(zero) - begin : kSourceFieldSize;
  return std::string(begin, length);
}

std::string NarrowUrl(const wchar_t* url) {
  const int size = ::WideCharToMultiByte(CP_ACP, 0, url, -1, nullptr, 0, nullptr, nullptr);
  // size counts the terminator, so 1 means an empty URL and 0 a failed conversion. Both give empty
  // text, in which no field is found.
  if (size <= 1) return std::string();
  std::string text(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, url, -1, &text[0], size, nullptr, nullptr);
  text.resize(static_cast<size_t>(size) - 1);
  return text;
}

}  // namespace

bool GetAVDownloadSrc(const wchar_t* url, DWORD* source) {
  // Missing arguments still return true and leave *source untouched.
  if (url == nullptr || source == nullptr) return true;
  const std::string narrowUrl = NarrowUrl(url);
  std::vector<char> record(kSourceRecordSize, '\0');
  if (!GetClientBlobData(DB_ID_AV_DOWNLOAD_SOURCES, record.data(), kSourceRecordSize)) {
    // A failed read leaves every field empty, so nothing matches.
    std::fill(record.begin(), record.end(), '\0');
  }
  for (const SourceField& field : kSourceFields) {
    const std::string text = FieldText(record, field.offset);
    if (!text.empty() && narrowUrl.find(text) != std::string::npos) {
      *source = field.code;
      break;
    }
  }
  LOG_INFO(L"Calling DownloadFile, iAVDownloadSrc (%d)", static_cast<int>(*source));
  return true;
}
