// Linux has no system OCR service: Windows OCR reports itself absent here.
#include <stdexcept>

#include "platform/platform.h"

namespace platform {

std::unique_ptr<SystemOcr> make_system_ocr(const std::string&) {
    throw std::runtime_error("the Windows Runtime (Windows.Media.Ocr) does not exist on this system");
}

}  // namespace platform
