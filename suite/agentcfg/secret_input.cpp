/*
 * Reads a secret from standard input and wipes what held it. ReadSecretLine drains the stream into
 * a fixed 64 KiB byte buffer, keeps the bytes before the first line end, converts them from UTF-8,
 * and zeroes the raw bytes whatever the outcome. WipeText zeroes a wide string before emptying it.
 */
#include "secret_input.h"

#include <windows.h>

#include <vector>

const wchar_t kStdinOption[] = L"--stdin";

namespace {

// Input past 65536 bytes is never read: the loop stops as soon as the buffer is full.
constexpr DWORD kMaxInput = 65536;

void WipeBytes(std::vector<char>* bytes) {
  if (!bytes->empty()) ::SecureZeroMemory(bytes->data(), bytes->size());
}

}  // namespace

void WipeText(std::wstring* text) {
  // clear() alone would leave the characters in the string's storage, so they are overwritten
  // first.
  if (!text->empty()) ::SecureZeroMemory(&(*text)[0], text->size() * sizeof(wchar_t));
  text->clear();
}

bool ReadSecretLine(std::wstring* line) {
  // Emptied first so that every false return leaves the line empty.
  WipeText(line);
  HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return false;
  std::vector<char> bytes(kMaxInput);
  DWORD used = 0;
  for (;;) {
    DWORD read = 0;
    if (used == kMaxInput ||
        !::ReadFile(input, bytes.data() + used, kMaxInput - used, &read, nullptr) || read == 0) {
      break;  // end of input (a closed pipe reads as an error)
    }
    used += read;
  }
  DWORD length = 0;
  while (length < used && bytes[length] != '\r' && bytes[length] != '\n') ++length;
  bool ok = false;
  if (length > 0) {
    // With MB_ERR_INVALID_CHARS a malformed UTF-8 sequence makes this size call return 0, so no
    // conversion is attempted.
    int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                     static_cast<int>(length), nullptr, 0);
    if (size > 0) {
      line->assign(static_cast<size_t>(size), L'\0');
      ok = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                 static_cast<int>(length), &(*line)[0], size) == size;
      if (!ok) WipeText(line);
    }
  }
  // Runs on every path once reading has started, whether or not a line was kept.
  WipeBytes(&bytes);
  return ok;
}
