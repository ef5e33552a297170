// The install ID: the job a start asks for, chosen by the command line's
// switch and handed to the job that carries it out.
#pragma once

enum : int {
  INSTALL_ID_PROTECTION_PRODUCT = 0,
  INSTALL_ID_SERVICE_PACK = 1,         // "-casp"
  INSTALL_ID_SERVER_SERVICE_PACK = 2,  // "-cassp"
  INSTALL_ID_AGENT_UPGRADE = 3,        // "-caupg"
  INSTALL_ID_RELAY_UPGRADE = 4,        // "-carpupg"
  INSTALL_ID_AGENT_MIGRATION = 7,      // "-camgt"
};
