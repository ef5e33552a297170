// An open agent data store that is closed when it goes out of scope.
#pragma once

#include "platform/scoped_types.h"
#include "vexamisc.h"

struct AgentStoreTraits {
  using Type = HAGENTSTORE;
  static Type Invalid() { return nullptr; }
  static void Close(Type store) { CLCloseDatabase(store); }
};

using ScopedAgentStore = ScopedResource<AgentStoreTraits>;
