// Storing an item in the agent data store with every step logged.
#pragma once

#include <windows.h>

// Stores size bytes of data as the item (category 3). Fails first when data
// or size is missing.
BOOL SetPendingAction(DWORD item, const void* data, DWORD size);
