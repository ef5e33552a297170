/*
 * Creates and destroys the guard event together with the security bundle it needs on NT-family
 * systems, and ScopedGuardEvent wraps both. Create goes through CreateEventEx. When the event
 * already existed or refused full access, Create drops its handle and judges the owner with
 * IsGuardOwnerTrusted, and ActOnExisting then sets either heldByAnother_ or squatted_. Release
 * hands the members to DestroyEventEx, which clears each one, so later releases and the destructor
 * have nothing left to free.
 */
#include "process/guard/guard_event.h"

#include <cstdlib>

#include "platform/os_version.h"
#include "platform/scoped_types.h"
#include "platform/trusted_owner.h"
#include "process/guard/event_name.h"
#include "process/guard/guard_owner.h"
#include "run/log/log.h"

namespace {

// Frees what the security bundle holds (the descriptor from
// BuildSharedObjectDescriptor; a SID and an ACL are not made any more, but a
// bundle that holds them is freed all the same) and clears each item.
void FreeSecurityBundle(SECURITY_ATTRIBUTES** attributes, PSID* sid, PACL* acl,
                        PSECURITY_DESCRIPTOR* descriptor) {
  // Each item goes to the release call that matches its allocation: LocalFree for the descriptor
  // and the ACL, FreeSid for the SID, and free for the malloc'd attributes.
  if (*descriptor != nullptr) ::LocalFree(*descriptor);
  *descriptor = nullptr;
  if (*acl != nullptr) ::LocalFree(*acl);
  *acl = nullptr;
  if (*sid != nullptr) ::FreeSid(*sid);
  *sid = nullptr;
  if (*attributes != nullptr) std::free(*attributes);
  *attributes = nullptr;
}

}  // namespace

HANDLE CreateEventEx(SECURITY_ATTRIBUTES** attributes, PSID* sid, PACL* acl,
                     PSECURITY_DESCRIPTOR* descriptor, const wchar_t* name) {
  bool alreadyExisted = false;
  // This overload drops the flag that tells whether the event existed before.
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

  // The namespaced name is built before anything is allocated, so a name too long for
  // kEventNameCapacity fails with nothing to free.
  wchar_t eventName[kEventNameCapacity];
  if (!BuildEventName(name, eventName, kEventNameCapacity)) {
    LOG_ERROR(L"Invalid Parameters.");
    return nullptr;
  }

  const bool isNT = IsNTPlatform();
  // On the 9x family *attributes stays null, and CreateEventW takes null as default security.
  if (!isNT) {
    LOG_INFO(L"OS is 9x.(Security Attrb not required.)");
  } else {
    *attributes = static_cast<SECURITY_ATTRIBUTES*>(std::malloc(sizeof(SECURITY_ATTRIBUTES)));
    if (*attributes == nullptr) {
      LOG_ERROR(L"malloc failed.");
      return nullptr;
    }
    // built holds the descriptor until release() moves it into *descriptor; from then on the
    // caller's bundle owns it.
    ScopedLocalMem built;
    DWORD buildError = ERROR_SUCCESS;
    // If building fails, only the attributes block exists so far, so it alone is freed and all
    // four items are left null.
    if (!BuildSharedObjectDescriptor(EVENT_ALL_ACCESS, kGuardEveryoneRights, &built, &buildError)) {
      LOG_ERROR(L"Building the guard's security failed - Error Code (%lu).", buildError);
      std::free(*attributes);
      *attributes = nullptr;
      return nullptr;
    }
    *descriptor = built.release();
    (*attributes)->nLength = sizeof(SECURITY_ATTRIBUTES);
    (*attributes)->lpSecurityDescriptor = *descriptor;
    (*attributes)->bInheritHandle = FALSE;
  }

  LOG_INFO(L"Event Object Name:- (%s)", eventName);
  // Manual reset, initially not signalled; CreateEventW also returns a handle to an existing event
  // of this name, and the saved error tells the two cases apart.
  HANDLE event = ::CreateEventW(*attributes, TRUE, FALSE, eventName);
  // The error is saved at once, before the logging calls below run.
  const DWORD createError = ::GetLastError();
  if (event != nullptr) {
    // ERROR_ALREADY_EXISTS: another process created it first; the caller decides.
    *alreadyExisted = createError == ERROR_ALREADY_EXISTS;
    LOG_INFO(L"CreateEvent successful :- Error Code (%d)", static_cast<int>(createError));
    return event;
  }

  LOG_ERROR(L"CreateEvent failed - Error Code (%d).", static_cast<int>(createError));
  // Only the NT path allocated a bundle. The saved error is then put back, so that Create's check
  // for ERROR_ACCESS_DENIED sees CreateEvent's error and not one left by logging or freeing.
  if (isNT) FreeSecurityBundle(attributes, sid, acl, descriptor);
  ::SetLastError(createError);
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

  // Cleared so that a second destroy of the same bundle frees nothing twice.
  if (IsNTPlatform()) FreeSecurityBundle(attributes, sid, acl, descriptor);

  // A null handle is skipped, and a closed handle is cleared so that a repeated call does not
  // close it again.
  if (*event != nullptr) {
    ::CloseHandle(*event);
    *event = nullptr;
  }
  return true;
}

