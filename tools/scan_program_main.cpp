// brimlook-scan-read and brimlook-scan-fetch: the commands of brimlook-scan
// that need their libraries (read; fetch and history), which it starts;
// SCAN_COMMAND names the entry.
#include "scan_commands.h"

int main(int argc, char** argv) {
    return run_scan_command([&] { return SCAN_COMMAND(Args(argv + 1, argv + argc)); });
}
