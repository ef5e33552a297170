// The program's Group Policy key. Administrators (or Group Policy) set the
// program's policies as values of HKLM\SOFTWARE\Policies\Vexa\vexabldn. The
// key is read in the 64-bit view of a 64-bit Windows: SOFTWARE\Policies is
// one key shared by both views there, and the 64-bit view is where Group
// Policy writes.
#pragma once

constexpr wchar_t kProgramPolicyKey[] = L"SOFTWARE\\Policies\\Vexa\\vexabldn";
