#include "platform/random_bytes.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

namespace fastargon2::platform {
namespace {

bool readUrandom(uint8_t* out, size_t size) {
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, out + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  ::close(fd);
  return done == size;
}

}  // namespace

// getrandom(2) blocks only until the kernel's generator is first seeded and
// is safe across fork and virtual-machine snapshots; the device is read
// only where the system call does not exist.
bool fillRandomBytes(uint8_t* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = getrandom(out + done, size - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOSYS) return readUrandom(out + done, size - done);
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace fastargon2::platform
