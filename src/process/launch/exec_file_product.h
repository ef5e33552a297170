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

}  // namespace product_install
