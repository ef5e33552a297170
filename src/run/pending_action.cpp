/*
 * Stores one item in the agent data store, logging each step under SetPendingAction's name.
 */
#include "run/pending_action.h"

#include "run/agent_store.h"
#include "run/log.h"

BOOL SetPendingAction(DWORD item, const void* data, DWORD size) {
  LOG_INFO(L"Start");
  if (data == nullptr || size == 0) {
    LOG_ERROR(L"Invalid input");
    return FALSE;
  }
  ScopedAgentStore store;
  // ScopedAgentStore closes the store on every early return. On success the store is released and
  // closed by hand, so that a failed close can be logged.
  if (!CLOpenDatabase(store.address())) {
    LOG_ERROR(L"CLOpenDatabase failed");
    return FALSE;
  }
  if (!CLSetDataByType(store.get(), item, CL_DATA_CATEGORY, size, data)) {
    LOG_ERROR(L"CLSetDataByType failed for:%lu", item);
    return FALSE;  // the store is closed on the way out
  }
  if (!CLCloseDatabase(store.release())) LOG_ERROR(L"CLCloseDatabase failed");
  LOG_ERROR(L"SetPendingAction : End");
  return TRUE;
}
