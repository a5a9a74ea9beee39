#include <cerrno>
#include <ctime>

#include "platform/dos/process.h"

namespace dos {

void delay(unsigned ms) {
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // A signal that interrupts the sleep does not cut it short.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

} // namespace dos
