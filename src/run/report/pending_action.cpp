#include "run/report/pending_action.h"

#include "run/report/agent_store.h"
#include "run/log/log.h"

BOOL SetPendingAction(DWORD item, const void* data, DWORD size) {
  LOG_INFO(L"Start");
  // The exit line of this function is an error-level line of its own wording.
  ScopedExitLog exitLog(__func__, __FILE__, __LINE__, L"SetPendingAction : End", LOG_LEVEL_ERROR);
  if (data == nullptr || size == 0) {
    LOG_ERROR(L"Invalid input");
    return FALSE;
  }
  ScopedAgentStore store;
  if (!CLOpenDatabase(store.address())) {
    LOG_ERROR(L"CLOpenDatabase failed");
    return FALSE;
  }
  if (!CLSetDataByType(store.get(), item, CL_DATA_CATEGORY, size, data)) {
    LOG_ERROR(L"CLSetDataByType failed for:%lu", item);
    return FALSE;  // the store is closed on the way out
  }
  if (!CLCloseDatabase(store.release())) LOG_ERROR(L"CLCloseDatabase failed");
  return TRUE;
}
