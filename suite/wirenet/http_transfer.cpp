/*
 * Performs one HTTP or HTTPS GET with WinINet into an already open file handle. TransferToFile
 * splits the URL and opens a session, either direct or through the given proxy. It then opens a
 * connection and a request, sends the request with Range and If-Range headers when resuming, and
 * checks the answer against what was asked. It then cuts the file at the start offset and copies
 * the body into it. The outcome tells the caller the validator the server gave and how many bytes
 * the file now holds, and resumeRefused asks the caller to start again from zero.
 */
#include "http_transfer.h"

#include <wininet.h>

#include <cwchar>
#include <vector>

#include "platform/scoped_types.h"
#include "platform/wide_format.h"
#include "platform/wide_string.h"
#include "trace.h"
#include "wirenet.h"

namespace {

// Lets ScopedResource close WinINet handles; session, connection and request are declared in that
// order in TransferToFile, so they are closed request first.
struct InternetHandleTraits {
  using Type = HINTERNET;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { ::InternetCloseHandle(h); }
};
using ScopedInternet = ScopedResource<InternetHandleTraits>;

constexpr wchar_t kAgent[] = L"wirenet/1.0";
constexpr DWORD kConnectTimeoutMs = 30000;
constexpr DWORD kTransferTimeoutMs = 60000;  // longest silence while sending or receiving
// Under Wine each InternetReadFile costs several server round trips; a large
// buffer lets one call gather everything the socket holds (64 KiB took a
// third more processor time per byte than 512 KiB, and more gave nothing).
constexpr DWORD kReadChunk = 512 * 1024;

// Both texts are copied out of the URL with room for a terminator; object holds the path followed
// by the query.
struct UrlParts {
  wchar_t host[INTERNET_MAX_HOST_NAME_LENGTH + 1];
  wchar_t object[kWirenetMaxUrl + 1];  // path and query
  INTERNET_PORT port;
  bool secure;
};

// Each length set to 1 with a null pointer asks InternetCrackUrlW to return pointers into url with
// lengths rather than copies, which is why the parts are copied out below.
bool SplitUrl(const wchar_t* url, UrlParts* parts) {
  URL_COMPONENTSW components = {};
  components.dwStructSize = sizeof(components);
  components.dwHostNameLength = 1;
  components.dwUrlPathLength = 1;
  components.dwExtraInfoLength = 1;
  if (!::InternetCrackUrlW(url, 0, 0, &components)) {
    TraceFailure(L"URL cannot be read", ::GetLastError());
    return false;
  }
  if (components.nScheme != INTERNET_SCHEME_HTTP && components.nScheme != INTERNET_SCHEME_HTTPS) {
    TraceFailure(L"URL scheme is neither http nor https", ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    return false;
  }
  if (components.dwHostNameLength == 0 ||
      components.dwHostNameLength > INTERNET_MAX_HOST_NAME_LENGTH ||
      components.dwUrlPathLength + components.dwExtraInfoLength + 1 > kWirenetMaxUrl) {
    TraceFailure(L"URL host or path does not fit", ERROR_INTERNET_INVALID_URL);
    return false;
  }
  std::wmemcpy(parts->host, components.lpszHostName, components.dwHostNameLength);
  parts->host[components.dwHostNameLength] = L'\0';
  parts->object[0] = L'\0';
  if (components.dwUrlPathLength == 0) {
    parts->object[0] = L'/';
    parts->object[1] = L'\0';
  } else {
    std::wmemcpy(parts->object, components.lpszUrlPath, components.dwUrlPathLength);
    parts->object[components.dwUrlPathLength] = L'\0';
  }
  size_t used = std::wcslen(parts->object);
  std::wmemcpy(parts->object + used, components.lpszExtraInfo, components.dwExtraInfoLength);
  parts->object[used + components.dwExtraInfoLength] = L'\0';
  parts->port = components.nPort;
  parts->secure = components.nScheme == INTERNET_SCHEME_HTTPS;
  return true;
}

// Status for a request that could not be sent or got no answer.
DWORD StatusOfSendError(DWORD error) {
  // Aborted or reset connections and a malformed answer count as server errors, which the download
  // treats as passing and worth a resume; certificate failures are never retried that way.
  switch (error) {
    case ERROR_INTERNET_CONNECTION_ABORTED:
    case ERROR_INTERNET_CONNECTION_RESET:
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:
      return WIRENET_SERVER_ERROR;
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_CERT_ERRORS:
    case ERROR_INTERNET_SEC_CERT_NO_REV:
    case ERROR_INTERNET_SEC_CERT_REV_FAILED:
    case ERROR_INTERNET_SEC_CERT_REVOKED:
    case ERROR_INTERNET_SEC_INVALID_CERT:
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
    case ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED:
      return WIRENET_SECURE_CHANNEL_FAILED;
    case ERROR_INTERNET_INVALID_URL:
    case ERROR_INTERNET_UNRECOGNIZED_SCHEME:
      return WIRENET_INVALID_ARGUMENT;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_INVALID_HANDLE:
    case ERROR_INVALID_PARAMETER:
      return WIRENET_INTERNAL_ERROR;
    default:  // name not resolved, cannot connect, timeout, proxy unreachable, ...
      return WIRENET_CONNECT_FAILED;
  }
}

// 404 and 410 mean not found, and any 5xx is a server error. A 407 reaching here means the proxy
// credentials were missing or refused after the one retry. Other codes, such as 401 or 403, are
// refused.
DWORD StatusOfHttpCode(DWORD code) {
  if (code == HTTP_STATUS_NOT_FOUND || code == 410) return WIRENET_NOT_FOUND;
  if (code >= 500 && code <= 599) return WIRENET_SERVER_ERROR;
  if (code == HTTP_STATUS_PROXY_AUTH_REQ) return WIRENET_PROXY_AUTH_FAILED;
  return WIRENET_HTTP_REFUSED;
}

// A response header by name; false when absent or longer than capacity.
bool QueryHeader(HINTERNET request, const wchar_t* name, wchar_t* value, DWORD capacity) {
  if (!CopyWide(value, capacity, name)) return false;
  DWORD size = capacity * sizeof(wchar_t);
  if (!::HttpQueryInfoW(request, HTTP_QUERY_CUSTOM, value, &size, nullptr)) {
    value[0] = L'\0';
    return false;
  }
  return true;
}

// Accepts only a whole decimal value: "1234" passes, while "12x" or an empty value fails.
bool QueryNumber(HINTERNET request, const wchar_t* name, ULONGLONG* number) {
  wchar_t text[32];
  if (!QueryHeader(request, name, text, 32)) return false;
  wchar_t* end = nullptr;
  *number = _wcstoui64(text, &end, 10);
  return end != text && *end == L'\0';
}

// First byte of "bytes FIRST-LAST/TOTAL".
bool QueryRangeStart(HINTERNET request, ULONGLONG* first) {
  wchar_t text[96];
  if (!QueryHeader(request, L"Content-Range", text, 96) || _wcsnicmp(text, L"bytes ", 6) != 0) {
    return false;
  }
  wchar_t* end = nullptr;
  *first = _wcstoui64(text + 6, &end, 10);
  return end != text + 6 && *end == L'-';
}

// A strong entity tag, else the last-modified date: what If-Range may carry.
void QueryValidator(HINTERNET request, wchar_t* validator) {
  // A weak tag (W/"...") is passed over because If-Range needs a strong validator; when neither
  // header is usable the validator is empty and the caller keeps no resume record.
  if (QueryHeader(request, L"ETag", validator, kMaxValidator) && validator[0] == L'"') return;
  if (!QueryHeader(request, L"Last-Modified", validator, kMaxValidator)) validator[0] = L'\0';
}

bool SetStringOption(HINTERNET handle, DWORD option, const wchar_t* value) {
  // The length is given in characters, without the terminator.
  return ::InternetSetOptionW(handle, option, const_cast<wchar_t*>(value),
                              static_cast<DWORD>(std::wcslen(value))) != FALSE;
}

void SetTimeouts(HINTERNET session) {
  DWORD connect = kConnectTimeoutMs, transfer = kTransferTimeoutMs;
  ::InternetSetOptionW(session, INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof(connect));
  ::InternetSetOptionW(session, INTERNET_OPTION_SEND_TIMEOUT, &transfer, sizeof(transfer));
  ::InternetSetOptionW(session, INTERNET_OPTION_RECEIVE_TIMEOUT, &transfer, sizeof(transfer));
}

// Reads and drops a response body (a 407 page) so the request can be sent again.
void DrainBody(HINTERNET request) {
  // At most 256 reads of 4 KiB, 1 MiB in all, so a very long 407 page cannot hold up the retry.
  char buffer[4096];
  DWORD read = 0;
  for (int i = 0; i < 256; ++i) {
    if (!::InternetReadFile(request, buffer, sizeof(buffer), &read) || read == 0) return;
  }
}

// Sends the request; answers a 407 once with the proxy credentials.
DWORD SendRequest(HINTERNET request, const TransferRequest& transfer, const wchar_t* headers,
                  DWORD* httpCode) {
  // Credentials are sent only when both a proxy and a user are given; the password may be absent.
  bool haveCredentials = transfer.proxyServer != nullptr && transfer.user != nullptr;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // headers is empty unless resuming; a zero length with nullptr sends no extra headers.
    DWORD headerLength = headers[0] == L'\0' ? 0 : static_cast<DWORD>(std::wcslen(headers));
    if (!::HttpSendRequestW(request, headerLength ? headers : nullptr, headerLength, nullptr, 0)) {
      DWORD error = ::GetLastError();
      TraceFailure(L"HttpSendRequest failed", error);
      return StatusOfSendError(error);
    }
    DWORD size = sizeof(*httpCode);
    if (!::HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, httpCode, &size,
                          nullptr)) {
      TraceFailure(L"no HTTP status in the answer", ::GetLastError());
      return WIRENET_SERVER_ERROR;
    }
    // Loops at most twice: a 407 with credentials drains the body and resends once. Any other
    // code, or a 407 on the second try, returns success with the code left in httpCode for the
    // caller to judge.
    if (*httpCode != HTTP_STATUS_PROXY_AUTH_REQ || !haveCredentials || attempt == 1) break;
    DrainBody(request);
    if (!SetStringOption(request, INTERNET_OPTION_PROXY_USERNAME, transfer.user) ||
        (transfer.password != nullptr &&
         !SetStringOption(request, INTERNET_OPTION_PROXY_PASSWORD, transfer.password))) {
      TraceFailure(L"cannot set the proxy credentials", ::GetLastError());
      return WIRENET_INTERNAL_ERROR;
    }
  }
  return WIRENET_SUCCESS;
}

