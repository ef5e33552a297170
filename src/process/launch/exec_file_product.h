// The product-installation module's launcher: starts a program with
// CreateProcessW in the program's own context and logs its exit code.
#pragma once

#include <windows.h>

namespace product_install {

// path: with parameters, the program file (application name); without, the
// whole command line. folderFlag 1 puts the protection product's folder in
// front of path. showWindow is a SW_* value. wait 1 waits without limit.
// parameters may be null; when given they are the child's whole command line.
// path and parameters must each fit 512 characters.
// True when the process was created; the exit code is only logged.
BOOL ExecFile(LPCWSTR path, DWORD folderFlag, WORD showWindow, DWORD wait, LPCWSTR parameters);

// As ExecFile; when startedProcess is given and the process was created,
// it receives the process handle open (the caller closes it), so that the
// caller can wait for exactly the process it started.
BOOL ExecFile(LPCWSTR path, DWORD folderFlag, WORD showWindow, DWORD wait, LPCWSTR parameters,
              HANDLE* startedProcess);

}  // namespace product_install
