// Builds product information files (MSICONF.DAT) for the platform tests.
#pragma once

#include <windows.h>

#include <vector>

#include "platform/crc32_calculator.h"
#include "platform/product_info_file.h"

namespace testing_support {

// A record with a recognisable pattern and the client version set.
inline std::vector<unsigned char> ProductRecord(BYTE major, BYTE minor) {
  std::vector<unsigned char> record(kProductInfoRecordSize);
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<unsigned char>(i * 7 + 3);
  record[kProductInfoMajorVersionOffset] = major;
  record[kProductInfoMinorVersionOffset] = minor;
  return record;
}

// Header word, CRC-32 of everything after offset 8, then the body.
inline std::vector<unsigned char> ProductInfoFile(const std::vector<unsigned char>& body) {
  Crc32Calculator calculator;
  DWORD crc = Crc32Calculator::Finish(calculator.Update(kCrc32Initial, body.data(), body.size()));
  std::vector<unsigned char> file = {0x4D, 0x53, 0x49, 0x43};
  for (int shift = 0; shift < 32; shift += 8)
    file.push_back(static_cast<unsigned char>(crc >> shift));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

}  // namespace testing_support
