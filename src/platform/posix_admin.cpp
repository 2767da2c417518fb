#include <unistd.h>

#include "platform/platform.h"

namespace platform {

// Administrator on POSIX: running as the superuser. geteuid cannot fail.
bool is_administrator() { return geteuid() == 0; }

}  // namespace platform
