/*
 * Opens /dev/null up to kSize times and settles for fewer when an open fails; release empties the
 * list, so the destructor can call it again without closing a descriptor twice.
 */
#include "core/descriptor_reserve.h"

#include <fcntl.h>
#include <unistd.h>

namespace w16 {

DescriptorReserve::DescriptorReserve() {
    for (int i = 0; i < kSize; ++i) {
        int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        fds_.push_back(fd);
    }
}

DescriptorReserve::~DescriptorReserve() {
    release();
}

void DescriptorReserve::release() {
    for (int fd : fds_) ::close(fd);
    fds_.clear();
}

}  // namespace w16