bool PlaceFilePointer(HANDLE file, ULONGLONG offset) {
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(offset);
  // SetEndOfFile at the offset drops everything past it, so a longer old work file leaves no stale
  // bytes after the new body; at offset 0 the file is emptied.
  return ::SetFilePointerEx(file, position, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
}

// Copies the body into file; the body must hold expected bytes when known.
DWORD ReceiveBody(HINTERNET request, HANDLE file, bool lengthKnown, ULONGLONG expected,
                  ULONGLONG* received) {
  // Stops on a zero read. With a known length, reading past expected also stops, and the check
  // below reports both an over-long and a short body as a broken transfer.
  std::vector<char> buffer(kReadChunk);
  *received = 0;
  for (;;) {
    DWORD read = 0;
    if (!::InternetReadFile(request, buffer.data(), kReadChunk, &read)) {
      TraceFailure(L"InternetReadFile failed", ::GetLastError());
      return WIRENET_TRANSFER_BROKEN;
    }
    if (read == 0) break;  // end of data, or a dropped connection: see the length check
    DWORD written = 0;
    if (!::WriteFile(file, buffer.data(), read, &written, nullptr) || written != read) {
      TraceFailure(L"cannot write the work file", ::GetLastError());
      return WIRENET_LOCAL_WRITE_FAILED;
    }
    *received += read;
    if (lengthKnown && *received > expected) break;
  }
  if (lengthKnown && *received != expected) {
    TraceFailure(L"body length differs from Content-Length", ERROR_INTERNET_CONNECTION_ABORTED);
    return WIRENET_TRANSFER_BROKEN;
  }
  return WIRENET_SUCCESS;
}

}  // namespace

