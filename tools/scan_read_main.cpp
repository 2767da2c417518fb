// brimlook-scan-read: the read command of brimlook-scan, which starts it.
#include <cstdio>
#include <exception>

#include "scan_commands.h"

int main(int argc, char** argv) {
    try {
        return scan_read(Args(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::fprintf(stderr, "brimlook-scan: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brimlook-scan: %s\n", e.what());
        return 1;
    }
}
