// A minimal HTTP server on 127.0.0.1 for the unit tests of the agent's
// download flows: it serves the files a test adds (404 for any other path),
// one request per connection, and records every path it was asked for.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace agent_test {

// A constructed server listens on a free loopback port and answers from its own thread until
// destruction; tests check ready() before using Url().
class LoopbackServer {
 public:
  LoopbackServer() {
    WSADATA data;
    // started_ records whether WSAStartup succeeded, so the destructor calls WSACleanup only then.
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname then reads the chosen one back into
    // address.
    address.sin_port = 0;
    int size = sizeof address;
    if (listener_ == INVALID_SOCKET ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      // On any failure port_ stays 0 and no thread starts, while the destructor still closes a
      // listener that was created.
      return;  // ready() stays false
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }

  // Shutdown order: set stopping_ under the lock, connect once to unblock accept, and join before
  // closing the listener, so the serving thread returns by itself rather than failing in accept.
  ~LoopbackServer() {
    if (thread_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
      }
      WakeAccept();
      thread_.join();
    }
    if (listener_ != INVALID_SOCKET) ::closesocket(listener_);
    if (started_) ::WSACleanup();
  }

  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  bool ready() const { return port_ != 0; }

  // path: "/folder/name".
  void Add(const std::string& path, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_[path] = body;
  }

  // "http://127.0.0.1:<port>/" + folder (no trailing slash added).
  std::wstring Url(const wchar_t* folder) const {
    return L"http://127.0.0.1:" + std::to_wstring(port_) + L"/" + folder;
  }

  // Returns a copy taken under the lock, since the serving thread may append while the test reads.
  std::vector<std::string> Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void Serve() {
    for (;;) {
      // accept blocks, so stopping_ is checked only after a connection arrives; the waker's
      // connection is closed here without an answer.
      SOCKET client = ::accept(listener_, nullptr, nullptr);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ || client == INVALID_SOCKET) {
          if (client != INVALID_SOCKET) ::closesocket(client);
          return;
        }
      }
      // Answer runs outside this lock and takes it only around the map and list, so Add and
      // Requests never wait on socket I/O.
      Answer(client);
      ::shutdown(client, SD_SEND);
      ::closesocket(client);
    }
  }

  void Answer(SOCKET client) {
    std::string request;
    char buffer[2048];
    // Reads until the blank line ending the headers, or until 64 KiB have arrived; any request
    // body is ignored.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      const int received = ::recv(client, buffer, sizeof buffer, 0);
      if (received <= 0) return;
      request.append(buffer, static_cast<size_t>(received));
    }
    // The path is the text between the first two spaces: "GET /a/b HTTP/1.1" gives "/a/b", query
    // string and all.
    const size_t pathStart = request.find(' ');
    const size_t pathEnd = request.find(' ', pathStart + 1);
    if (pathStart == std::string::npos || pathEnd == std::string::npos) return;
    const std::string path = request.substr(pathStart + 1, pathEnd - pathStart - 1);

    std::string response;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(path);
      auto file = files_.find(path);
      const bool found = file != files_.end();
      // An unknown path gets 404 with the 10-byte body "not found\n"; Content-Length always
      // matches the body sent.
      const std::string body = found ? file->second : std::string("not found\n");
      response = std::string(found ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                 "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }
    size_t sent = 0;
    // send may accept only part of the buffer, so the loop continues from the offset already sent.
    while (sent < response.size()) {
      const int chunk =
          ::send(client, response.data() + sent, static_cast<int>(response.size() - sent), 0);
      if (chunk <= 0) return;
      sent += static_cast<size_t>(chunk);
    }
  }

  // A connection of its own ends the blocking accept when the test is done.
  void WakeAccept() {
    SOCKET waker = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (waker == INVALID_SOCKET) return;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port_);
    ::connect(waker, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::closesocket(waker);
  }

  bool started_ = false;
  SOCKET listener_ = INVALID_SOCKET;
  unsigned short port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  bool stopping_ = false;
  std::map<std::string, std::string> files_;
  std::vector<std::string> requests_;
};

}  // namespace agent_test