DWORD TransferToFile(const TransferRequest& transfer, ULONGLONG resumeOffset,
                     const wchar_t* validator, HANDLE file, TransferOutcome* outcome) {
  UrlParts url;
  if (!SplitUrl(transfer.url, &url)) return WIRENET_INVALID_ARGUMENT;

  // The extra 8 characters leave room for ':' and a port after the server name.
  wchar_t proxy[MAX_PATH + 8];
  if (transfer.proxyServer != nullptr) {
    // A port of 0 uses the server text as given, so "proxy:8080" with port 0 and "proxy" with port
    // 8080 both give "proxy:8080".
    int length =
        transfer.proxyPort != 0
            ? FormatWide(proxy, MAX_PATH + 8, L"%s:%lu", transfer.proxyServer, transfer.proxyPort)
            : FormatWide(proxy, MAX_PATH + 8, L"%s", transfer.proxyServer);
    if (length <= 0) {
      TraceFailure(L"proxy server name empty or too long", ERROR_INVALID_PARAMETER);
      return WIRENET_INVALID_ARGUMENT;
    }
  }
  ScopedInternet session(::InternetOpenW(
      kAgent,
      transfer.proxyServer != nullptr ? INTERNET_OPEN_TYPE_PROXY : INTERNET_OPEN_TYPE_DIRECT,
      transfer.proxyServer != nullptr ? proxy : nullptr, nullptr, 0));
  if (!session) {
    TraceFailure(L"InternetOpen failed", ::GetLastError());
    return WIRENET_INTERNAL_ERROR;
  }
  SetTimeouts(session.get());
  ScopedInternet connection(::InternetConnectW(session.get(), url.host, url.port, nullptr, nullptr,
                                               INTERNET_SERVICE_HTTP, 0, 0));
  if (!connection) {
    TraceFailure(L"InternetConnect failed", ::GetLastError());
    return WIRENET_INTERNAL_ERROR;
  }
  // RELOAD and the no-cache flags make each attempt fetch from the server, so no part of the body
  // comes from a local cache.
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI | INTERNET_FLAG_KEEP_CONNECTION;
  if (url.secure) flags |= INTERNET_FLAG_SECURE;  // certificate errors are never ignored
  const wchar_t* acceptTypes[] = {L"*/*", nullptr};
  ScopedInternet request(::HttpOpenRequestW(connection.get(), L"GET", url.object, nullptr, nullptr,
                                            acceptTypes, flags, 0));
  if (!request) {
    TraceFailure(L"HttpOpenRequest failed", ::GetLastError());
    return WIRENET_INTERNAL_ERROR;
  }
  // Again on the request: Wine applies only the request's own receive
  // time-out to the wait for the answer, and a server that never answers
  // would hold the download for as long as it keeps the connection.
  SetTimeouts(request.get());
  if (transfer.proxyServer != nullptr && transfer.user != nullptr &&
      (!SetStringOption(request.get(), INTERNET_OPTION_PROXY_USERNAME, transfer.user) ||
       (transfer.password != nullptr &&
        !SetStringOption(request.get(), INTERNET_OPTION_PROXY_PASSWORD, transfer.password)))) {
    TraceFailure(L"cannot set the proxy credentials", ::GetLastError());
    return WIRENET_INTERNAL_ERROR;
  }

  wchar_t headers[kMaxValidator + 96] = L"";
  if (resumeOffset > 0 &&
      FormatWide(headers, kMaxValidator + 96, L"Range: bytes=%I64u-\r\nIf-Range: %s\r\n",
                 resumeOffset, validator) < 0) {
    return WIRENET_INTERNAL_ERROR;
  }
  DWORD httpCode = 0;
  DWORD status = SendRequest(request.get(), transfer, headers, &httpCode);
  if (status != WIRENET_SUCCESS) return status;

  ULONGLONG start = 0;
  // A resume accepts only a 206 that starts exactly at resumeOffset. For example, 1000 kept bytes
  // and Content-Range "bytes 1000-..." give a start of 1000. A 416 or a different start sets
  // resumeRefused. A 200 falls through with start 0 and rewrites the file from its beginning.
  if (resumeOffset > 0 && (httpCode == 416 || httpCode == HTTP_STATUS_PARTIAL_CONTENT)) {
    ULONGLONG first = 0;
    if (httpCode == 416 || !QueryRangeStart(request.get(), &first) || first != resumeOffset) {
      outcome->resumeRefused = true;
      return WIRENET_TRANSFER_BROKEN;
    }
    start = resumeOffset;
  } else if (httpCode != HTTP_STATUS_OK) {
    wchar_t note[64];
    FormatWide(note, 64, L"HTTP status %lu", httpCode);
    TraceFailure(note, ERROR_INTERNET_EXTENDED_ERROR);
    return StatusOfHttpCode(httpCode);
  }

  // Taken from this answer, so after a 200 the validator names the version the new bytes belong
  // to.
  QueryValidator(request.get(), outcome->validator);
  ULONGLONG expected = 0;
  // On a 206, Content-Length is the length of the range, so expected counts only the bytes after
  // start.
  bool lengthKnown = QueryNumber(request.get(), L"Content-Length", &expected);
  if (!PlaceFilePointer(file, start)) {
    TraceFailure(L"cannot position the work file", ::GetLastError());
    return WIRENET_LOCAL_WRITE_FAILED;
  }
  ULONGLONG received = 0;
  status = ReceiveBody(request.get(), file, lengthKnown, expected, &received);
  // Counted from the start of the file even when the body broke, so the caller can resume from
  // exactly there.
  outcome->fileBytes = start + received;
  return status;
}
