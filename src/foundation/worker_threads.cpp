#include "foundation/worker_threads.hpp"

#include <cerrno>
#include <cstdlib>

namespace vorn {

std::int32_t threads_from_environment() {
    const char *text = std::getenv("VORN_THREADS");
    if (text == nullptr || *text == '\0') return 1;
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < 1) return 1;
    return value > 1024 ? 1024 : static_cast<std::int32_t>(value);
}

}  // namespace vorn
