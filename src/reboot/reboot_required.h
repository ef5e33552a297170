// Is a restart still pending since the last installation that needed one?
#pragma once

// Reads the reboot marker. True when it holds "Reboot Required." and the
// computer has not restarted since: the marker's deletion is still queued,
// or the last shutdown cannot be shown to be later than the marker's last
// write. Then error 502 has been recorded and the restart message shown for
// the result stored in the marker. A marker that outlived a restart is
// deleted (false).
bool IsRebootRequired();
