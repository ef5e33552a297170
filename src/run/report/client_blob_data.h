// Reading and writing agent data store items (category 3) without logging.
#pragma once

#include <windows.h>

// Each fails first when the buffer or the size is missing; the store is
// closed whatever the result of the get or set.
BOOL GetClientBlobData(DWORD item, void* buffer, DWORD size);
BOOL SetClientBlobData(DWORD item, const void* data, DWORD size);
