#include "core/hash_operations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/known_answer_inputs.h"
#include "support/test_support.h"

namespace fastargon2 {
namespace {

// Both fields hold the largest 64-bit value, so no result size in these tests can exceed them.
constexpr ResultCeiling kAnyResult{UINT64_MAX, UINT64_MAX};

// The option rows name only the fields they set; the rest stay absent.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using fastargon2::testing::knownAnswers;
using fastargon2::testing::optionsFor;
using fastargon2::testing::toHex;
using fastargon2::testing::VectorCase;
using fastargon2::testing::view;

// Returns bytes that are certain to differ from the input: 0x61 becomes 0x60, and an empty input,
// which has no bit to flip, becomes the single byte 0x01. The parameter is a copy, so the caller's
// vector keeps its value.
std::vector<uint8_t> flippedFirstByte(std::vector<uint8_t> bytes) {
  if (bytes.empty()) return {0x01};
  bytes[0] ^= 0x01;
  return bytes;
}

// Any code but Ok is recorded as a test failure as well as returned as false. Without that, a
// caller expecting a mismatch would pass on a string that could not even be decoded.
bool verifies(const std::string& encoded, ByteView password, const OptionValues& options) {
  bool matches = true;
  const ResultCode code = verifyEncodedHash(encoded, password, options, matches);
  EXPECT_EQ(code, ResultCode::Ok) << encoded;
  return code == ResultCode::Ok && matches;
}

std::vector<VectorCase> casesWithoutData() {
  std::vector<VectorCase> selected;
  for (const VectorCase& c : knownAnswers()) {
    if (c.data.empty()) selected.push_back(c);
  }
  return selected;
}

// Google Test appends this to the test's name, so labels must be unique within a suite and hold
// only letters, digits and underscores.
std::string labelOf(const ::testing::TestParamInfo<VectorCase>& testInfo) {
  return testInfo.param.label;
}

// Raw and encoded hashing take no associated data, so only the cases without
// it can be recomputed that way; every case goes through verification, whose
// string carries the data in its "data" pair.
class KnownAnswerHash : public ::testing::TestWithParam<VectorCase> {};
// A separate fixture type, because each suite is instantiated with its own list of cases.
class KnownAnswerVerify : public ::testing::TestWithParam<VectorCase> {};

TEST_P(KnownAnswerHash, RawHashGivesTheTag) {
  const VectorCase& c = GetParam();
  SecureBytes tag;
  ASSERT_EQ(computeRawHash(view(c.password), optionsFor(c), kAnyResult, tag), ResultCode::Ok);
  // Compared as hex so that a failure prints readable tags.
  EXPECT_EQ(toHex(tag.data(), tag.size()), toHex(c.tag));
}

TEST_P(KnownAnswerHash, EncodedHashReproducesTheString) {
  const VectorCase& c = GetParam();
  MiString encoded;
  ASSERT_EQ(computeEncodedHash(view(c.password), optionsFor(c), kAnyResult, encoded),
            ResultCode::Ok);
  EXPECT_EQ(std::string(encoded.data(), encoded.size()), c.encoded);
}

TEST_P(KnownAnswerVerify, AcceptsOnlyThePasswordAndSecret) {
  const VectorCase& c = GetParam();
  OptionValues secretOnly;
  // The cost parameters, salt and associated data are read from the encoded string. The secret is
  // not stored there, so it has to be supplied again.
  secretOnly.secret = view(c.secret);
  EXPECT_TRUE(verifies(c.encoded, view(c.password), secretOnly));

  const std::vector<uint8_t> otherPassword = flippedFirstByte(c.password);
  EXPECT_FALSE(verifies(c.encoded, view(otherPassword), secretOnly));

  OptionValues otherSecret;
  // For a case without a secret this yields the one byte 0x01, so the check also covers adding a
  // secret where there was none.
  const std::vector<uint8_t> otherSecretBytes = flippedFirstByte(c.secret);
  otherSecret.secret = view(otherSecretBytes);
  EXPECT_FALSE(verifies(c.encoded, view(c.password), otherSecret));
}

INSTANTIATE_TEST_SUITE_P(Vectors, KnownAnswerHash, ::testing::ValuesIn(casesWithoutData()),
                         labelOf);
INSTANTIATE_TEST_SUITE_P(Vectors, KnownAnswerVerify, ::testing::ValuesIn(knownAnswers()), labelOf);

TEST(HashOperations, WithoutSaltEachHashDrawsAFreshOne) {
  const ByteView password(std::string_view("correct horse"));
  const OptionValues options{.memoryCost = 64, .timeCost = 1};

  SecureBytes first;
  SecureBytes second;
  ASSERT_EQ(computeRawHash(password, options, kAnyResult, first), ResultCode::Ok);
  ASSERT_EQ(computeRawHash(password, options, kAnyResult, second), ResultCode::Ok);
  ASSERT_EQ(first.size(), 32u);
  // A raw result does not include its salt, so differing tags are the only sign that a new one was
  // drawn.
  EXPECT_NE(toHex(first.data(), first.size()), toHex(second.data(), second.size()));

  MiString a;
  MiString b;
  ASSERT_EQ(computeEncodedHash(password, options, kAnyResult, a), ResultCode::Ok);
  ASSERT_EQ(computeEncodedHash(password, options, kAnyResult, b), ResultCode::Ok);
  EXPECT_NE(a, b);
  // Each drawn salt is recorded in its string: both verify.
  EXPECT_TRUE(verifies(std::string(a.data(), a.size()), password, {}));
  EXPECT_TRUE(verifies(std::string(b.data(), b.size()), password, {}));
}

TEST(HashOperations, DefaultEncodedHashHasTheDefaultShape) {
  MiString encoded;
  ASSERT_EQ(computeEncodedHash(ByteView(std::string_view("pw")), {}, kAnyResult, encoded),
            ResultCode::Ok);
  const std::string text(encoded.data(), encoded.size());
  // The prefix below is 31 characters, a 16-byte salt is 22 in unpadded base64, the separator is 1
  // and a 32-byte tag is 43: 31 + 22 + 1 + 43 = 97.
  EXPECT_EQ(text.size(), 97u);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(text.rfind("$argon2id$v=19$m=19456,t=2,p=1$", 0), 0u) << text;
}

TEST(HashOperations, EmptySecretIsNoSecret) {
  const std::vector<uint8_t> salt(16, 0x5a);
  const std::vector<uint8_t> empty;
  OptionValues without{.memoryCost = 32, .timeCost = 1};
  // A fixed salt leaves the secret as the only difference; with drawn salts the two tags would
  // differ anyway.
  without.salt = view(salt);
  OptionValues withEmpty = without;
  withEmpty.secret = view(empty);
  SecureBytes a;
  SecureBytes b;
  ASSERT_EQ(computeRawHash(ByteView(std::string_view("pw")), without, kAnyResult, a),
            ResultCode::Ok);
  ASSERT_EQ(computeRawHash(ByteView(std::string_view("pw")), withEmpty, kAnyResult, b),
            ResultCode::Ok);
  EXPECT_EQ(toHex(a.data(), a.size()), toHex(b.data(), b.size()));
}

TEST(HashOperations, FailuresComeInTheOrderOfTheSteps) {
  const std::vector<uint8_t> salt7(7, 1);
  const std::vector<uint8_t> salt8(8, 1);
  const ByteView password(std::string_view("pw"));
  struct Row {
    const char* name;
    OptionValues options;
    const std::vector<uint8_t>* salt;
    bool failingEntropy;
    ResultCode expected;
  };
  // The ordering rows break two things at once, and the code that comes back shows which check ran
  // first.
  const Row rows[] = {
      {"7-byte salt", {.memoryCost = 8, .timeCost = 1}, &salt7, false, ResultCode::SaltTooShort},
      {"8-byte salt", {.memoryCost = 8, .timeCost = 1}, &salt8, false, ResultCode::Ok},
      {"parameters before the engine's salt check",
       {.timeCost = 0},
       &salt7,
       false,
       ResultCode::TimeTooSmall},
      {"parameters before drawing a salt",
       {.timeCost = 0},
       nullptr,
       true,
       ResultCode::TimeTooSmall},
      {"a salt is drawn only when none is given",
       {.memoryCost = 8, .timeCost = 1},
       &salt8,
       true,
       ResultCode::Ok},
      {"drawing fails",
       {.memoryCost = 8, .timeCost = 1},
       nullptr,
       true,
       ResultCode::EntropySourceFailed},
  };
  for (const Row& row : rows) {
    OptionValues options = row.options;
    if (row.salt != nullptr) options.salt = view(*row.salt);
    // Built anew for each row, so a failing entropy source does not carry over to the next one.
    OperationSettings settings;
    // The row with an 8-byte salt has this failing source too and still expects Ok, which shows
    // that the source is not consulted when a salt is given.
    if (row.failingEntropy) settings.entropy.fill = [](void*, uint8_t*, size_t) { return false; };
    SecureBytes raw;
    MiString encoded;
    const ResultCode rawCode = computeRawHash(password, options, kAnyResult, raw, settings);
    const ResultCode encodedCode =
        computeEncodedHash(password, options, kAnyResult, encoded, settings);
    EXPECT_EQ(rawCode, row.expected) << row.name;
    EXPECT_EQ(encodedCode, row.expected) << row.name;
    if (row.expected != ResultCode::Ok) {
      // A failed call must leave both outputs empty, so that no partial tag or string can be taken
      // for a result.
      EXPECT_EQ(raw.size(), 0u) << row.name;
      EXPECT_TRUE(encoded.empty()) << row.name;
    }
  }
}

TEST(HashOperations, UndecodableStringsAreErrorsNotMismatches) {
  // Tags of 32 "A"s: 24 zero bytes; salt "AAAAAAAAAAA" would be 8 bytes.
  const std::string tag(32, 'A');
  struct Row {
    std::string encoded;
    ResultCode expected;
  };
  // Lengths are judged after decoding: the tag "AAAA" is 24 bits, or 3 bytes, one below the
  // minimum of 4, and two adjacent dollar signs make an empty salt. Version 18 is refused as
  // undecodable, since only 16 and 19 are versions of Argon2.
  const Row rows[] = {
      {"$argon2id$v=19$m=19456", ResultCode::DecodingFail},
      {"", ResultCode::DecodingFail},
      {"$argon2id$v=19$m=64,t=1,p=1$AAAAAAA$" + tag, ResultCode::SaltTooShort},  // 5 bytes
      {"$argon2id$v=19$m=64,t=1,p=1$$" + tag, ResultCode::SaltTooShort},
      {"$argon2id$v=19$m=64,t=1,p=1$AAAAAAAAAAA$AAAA", ResultCode::OutputTooShort},
      {"$argon2id$v=19$m=64,t=0,p=1$AAAAAAAAAAA$" + tag, ResultCode::TimeTooSmall},
      {"$argon2id$v=18$m=64,t=1,p=1$AAAAAAAAAAA$" + tag, ResultCode::DecodingFail},
  };
  for (const Row& row : rows) {
    // Starts as true, so an error path that left the flag untouched would be caught by the check
    // below.
    bool matches = true;
    EXPECT_EQ(verifyEncodedHash(row.encoded, ByteView(std::string_view("pw")), {}, matches),
              row.expected)
        << row.encoded;
    EXPECT_FALSE(matches) << row.encoded;
  }
}

TEST(HashOperations, VerificationTakesNothingButTheSecretFromOptions) {
  const std::vector<uint8_t> salt(16, 7);
  const ByteView password(std::string_view("hunter2"));
  OptionValues hashOptions{
      .memoryCost = 64, .timeCost = 2, .parallelism = 4, .version = Version::V0x10};
  hashOptions.salt = view(salt);
  MiString written;
  ASSERT_EQ(computeEncodedHash(password, hashOptions, kAnyResult, written), ResultCode::Ok);
  const std::string encoded(written.data(), written.size());

  const std::vector<uint8_t> otherSalt(8, 9);
  // These values all differ from the ones hashed with, and a time cost of 0, an output length of 3
  // and a parallelism of 0 are invalid outright. If verification read any of them, it would fail
  // or compute another tag. The secret is left unset because it is the one option that counts.
  OptionValues noise{.memoryCost = 8,
                     .timeCost = 0,
                     .outputLen = 3,
                     .parallelism = 0,
                     .algorithm = Algorithm::Argon2d,
                     .version = Version::V0x13};
  noise.salt = view(otherSalt);
  EXPECT_TRUE(verifies(encoded, password, noise));

  // Without a version field the string is read as 0x10; changed to 0x13 it no longer matches.
  const std::string::size_type field = encoded.find("v=16$");
  ASSERT_NE(field, std::string::npos);
  std::string unversioned = encoded;
  // Five characters take the trailing dollar sign along, so "$v=16$m=64" becomes "$m=64" and the
  // remaining fields stay well formed.
  unversioned.erase(field, 5);
  EXPECT_TRUE(verifies(unversioned, password, {}));
  std::string upgraded = encoded;
  // Only four characters are replaced, which keeps the separator. The string still decodes, but
  // Argon2 hashes the version number into its starting state, so the tag comes out different.
  upgraded.replace(field, 4, "v=19");
  EXPECT_FALSE(verifies(upgraded, password, {}));
}

TEST(HashOperations, TagComparison) {
  const std::vector<uint8_t> tag = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<uint8_t> first = tag;
  first[0] ^= 0x80;
  std::vector<uint8_t> last = tag;
  // With one changed bit in the first byte and one in the last, a comparison that skipped either
  // end would be noticed.
  last[7] ^= 0x01;
  // A strict prefix of the tag. Comparing just the common length would accept it, so it is tried
  // on both sides.
  const std::vector<uint8_t> shorter(tag.begin(), tag.end() - 1);
  const std::vector<uint8_t> empty;
  EXPECT_TRUE(tagsEqual(view(tag), view(tag)));
  EXPECT_TRUE(tagsEqual(view(empty), view(empty)));
  EXPECT_FALSE(tagsEqual(view(tag), view(first)));
  EXPECT_FALSE(tagsEqual(view(tag), view(last)));
  EXPECT_FALSE(tagsEqual(view(tag), view(shorter)));
  EXPECT_FALSE(tagsEqual(view(shorter), view(tag)));
}

}  // namespace
}  // namespace fastargon2
