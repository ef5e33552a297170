// The folder this program lies in, where the report looks unless told.
#pragma once

#include <string>

// Ends in a backslash; "" when the module path cannot be read.
std::wstring OwnFolder();
