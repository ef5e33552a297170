// The guard event: a named manual-reset event whose existence tells other
// installations that one is in progress. On NT-family systems it carries a
// DACL that grants Everyone full access, so any account and session can see
// it; the caller owns that security bundle for as long as it holds the event.
#pragma once

#include <windows.h>

// <windows.h> maps CreateEventEx to the system's CreateEventExW; the name here
// is this program's own function.
#ifdef CreateEventEx
#undef CreateEventEx
#endif

// Creates (or opens, when it exists) the event of the namespaced name and
// returns its handle, null on failure. The four items are set to what the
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
  // already existed belongs to another installation that got there first
  // (between its test and this creation): it is closed again at once, the
  // call fails and heldByAnother() says so.
  bool Create(const wchar_t* name);
  bool heldByAnother() const { return heldByAnother_; }
  // DestroyEventEx, when something is held.
  void Release();
  HANDLE event() const { return event_; }

 private:
  SECURITY_ATTRIBUTES* attributes_ = nullptr;
  PSID sid_ = nullptr;
  PACL acl_ = nullptr;
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  HANDLE event_ = nullptr;
  bool heldByAnother_ = false;
};
