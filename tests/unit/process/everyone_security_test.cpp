/*
 * Checks that CreateSecurityAttributeForEveryone fills a SECURITY_ATTRIBUTES record with a
 * non-inheritable handle flag. Its descriptor holds a present, non-defaulted DACL with a single
 * allow entry for Everyone, carrying the given mask and object and container inheritance. The SID,
 * ACL and descriptor are handed back for FreeSecurityAttributeForEveryone to release. Both calls
 * refuse a null record.
 */
#include "process/security/everyone_security.h"

#include <gtest/gtest.h>

TEST(EveryoneSecurity, BuildsOneInheritableGrantForEveryoneAndFreesIt) {
  const DWORD masks[] = {EVENT_ALL_ACCESS, GENERIC_READ | GENERIC_EXECUTE};
  for (DWORD mask : masks) {
    SECURITY_ATTRIBUTES record;
    PSID sid = nullptr;
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(CreateSecurityAttributeForEveryone(&record, &sid, &acl, &descriptor, mask));
    EXPECT_EQ(record.nLength, sizeof(SECURITY_ATTRIBUTES));
    EXPECT_EQ(record.lpSecurityDescriptor, descriptor);
    EXPECT_FALSE(record.bInheritHandle);

    // The Everyone SID is built independently so the comparison does not depend on the code under
    // test.
    BYTE everyone[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(everyone);
    ASSERT_TRUE(::CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size));
    EXPECT_TRUE(::EqualSid(sid, everyone));

    BOOL present = FALSE;
    // defaulted starts TRUE so the FALSE expectation proves the query wrote it.
    BOOL defaulted = TRUE;
    PACL held = nullptr;
    ASSERT_TRUE(::GetSecurityDescriptorDacl(descriptor, &present, &held, &defaulted));
    EXPECT_TRUE(present);
    EXPECT_FALSE(defaulted);
    EXPECT_EQ(held, acl);
    ASSERT_EQ(acl->AceCount, 1);
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(::GetAce(acl, 0, reinterpret_cast<void**>(&ace)));
    EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(ace->Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
    EXPECT_EQ(ace->Mask, mask);
    EXPECT_TRUE(::EqualSid(&ace->SidStart, everyone));

    // The three pointers returned by the create call are passed back unchanged to be freed.
    EXPECT_TRUE(FreeSecurityAttributeForEveryone(&record, sid, acl, descriptor));
  }
}

TEST(EveryoneSecurity, RefusesAMissingRecord) {
  PSID sid = nullptr;
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  EXPECT_FALSE(CreateSecurityAttributeForEveryone(nullptr, &sid, &acl, &descriptor, 1));
  EXPECT_FALSE(FreeSecurityAttributeForEveryone(nullptr, nullptr, nullptr, nullptr));
}
