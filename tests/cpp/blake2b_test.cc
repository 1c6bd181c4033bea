#include "core/engine/blake2b.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fastargon2 {
namespace {

using testing::toHex;

// i mod 251: no period that lines up with the 128-byte block.
std::vector<uint8_t> pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i % 251);
  return bytes;
}

std::string digestHex(const std::vector<uint8_t>& input, size_t outLen) {
  std::vector<uint8_t> out(outLen);
  blake2b(out.data(), outLen, input.data(), input.size());
  return toHex(out);
}

TEST(Blake2b, Rfc7693AbcAnswer) {
  const std::vector<uint8_t> abc = {'a', 'b', 'c'};
  EXPECT_EQ(digestHex(abc, 64),
            "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
            "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
}

// Answers from coreutils `b2sum -l <8 * outLen>`. The lengths cover the
// digest-length byte of the parameter block (1, 32, 33, 63, 64) and the
// inputs the block boundaries (empty, 127, 128, 129, 255, 256, 257, 10^6).
TEST(Blake2b, MatchesB2sum) {
  struct Row {
    std::vector<uint8_t> input;
    size_t outLen;
    const char* hex;
  };
  const std::vector<uint8_t> abc = {'a', 'b', 'c'};
  const Row rows[] = {
      {{},
       64,
       "786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419"
       "d25e1031afee585313896444934eb04b903a685b1448b755d56f701afe9be2ce"},
      {{}, 1, "2e"},
      {abc, 1, "6b"},
      {abc, 32, "bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319"},
      {abc, 33, "f7bb660ec10c1b537a53ff432791f8a34c09e9ecfca84288bba1ee39afec290d63"},
      {abc, 63,
       "eb5324bb0b0f9ca27381f22f5e49604d7c341b77371fe5bf61fb643c8ab481c7"
       "555ef17c9b9e7c92f0daafff6c0d748cab97d2b267bf53f8225c173ea26f3e"},
      {pattern(1), 64,
       "2fa3f686df876995167e7c2e5d74c4c7b6e48f8068fe0e44208344d480f7904c"
       "36963e44115fe3eb2a3ac8694c28bcb4f5a0f3276f2e79487d8219057a506e4b"},
      {pattern(127), 48,
       "0c046dce7c3ed50a4be7eca79fdeb9d821ebe28f5d82acadac3d7449e6892789"
       "313679018034a2ce6b42f006c02f19ee"},
      {pattern(128), 64,
       "2319e3789c47e2daa5fe807f61bec2a1a6537fa03f19ff32e87eecbfd64b7e0e"
       "8ccff439ac333b040f19b0c4ddd11a61e24ac1fe0f10a039806c5dcc0da3d115"},
      {pattern(129), 16, "aaf1b0371f6d4ee49ee4fb5ddd9c49ef"},
      {pattern(255), 64,
       "fe2c02da499516b0e9fb2dd70c49eb3629039f632e20a880946fb7bc97a7ab09"
       "deb7d48774d7f0648141c9d9ede19ae6e0dbf07863a128cf4b00195f0f179f74"},
      {pattern(256), 2, "ded0"},
      {pattern(257), 64,
       "9ca40e2ddee9436dbbd08efc65dbaf4870059f5eb3d76efd20241ae5bf13c60f"
       "250b882ea5c564838257a3fc95c496819ace2c6490b55b268535208dfc31822c"},
      {pattern(1000000), 64,
       "0fc0f49b5886b793067c8d54d2dc87a04905e94b0bbc714ed973bdcb2160ebc9"
       "655229ab2d977ca5751d558c7fa5508b0d30f548bf959f499174dec615d4915d"},
      {pattern(1000000), 20, "99714d214f1ee54139fe4e36d679b16c55a709e4"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(digestHex(row.input, row.outLen), row.hex)
        << "input " << row.input.size() << " bytes, out " << row.outLen;
  }
}

// Streaming must not depend on how the input is cut, in particular on
// pieces that end exactly on a block boundary (the last block is the one
// compressed with the final flag, so a full buffer must wait).
TEST(Blake2b, StreamingIsIndependentOfChunking) {
  const std::vector<uint8_t> input = pattern(1000);
  const std::string whole = digestHex(input, 64);
  for (size_t chunk : {1u, 7u, 64u, 127u, 128u, 129u, 256u, 999u}) {
    Blake2b h(64);
    for (size_t at = 0; at < input.size(); at += chunk) {
      h.update(input.data() + at, std::min(chunk, input.size() - at));
      h.update(nullptr, 0);
    }
    uint8_t out[64];
    h.final(out);
    EXPECT_EQ(toHex(out, 64), whole) << "chunk " << chunk;
  }
}

// H' up to 64 bytes is one BLAKE2b over LE32(T) || X; above 64 it is a chain
// whose longer answers are covered by the Argon2 vectors (tags of 65, 100 and
// 128 bytes). Here: the short form, and that the split input is one input.
TEST(Blake2bLong, ShortFormPrefixesTheLengthAndJoinsItsPieces) {
  const std::vector<uint8_t> x = pattern(300);
  for (uint32_t outLen : {1u, 32u, 64u, 65u, 100u, 1024u}) {
    std::vector<uint8_t> joined(outLen), split(outLen);
    blake2bLong(joined.data(), outLen, x.data(), x.size());
    blake2bLong(split.data(), outLen, x.data(), 129, x.data() + 129, x.size() - 129);
    EXPECT_EQ(toHex(split), toHex(joined)) << outLen;
    if (outLen <= 64) {
      std::vector<uint8_t> prefixed = {static_cast<uint8_t>(outLen),
                                       static_cast<uint8_t>(outLen >> 8), 0, 0};
      prefixed.insert(prefixed.end(), x.begin(), x.end());
      EXPECT_EQ(toHex(joined), digestHex(prefixed, outLen)) << outLen;
    }
  }
}

}  // namespace
}  // namespace fastargon2
