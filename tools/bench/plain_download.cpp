// plaindl: the plainest download a Win32 program can make, the yardstick of
// the download benchmark (scripts/bench.sh): one HTTP/1.0 GET over a Winsock
// socket, the body read in 1 MiB blocks and written to a file as it comes.
//   plaindl HOST PORT PATH LOCALFILE
// Exits with 0 when the body was stored, 1 otherwise. No proxy, no redirect,
// no checks beyond the status line: it only measures.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kBlock = 1024 * 1024;

SOCKET Connect(const char* host, const char* port) {
  addrinfo hints = {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, port, &hints, &found) != 0) return INVALID_SOCKET;
  SOCKET s = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  if (s != INVALID_SOCKET && connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) != 0) {
    closesocket(s);
    s = INVALID_SOCKET;
  }
  freeaddrinfo(found);
  return s;
}

bool SendAll(SOCKET s, const char* data, int length) {
  while (length > 0) {
    int sent = send(s, data, length, 0);
    if (sent <= 0) return false;
    data += sent;
    length -= sent;
  }
  return true;
}

bool WriteAll(HANDLE file, const char* data, DWORD length) {
  DWORD written = 0;
  return ::WriteFile(file, data, length, &written, nullptr) && written == length;
}

int Download(SOCKET s, const char* host, const char* path, const char* localFile) {
  char request[2048];
  int length =
      std::snprintf(request, sizeof request, "GET %s HTTP/1.0\r\nHost: %s\r\n\r\n", path, host);
  if (length <= 0 || length >= static_cast<int>(sizeof request) || !SendAll(s, request, length)) {
    return 1;
  }
  HANDLE file = ::CreateFileA(localFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  std::vector<char> buffer(kBlock);
  bool headerDone = false;
  bool ok = true;
  size_t held = 0;  // header bytes gathered so far
  for (;;) {
    int got = recv(s, buffer.data() + held, kBlock - static_cast<int>(held), 0);
    if (got < 0) ok = false;
    if (got <= 0) break;
    if (headerDone) {
      if (!WriteAll(file, buffer.data(), got)) ok = false;
      if (!ok) break;
      continue;
    }
    held += got;
    const char* end = nullptr;
    for (size_t i = 0; i + 3 < held; ++i) {
      if (std::memcmp(buffer.data() + i, "\r\n\r\n", 4) == 0) {
        end = buffer.data() + i + 4;
        break;
      }
    }
    if (end == nullptr) {
      if (held == static_cast<size_t>(kBlock)) ok = false;
      if (!ok) break;
      continue;
    }
    if (std::strncmp(buffer.data(), "HTTP/1.", 7) != 0 ||
        std::strncmp(buffer.data() + 8, " 200", 4) != 0) {
      ok = false;
      break;
    }
    headerDone = true;
    DWORD rest = static_cast<DWORD>(buffer.data() + held - end);
    if (rest > 0 && !WriteAll(file, end, rest)) {
      ok = false;
      break;
    }
    held = 0;
  }
  ::CloseHandle(file);
  return ok && headerDone ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: plaindl HOST PORT PATH LOCALFILE\n", stderr);
    return 2;
  }
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
  SOCKET s = Connect(argv[1], argv[2]);
  int result = 1;
  if (s != INVALID_SOCKET) {
    result = Download(s, argv[1], argv[3], argv[4]);
    closesocket(s);
  }
  WSACleanup();
  return result;
}
