#include "process/guard/guard_event.h"

#include <cstdlib>

#include "platform/os_version.h"
#include "process/guard/event_name.h"
#include "process/security/everyone_security.h"
#include "run/log/log.h"

HANDLE CreateEventEx(SECURITY_ATTRIBUTES** attributes, PSID* sid, PACL* acl,
                     PSECURITY_DESCRIPTOR* descriptor, const wchar_t* name) {
  bool alreadyExisted = false;
  return CreateEventEx(attributes, sid, acl, descriptor, name, &alreadyExisted);
}

HANDLE CreateEventEx(SECURITY_ATTRIBUTES** attributes, PSID* sid, PACL* acl,
                     PSECURITY_DESCRIPTOR* descriptor, const wchar_t* name, bool* alreadyExisted) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (attributes == nullptr || sid == nullptr || acl == nullptr || descriptor == nullptr ||
      name == nullptr || alreadyExisted == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return nullptr;
  }
  *alreadyExisted = false;
  *attributes = nullptr;
  *sid = nullptr;
  *acl = nullptr;
  *descriptor = nullptr;

  wchar_t eventName[kEventNameCapacity];
  if (!BuildEventName(name, eventName, kEventNameCapacity)) {
    LOG_ERROR(L"Invalid Parameters.");
    return nullptr;
  }

  const bool isNT = IsNTPlatform();
  if (!isNT) {
    LOG_INFO(L"OS is 9x.(Security Attrb not required.)");
  } else {
    *attributes = static_cast<SECURITY_ATTRIBUTES*>(std::malloc(sizeof(SECURITY_ATTRIBUTES)));
    if (*attributes == nullptr) {
      LOG_ERROR(L"malloc failed.");
      return nullptr;
    }
    if (!CreateSecurityAttributeForEveryone(*attributes, sid, acl, descriptor, EVENT_ALL_ACCESS)) {
      LOG_ERROR(L"CreateSecurityAttributeForEveryone failed.");
      std::free(*attributes);
      *attributes = nullptr;
      return nullptr;
    }
  }

  LOG_INFO(L"Event Object Name:- (%s)", eventName);
  HANDLE event = ::CreateEventW(*attributes, TRUE, FALSE, eventName);
  const DWORD createError = ::GetLastError();
  if (event != nullptr) {
    // ERROR_ALREADY_EXISTS: another process created it first; the caller decides.
    *alreadyExisted = createError == ERROR_ALREADY_EXISTS;
    LOG_INFO(L"CreateEvent successful :- Error Code (%d)", static_cast<int>(createError));
    return event;
  }

  LOG_ERROR(L"CreateEvent failed - Error Code (%d).", static_cast<int>(createError));
  if (isNT) {
    if (FreeSecurityAttributeForEveryone(*attributes, *sid, *acl, *descriptor)) {
      *sid = nullptr;
      *acl = nullptr;
      *descriptor = nullptr;
    }
    std::free(*attributes);
    *attributes = nullptr;
  }
  return nullptr;
}

bool DestroyEventEx(SECURITY_ATTRIBUTES** attributes, PSID* sid, PACL* acl,
                    PSECURITY_DESCRIPTOR* descriptor, HANDLE* event) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (attributes == nullptr || sid == nullptr || acl == nullptr || descriptor == nullptr ||
      event == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }

  if (IsNTPlatform()) {
    if (FreeSecurityAttributeForEveryone(*attributes, *sid, *acl, *descriptor)) {
      // Cleared so that a second destroy of the same bundle frees nothing twice.
      *sid = nullptr;
      *acl = nullptr;
      *descriptor = nullptr;
    }
    if (*attributes != nullptr) {
      std::free(*attributes);
      *attributes = nullptr;
    }
  }

  if (*event != nullptr) {
    ::CloseHandle(*event);
    *event = nullptr;
  }
  return true;
}

bool ScopedGuardEvent::Create(const wchar_t* name) {
  Release();
  heldByAnother_ = false;
  bool alreadyExisted = false;
  event_ = CreateEventEx(&attributes_, &sid_, &acl_, &descriptor_, name, &alreadyExisted);
  if (event_ != nullptr && alreadyExisted) {
    LOG_WARN(L"The guard event was created by another installation first.");
    Release();
    heldByAnother_ = true;
  }
  return event_ != nullptr;
}

void ScopedGuardEvent::Release() {
  if (event_ == nullptr && attributes_ == nullptr && sid_ == nullptr && acl_ == nullptr &&
      descriptor_ == nullptr) {
    return;
  }
  DestroyEventEx(&attributes_, &sid_, &acl_, &descriptor_, &event_);
}
