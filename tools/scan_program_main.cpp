// brimlook-scan-read and brimlook-scan-fetch: one command of brimlook-scan
// each, which starts them; SCAN_COMMAND names it.
#include "scan_commands.h"

int main(int argc, char** argv) {
    return run_scan_command([&] { return SCAN_COMMAND(Args(argv + 1, argv + argc)); });
}
