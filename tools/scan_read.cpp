#include "scan_commands.h"

int scan_read(const Args&) { throw UsageError("read: not available yet"); }
