#include "core/salt.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "core/memory.h"
#include "core/salt_testing.h"

namespace argon2native {
namespace {

// A ChaCha20 generator with fast key erasure: each refill produces a few
// blocks under the current key, the first 32 bytes of which immediately
// become the next key, so a later compromise of the state reveals no salt
// handed out before. Every kRefillsPerReseed refills, fresh OS entropy is
// mixed into the key.
constexpr size_t kBlockBytes = 64;
constexpr size_t kBlocksPerRefill = 8;
constexpr size_t kRefillBytes = kBlockBytes * kBlocksPerRefill;
constexpr size_t kKeyBytes = 32;
constexpr uint32_t kRefillsPerReseed = 64;
constexpr uint32_t kSaltsPerRefill = (kRefillBytes - kKeyBytes) / kDrawnSaltLen;
static_assert((kRefillBytes - kKeyBytes) % kDrawnSaltLen == 0);

std::atomic<bool> entropyFailureForTesting{false};

inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline void quarterRound(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d) {
  a += b; d ^= a; d = rotl(d, 16);
  c += d; b ^= c; b = rotl(b, 12);
  a += b; d ^= a; d = rotl(d, 8);
  c += d; b ^= c; b = rotl(b, 7);
}

inline uint32_t load32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

inline void store32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

void chachaBlock(const uint32_t key[8], uint32_t counter, const uint32_t nonce[3], uint8_t out[64]) {
  uint32_t input[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574,
                        key[0], key[1], key[2], key[3], key[4], key[5], key[6], key[7],
                        counter, nonce[0], nonce[1], nonce[2]};
  uint32_t x[16];
  std::memcpy(x, input, sizeof x);
  for (int round = 0; round < 10; ++round) {
    quarterRound(x[0], x[4], x[8], x[12]);
    quarterRound(x[1], x[5], x[9], x[13]);
    quarterRound(x[2], x[6], x[10], x[14]);
    quarterRound(x[3], x[7], x[11], x[15]);
    quarterRound(x[0], x[5], x[10], x[15]);
    quarterRound(x[1], x[6], x[11], x[12]);
    quarterRound(x[2], x[7], x[8], x[13]);
    quarterRound(x[3], x[4], x[9], x[14]);
  }
  for (int i = 0; i < 16; ++i) store32(out + 4 * i, x[i] + input[i]);
  secureWipe(x, sizeof x);
  secureWipe(input, sizeof input);
}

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

// getrandom(2), blocking only until the kernel pool is first initialised;
// /dev/urandom only where the system call does not exist.
bool readOsEntropy(uint8_t* out, size_t size) {
  if (entropyFailureForTesting.load(std::memory_order_relaxed)) return false;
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

class SaltGenerator {
 public:
  ~SaltGenerator() { discard(); }

  ResultCode draw(DrawnSalt& out) {
    // A forked child inherits this state; it must not repeat its parent's salts.
    const pid_t pid = ::getpid();
    if (!seeded_ || pid != pid_ || (available_ == 0 && reseedCountdown_ == 0)) {
      if (!mixInOsEntropy()) return ResultCode::EntropySourceFailed;
      pid_ = pid;
    }
    if (available_ == 0) refill();
    uint8_t* next = buffer_ + kRefillBytes - available_;
    std::memcpy(out.data(), next, kDrawnSaltLen);
    secureWipe(next, kDrawnSaltLen);  // handed out once, never kept
    available_ -= kDrawnSaltLen;
    return ResultCode::Ok;
  }

  void discard() {
    secureWipe(key_, sizeof key_);
    secureWipe(buffer_, sizeof buffer_);
    available_ = 0;
    seeded_ = false;
    reseedCountdown_ = 0;
  }

 private:
  // XORs fresh OS bytes into the key (the whole key on first use) and throws
  // away any output made under the old key.
  bool mixInOsEntropy() {
    uint8_t fresh[kKeyBytes];
    const bool ok = readOsEntropy(fresh, sizeof fresh);
    if (ok) {
      for (size_t i = 0; i < 8; ++i) key_[i] ^= load32(fresh + 4 * i);
      secureWipe(buffer_, sizeof buffer_);
      available_ = 0;
      seeded_ = true;
      reseedCountdown_ = kRefillsPerReseed;
    }
    secureWipe(fresh, sizeof fresh);
    return ok;
  }

  void refill() {
    static constexpr uint32_t kNonce[3] = {0, 0, 0};
    for (uint32_t block = 0; block < kBlocksPerRefill; ++block) {
      chachaBlock(key_, block, kNonce, buffer_ + block * kBlockBytes);
    }
    for (size_t i = 0; i < 8; ++i) key_[i] = load32(buffer_ + 4 * i);
    secureWipe(buffer_, kKeyBytes);
    available_ = kRefillBytes - kKeyBytes;
    --reseedCountdown_;
  }

  uint32_t key_[8] = {};
  uint8_t buffer_[kRefillBytes] = {};
  size_t available_ = 0;
  uint32_t reseedCountdown_ = 0;
  pid_t pid_ = 0;
  bool seeded_ = false;
};

// One per thread: no lock, nothing shared; wiped when the thread ends.
thread_local SaltGenerator threadGenerator;

}  // namespace

ResultCode drawSalt(DrawnSalt& out) {
  const ResultCode code = threadGenerator.draw(out);
  if (code != ResultCode::Ok) out.fill(0);
  return code;
}

namespace salt_testing {

void failEntropySource(bool fail) { entropyFailureForTesting.store(fail, std::memory_order_relaxed); }

void discardThreadGenerator() { threadGenerator.discard(); }

uint32_t saltsPerReseed() { return kRefillsPerReseed * kSaltsPerRefill; }

void chacha20Block(const uint32_t key[8], uint32_t counter, const uint32_t nonce[3], uint8_t out[64]) {
  chachaBlock(key, counter, nonce, out);
}

}  // namespace salt_testing
}  // namespace argon2native
