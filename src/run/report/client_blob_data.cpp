/*
 * Each call opens its own store handle and does one get or set of the item in CL_DATA_CATEGORY. It
 * returns the result as TRUE or FALSE and keeps no state between calls.
 */
#include "run/report/client_blob_data.h"

#include "run/report/agent_store.h"

BOOL GetClientBlobData(DWORD item, void* buffer, DWORD size) {
  if (buffer == nullptr || size == 0) return FALSE;
  ScopedAgentStore store;
  if (!CLOpenDatabase(store.address())) return FALSE;
  return CLGetDataByType(store.get(), item, CL_DATA_CATEGORY, size, buffer) ? TRUE : FALSE;
}

BOOL SetClientBlobData(DWORD item, const void* data, DWORD size) {
  if (data == nullptr || size == 0) return FALSE;
  ScopedAgentStore store;
  if (!CLOpenDatabase(store.address())) return FALSE;
  return CLSetDataByType(store.get(), item, CL_DATA_CATEGORY, size, data) ? TRUE : FALSE;
}
