#include "scan_commands.h"

int scan_lookup(const Args&) { throw UsageError("lookup: not available yet"); }
int scan_fetch(const Args&) { throw UsageError("fetch: not available yet"); }