bool ScopedGuardEvent::Create(const wchar_t* name) {
  // Any earlier guard is dropped and both flags are reset, so the result and flags describe this
  // call only.
  Release();
  heldByAnother_ = false;
  squatted_ = false;
  bool alreadyExisted = false;
  event_ = CreateEventEx(&attributes_, &sid_, &acl_, &descriptor_, name, &alreadyExisted);
  if (event_ == nullptr) {
    // An event whose access list refuses us the full access exists all the
    // same (ERROR_ACCESS_DENIED): it is judged like one that was opened.
    if (::GetLastError() != ERROR_ACCESS_DENIED || !JudgeExisting(name)) return false;
    return true;
  }
  if (alreadyExisted) {
    // The owner is read while the handle is still open; Release then closes it and frees the
    // bundle, so an event that was already there is never held.
    const bool installations = IsGuardOwnerTrusted(event_, name);
    Release();
    return ActOnExisting(installations);
  }
  return true;
}

bool ScopedGuardEvent::JudgeExisting(const wchar_t* name) {
  wchar_t eventName[kEventNameCapacity];
  if (!BuildEventName(name, eventName, kEventNameCapacity)) return false;
  // Opened only with the rights every guard grants everyone, so a failure here is taken as a
  // squatter's event.
  ScopedHandle existing(::OpenEventW(kGuardTestRights, FALSE, eventName));
  if (!existing) {
    // Every guard of ours lets everyone read its owner: this one is not ours.
    LOG_ERROR(L"Event (%s) refuses even its owner's reading - Error Code (%lu).", eventName,
              ::GetLastError());
    return ActOnExisting(false);
  }
  return ActOnExisting(IsGuardOwnerTrusted(existing.get(), eventName));
}

bool ScopedGuardEvent::ActOnExisting(bool installations) {
  // true means a trusted owner, so another installation is running and Create fails; false means a
  // squatter, so Create succeeds with nothing held.
  if (installations) {
    LOG_WARN(L"The guard event was created by another installation first.");
    heldByAnother_ = true;
    return false;
  }
  LOG_ERROR(
      L"The guard event is held by an account that is not trusted; going on without a "
      L"guard - Error Code (%lu).",
      static_cast<DWORD>(ERROR_INVALID_OWNER));
  squatted_ = true;
  return true;
}

void ScopedGuardEvent::Release() {
  // When nothing is held there is nothing to free; otherwise DestroyEventEx frees the bundle,
  // closes the event and clears every member.
  if (event_ == nullptr && attributes_ == nullptr && sid_ == nullptr && acl_ == nullptr &&
      descriptor_ == nullptr) {
    return;
  }
  DestroyEventEx(&attributes_, &sid_, &acl_, &descriptor_, &event_);
}
