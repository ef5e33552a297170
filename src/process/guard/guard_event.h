// The guard event: a named manual-reset event whose existence tells other
// installations that one is in progress. On NT-family systems it carries a
// DACL that grants SYSTEM and the Administrators group full access and
// everyone else kGuardEveryoneRights only (enough to wait on it, test it and
// read its owner), so any account and session can see it but none other can
// set, reset or re-secure it; the caller owns that security bundle for as
// long as it holds the event.
#pragma once

#include <windows.h>

// <windows.h> maps CreateEventEx to the system's CreateEventExW; the name here
// is this program's own function.
#ifdef CreateEventEx
#undef CreateEventEx
#endif

// What the guard grants every account but SYSTEM and the Administrators.
constexpr DWORD kGuardEveryoneRights = SYNCHRONIZE | READ_CONTROL;

// Creates (or opens, when it exists) the event of the namespaced name and
// returns its handle, null on failure (the thread's last error is then the
// one of CreateEvent, ERROR_ACCESS_DENIED when an event of that name refuses
// us). The four items are set to what the
// caller must later hand to DestroyEventEx; on failure nothing is left
// allocated. On the 9x family no security is built and they stay null.
HANDLE CreateEventEx(SECURITY_ATTRIBUTES** attributes, PSID* sid, PACL* acl,
                     PSECURITY_DESCRIPTOR* descriptor, const wchar_t* name);
// The same; *alreadyExisted tells whether the event existed before the call.
HANDLE CreateEventEx(SECURITY_ATTRIBUTES** attributes, PSID* sid, PACL* acl,
                     PSECURITY_DESCRIPTOR* descriptor, const wchar_t* name, bool* alreadyExisted);

// Releases the security bundle (NT family), clearing each item it released,
// and closes the event when the handle is not null. False only when an
// argument pointer is null.
bool DestroyEventEx(SECURITY_ATTRIBUTES** attributes, PSID* sid, PACL* acl,
                    PSECURITY_DESCRIPTOR* descriptor, HANDLE* event);

// The guard event with its security bundle, destroyed when the owner goes.
class ScopedGuardEvent {
 public:
  ScopedGuardEvent() = default;
  ~ScopedGuardEvent() { Release(); }
  ScopedGuardEvent(const ScopedGuardEvent&) = delete;
  ScopedGuardEvent& operator=(const ScopedGuardEvent&) = delete;

  // CreateEventEx for name; releases a guard held before. An event that
  // already existed (or that refuses us its full access) is closed again at
  // once and judged by its owner (guard_owner.h):
  // - owned by a trusted account, it belongs to another installation that
  //   got there first (between its test and this creation): the call fails
  //   and heldByAnother() says so;
  // - owned by another account, a squatter holds the name: that is logged
  //   and the call succeeds without holding anything (squatted() says so),
  //   so that no user can stop every installation by holding the name. While
  //   the squatter holds it, two installations are not kept apart.
  bool Create(const wchar_t* name);
  bool heldByAnother() const { return heldByAnother_; }
  bool squatted() const { return squatted_; }
  // DestroyEventEx, when something is held.
  void Release();
  HANDLE event() const { return event_; }

 private:
  // Opens the existing event of name to judge its owner; ActOnExisting.
  bool JudgeExisting(const wchar_t* name);
  // Sets heldByAnother_ or squatted_; the result of Create.
  bool ActOnExisting(bool installations);

  SECURITY_ATTRIBUTES* attributes_ = nullptr;
  PSID sid_ = nullptr;
  PACL acl_ = nullptr;
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  HANDLE event_ = nullptr;
  bool heldByAnother_ = false;
  bool squatted_ = false;
};
