// Security attributes that give Everyone a set of rights on a kernel object,
// so that processes of any account and session can open it.
#pragma once

#include <windows.h>

// Builds the Everyone SID, a DACL with one entry granting accessMask to it
// and a descriptor holding that DACL, and points record at the descriptor.
// The caller owns the three items and releases them with
// FreeSecurityAttributeForEveryone. On failure nothing is left allocated and
// the three items are null.
bool CreateSecurityAttributeForEveryone(SECURITY_ATTRIBUTES* record, PSID* sid, PACL* acl,
                                        PSECURITY_DESCRIPTOR* descriptor, DWORD accessMask);

// Frees each item that is not null. The record itself is not freed. False
// when record is null or when the security functions were never bound.
bool FreeSecurityAttributeForEveryone(SECURITY_ATTRIBUTES* record, PSID sid, PACL acl,
                                      PSECURITY_DESCRIPTOR descriptor);
