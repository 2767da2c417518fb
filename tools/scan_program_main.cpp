// brimlook-scan-read and brimlook-scan-fetch: one command of brimlook-scan
// each, which starts them; SCAN_COMMAND names it.
#include <cstdio>
#include <exception>

#include "scan_commands.h"

int main(int argc, char** argv) {
    try {
        return SCAN_COMMAND(Args(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::fprintf(stderr, "brimlook-scan: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brimlook-scan: %s\n", e.what());
        return 1;
    }
}
