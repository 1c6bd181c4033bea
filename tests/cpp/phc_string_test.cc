#include "core/encoding/phc_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/encoding/base64.h"
#include "support/test_support.h"

namespace fastargon2 {

// Failure messages show the code as a number.
void PrintTo(ResultCode code, std::ostream* os) { *os << static_cast<int>(code); }

namespace {

using testing::fromHex;
using testing::knownAnswers;
using testing::toHex;

// Salt "somesalt" (8 bytes) and the tag 00 01 .. 0f (16 bytes).
const std::string kSaltField = "c29tZXNhbHQ";
// Unpadded Base64: 16 bytes are 128 bits, which take 22 characters. The bytes equal sequence(16),
// which the reader test compares with.
const std::string kTagField = "AAECAwQFBgcICQoLDA0ODw";
// Must stay below the two fields it joins, since these objects are initialized in the order they
// are written. It starts with its own $, so a row can append it straight to the parameters.
const std::string kTail = "$" + kSaltField + "$" + kTagField;

// Copies into a std::vector so that a decoded field can be compared with the expected bytes, which
// are held in that type.
std::vector<uint8_t> bytesOf(const MiVector<uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

std::vector<uint8_t> sequence(size_t n, uint8_t first = 0) {
  // Appended one by one: GCC 12 for s390x misreads a loop writing into a
  // sized vector here as a write past its end (-Wstringop-overflow).
  std::vector<uint8_t> bytes;
  bytes.reserve(n);
  // The cast keeps the low eight bits, so a run may pass 0xff: sequence(20, 0xf0) goes f0 to ff
  // and then 00 to 03.
  for (size_t i = 0; i < n; ++i) bytes.push_back(static_cast<uint8_t>(first + i));
  return bytes;
}

ResultCode decode(const std::string& text, DecodedHash& out) {
  return decodeEncodedHash(text, out);
}

// All rows carry the same salt and tag, so they differ only in the variant, the version and the
// parameter segment. Pairs may come in any order, unknown keys are passed over, and a repeated key
// overwrites the earlier value, but a version field, if there is one, stands before them.
TEST(PhcReader, AcceptedForms) {
  struct Row {
    const char* rule;
    std::string text;
    // Variant is 0 for argon2d, 1 for argon2i and 2 for argon2id. The version is the decimal
    // number of the text: v=19 is 0x13, and v=16 or no field at all is 0x10.
    uint32_t variant, version, m, t, p;
    // Lowercase hex of the associated data, with "" for none: AQID gives 010203 and 3w gives df.
    // An empty data= also clears what an earlier one set.
    const char* dataHex;
  };
  // The largest lane count, 16777215, is 2^24 - 1. It needs a memory cost of at least 8 x 16777215
  // = 134217720, which is why that row has a huge m as well.
  const Row rows[] = {
      {"written form", "$argon2id$v=19$m=19456,t=2,p=1" + kTail, 2, 0x13, 19456, 2, 1, ""},
      {"argon2i", "$argon2i$v=19$m=8,t=1,p=1" + kTail, 1, 0x13, 8, 1, 1, ""},
      {"argon2d, version 16", "$argon2d$v=16$m=8,t=1,p=1" + kTail, 0, 0x10, 8, 1, 1, ""},
      {"no version field means 16", "$argon2i$m=4096,t=3,p=1" + kTail, 1, 0x10, 4096, 3, 1, ""},
      {"pairs in any order", "$argon2id$v=19$t=2,p=1,m=19456" + kTail, 2, 0x13, 19456, 2, 1, ""},
      {"unknown key skipped", "$argon2id$v=19$m=19456,keyid=abc,t=2,p=1" + kTail, 2, 0x13, 19456, 2,
       1, ""},
      {"unknown key's value not looked at", "$argon2id$v=19$m=19456,x=0=+,t=2,p=1" + kTail, 2, 0x13,
       19456, 2, 1, ""},
      {"empty key skipped", "$argon2id$v=19$=abc,m=19456,t=2,p=1" + kTail, 2, 0x13, 19456, 2, 1,
       ""},
      {"keys are case-sensitive", "$argon2id$v=19$M=x,m=19456,t=2,p=1" + kTail, 2, 0x13, 19456, 2,
       1, ""},
      {"trailing comma", "$argon2id$v=19$m=19456,t=2,p=1," + kTail, 2, 0x13, 19456, 2, 1, ""},
      {"repeated key takes the last", "$argon2id$v=19$m=8,t=9,m=19456,t=2,p=1" + kTail, 2, 0x13,
       19456, 2, 1, ""},
      {"data", "$argon2id$v=19$m=8,t=1,p=1,data=AQID" + kTail, 2, 0x13, 8, 1, 1, "010203"},
      {"repeated data takes the last", "$argon2id$v=19$data=AQID,m=8,t=1,p=1,data=3w" + kTail, 2,
       0x13, 8, 1, 1, "df"},
      {"empty data is no data", "$argon2id$v=19$m=8,t=1,p=1,data=" + kTail, 2, 0x13, 8, 1, 1, ""},
      {"later empty data replaces earlier", "$argon2id$v=19$m=8,data=AQID,t=1,p=1,data=" + kTail, 2,
       0x13, 8, 1, 1, ""},
      {"largest numbers", "$argon2id$v=19$m=4294967295,t=4294967295,p=16777215" + kTail, 2, 0x13,
       4294967295u, 4294967295u, 16777215, ""},
      {"m equal to 8 x p", "$argon2id$v=19$m=64,t=1,p=8" + kTail, 2, 0x13, 64, 1, 8, ""},
  };
  for (const Row& row : rows) {
    DecodedHash decoded;
    // The fields mean nothing after a failed decode, so the test stops here instead of comparing
    // them.
    ASSERT_EQ(decode(row.text, decoded), ResultCode::Ok) << row.rule << ": " << row.text;
    EXPECT_EQ(decoded.variant, row.variant) << row.rule;
    EXPECT_EQ(decoded.version, row.version) << row.rule;
    EXPECT_EQ(decoded.memoryCost, row.m) << row.rule;
    EXPECT_EQ(decoded.timeCost, row.t) << row.rule;
    EXPECT_EQ(decoded.lanes, row.p) << row.rule;
    EXPECT_EQ(std::string(decoded.salt.begin(), decoded.salt.end()), "somesalt") << row.rule;
    EXPECT_EQ(bytesOf(decoded.tag), sequence(16)) << row.rule;
    EXPECT_EQ(toHex(bytesOf(decoded.associatedData)), row.dataHex) << row.rule;
  }
}

// Form is judged before values, whatever the position in the text. Then come the tag length, the
// salt length, m, t and p, and last whether the version is a known one: v=18 with t=0 reports the
// time. Rows with two faults pin this order, so moving a check in the reader changes the code a
// caller sees.
TEST(PhcReader, RejectedForms) {
  constexpr ResultCode kFail = ResultCode::DecodingFail;
  // A valid segment for the rows whose fault lies elsewhere, so that the fault under test is the
  // only one.
  const std::string params = "$m=19456,t=2,p=1";
  struct Row {
    const char* rule;
    std::string text;
    ResultCode code;
  };
  // Some numbers are chosen for wrapping. Version 4294967315 is 2^32 + 19 and would read as 19 in
  // 32 bits. With p=536870912, 8 x p is 2^32 and wraps to 0, so m=8 passes the memory check and
  // the lanes are reported; with p=16777216 it is 134217728, so m=19456 is too little. In Base64,
  // a lone last character holds 6 bits, less than a byte, and leftover bits must be zero: the salt
  // ends in Q (010000), while R (010001) sets one.
  const Row rows[] = {
      // Prefix and variant.
      {"empty string", "", kFail},
      {"no leading $", "argon2id$v=19" + params + kTail, kFail},
      {"variant is case-sensitive", "$Argon2id$v=19" + params + kTail, kFail},
      {"unknown variant", "$argon2x$v=19" + params + kTail, kFail},
      {"variant cut short", "$argon2", kFail},
      {"variant with a suffix", "$argon2idx$v=19" + params + kTail, kFail},
      {"nothing after the variant", "$argon2i", kFail},
      {"no $ after the variant", "$argon2id", kFail},
      // Version.
      {"version without digits", "$argon2id$v=" + params + kTail, kFail},
      {"version at the end", "$argon2id$v=", kFail},
      {"version with leading zero", "$argon2id$v=019" + params + kTail, kFail},
      {"version with sign", "$argon2id$v=+19" + params + kTail, kFail},
      {"version over 32 bits", "$argon2id$v=4294967315" + params + kTail, kFail},
      {"version not followed by $", "$argon2id$v=19x" + params + kTail, kFail},
      {"unknown version", "$argon2id$v=18" + params + kTail, kFail},
      {"version 0", "$argon2id$v=0" + params + kTail, kFail},
      {"version 0x13 written in hex", "$argon2id$v=0x13" + params + kTail, kFail},
      {"unknown version loses to the value checks", "$argon2id$v=18$m=19456,t=0,p=1" + kTail,
       ResultCode::TimeTooSmall},
      // Parameter segment and pairs.
      {"no parameter segment", "$argon2id$v=19", kFail},
      {"empty parameter segment", "$argon2id$v=19$" + kTail, kFail},
      {"no $ after the parameters", "$argon2id$v=19" + params, kFail},
      {"pair without =", "$argon2id$v=19$m=19456,x,t=2,p=1" + kTail, kFail},
      {"empty pair", "$argon2id$v=19$m=19456,,t=2,p=1" + kTail, kFail},
      {"leading comma", "$argon2id$v=19$,m=19456,t=2,p=1" + kTail, kFail},
      {"lone comma", "$argon2id$v=19$," + kTail, kFail},
      {"two trailing commas", "$argon2id$v=19$m=19456,t=2,p=1,," + kTail, kFail},
      {"missing m", "$argon2id$v=19$t=2,p=1" + kTail, kFail},
      {"missing t", "$argon2id$v=19$m=19456,p=1" + kTail, kFail},
      {"missing p", "$argon2id$v=19$m=19456,t=2" + kTail, kFail},
      {"only unknown keys", "$argon2id$v=19$x=1" + kTail, kFail},
      {"empty number", "$argon2id$v=19$m=,t=2,p=1" + kTail, kFail},
      {"leading zero", "$argon2id$v=19$m=019456,t=2,p=1" + kTail, kFail},
      {"leading zero on zero", "$argon2id$v=19$m=19456,t=00,p=1" + kTail, kFail},
      {"number over 32 bits", "$argon2id$v=19$m=4294967296,t=2,p=1" + kTail, kFail},
      {"long run of digits", "$argon2id$v=19$m=184467440737095516160,t=2,p=1" + kTail, kFail},
      {"sign", "$argon2id$v=19$m=+19456,t=2,p=1" + kTail, kFail},
      {"negative", "$argon2id$v=19$m=19456,t=-2,p=1" + kTail, kFail},
      {"space", "$argon2id$v=19$m=19456,t= 2,p=1" + kTail, kFail},
      {"trailing letter", "$argon2id$v=19$m=19456,t=2,p=1x" + kTail, kFail},
      {"second =", "$argon2id$v=19$m=19456,t=2=,p=1" + kTail, kFail},
      {"repeated key, earlier value bad", "$argon2id$v=19$m=08,m=19456,t=2,p=1" + kTail, kFail},
      {"data with padding", "$argon2id$v=19" + params + ",data=AQ==" + kTail, kFail},
      {"data of one character", "$argon2id$v=19" + params + ",data=A" + kTail, kFail},
      // Salt and tag fields.
      {"no $ after the salt", "$argon2id$v=19" + params + "$" + kSaltField, kFail},
      {"salt with padding", "$argon2id$v=19" + params + "$c29tZXNhbHQ=$" + kTagField, kFail},
      {"salt of 4k+1 characters", "$argon2id$v=19" + params + "$c29tZXNhbHQAA$" + kTagField, kFail},
      {"salt with leftover bits", "$argon2id$v=19" + params + "$c29tZXNhbHR$" + kTagField, kFail},
      {"salt with a space", "$argon2id$v=19" + params + "$c29tZXNh bHQ$" + kTagField, kFail},
      {"empty salt", "$argon2id$v=19" + params + "$$" + kTagField, ResultCode::SaltTooShort},
      {"7-byte salt", "$argon2id$v=19" + params + "$c29tZXNhbA$" + kTagField,
       ResultCode::SaltTooShort},
      {"tag with padding", "$argon2id$v=19" + params + kTail + "==", kFail},
      {"tag of 4k+1 characters", "$argon2id$v=19" + params + kTail + "AAA", kFail},
      {"tag with leftover bits", "$argon2id$v=19" + params + "$" + kSaltField + "$AAECAx", kFail},
      {"newline after the tag", "$argon2id$v=19" + params + kTail + "\n", kFail},
      {"CRLF after the tag", "$argon2id$v=19" + params + kTail + "\r\n", kFail},
      {"NUL after the tag", "$argon2id$v=19" + params + kTail + std::string(1, '\0'), kFail},
      {"another field after the tag", "$argon2id$v=19" + params + kTail + "$AAAA", kFail},
      {"empty tag", "$argon2id$v=19" + params + "$" + kSaltField + "$", ResultCode::OutputTooShort},
      {"3-byte tag", "$argon2id$v=19" + params + "$" + kSaltField + "$AAEC",
       ResultCode::OutputTooShort},
      // Value checks, in their order.
      {"tag before salt", "$argon2id$v=19" + params + "$$AAEC", ResultCode::OutputTooShort},
      {"salt before costs", "$argon2id$v=19$m=0,t=0,p=0$$" + kTagField, ResultCode::SaltTooShort},
      {"m below 8", "$argon2id$v=19$m=7,t=2,p=1" + kTail, ResultCode::MemoryTooLittle},
      {"m below 8 x p", "$argon2id$v=19$m=63,t=2,p=8" + kTail, ResultCode::MemoryTooLittle},
      {"m before t", "$argon2id$v=19$m=7,t=0,p=1" + kTail, ResultCode::MemoryTooLittle},
      {"t = 0", "$argon2id$v=19$m=19456,t=0,p=1" + kTail, ResultCode::TimeTooSmall},
      {"t before p", "$argon2id$v=19$m=19456,t=0,p=0" + kTail, ResultCode::TimeTooSmall},
      {"p = 0", "$argon2id$v=19$m=19456,t=2,p=0" + kTail, ResultCode::LanesTooFew},
      {"too many lanes", "$argon2id$v=19$m=4294967295,t=2,p=16777216" + kTail,
       ResultCode::LanesTooMany},
      {"8 x p formed in 32 bits, too small", "$argon2id$v=19$m=19456,t=2,p=16777216" + kTail,
       ResultCode::MemoryTooLittle},
      {"8 x p wrapping to 0", "$argon2id$v=19$m=8,t=2,p=536870912" + kTail,
       ResultCode::LanesTooMany},
  };
  for (const Row& row : rows) {
    DecodedHash decoded;
    // No row's text holds 77, so a memory cost stored before the failure would show.
    decoded.memoryCost = 77;
    EXPECT_EQ(decode(row.text, decoded), row.code) << row.rule << ": " << row.text;
    // A failed decode leaves the caller's record alone.
    EXPECT_EQ(decoded.memoryCost, 77u) << row.rule;
    // Rows such as m=7 fail on a value although their salt and tag are well formed. Those must not
    // reach the record either.
    EXPECT_TRUE(decoded.salt.empty() && decoded.tag.empty()) << row.rule;
  }
}

// The known answers come with associated data in some cases and none in others, and the reader has
// to return both.
TEST(PhcReader, EveryKnownAnswerDecodesToItsCase) {
  for (const auto& c : knownAnswers()) {
    DecodedHash decoded;
    ASSERT_EQ(decodeEncodedHash(c.encoded, decoded), ResultCode::Ok) << c.label;
    EXPECT_EQ(decoded.variant, static_cast<uint32_t>(c.algorithm)) << c.label;
    // The known answers number their versions in their own way: 1 stands for 0x13, and the rest
    // are taken as 0x10.
    EXPECT_EQ(decoded.version, c.version == 1 ? 0x13u : 0x10u) << c.label;
    EXPECT_EQ(decoded.memoryCost, c.memoryCost) << c.label;
    EXPECT_EQ(decoded.timeCost, c.timeCost) << c.label;
    EXPECT_EQ(decoded.lanes, c.parallelism) << c.label;
    EXPECT_EQ(bytesOf(decoded.salt), c.salt) << c.label;
    EXPECT_EQ(bytesOf(decoded.tag), c.tag) << c.label;
    EXPECT_EQ(bytesOf(decoded.associatedData), c.data) << c.label;
  }
}

// The result of each decode is only held against a list of codes, since a changed byte may well
// leave a valid string. The thread codes are not on the list: the text has no thread count for the
// reader to judge.
TEST(PhcReader, TruncationsAndByteFlipsNeverEscapeTheCodeSet) {
  // Meant for sanitizer builds: every prefix and every single-byte change of
  // strings with and without "data" must decode cleanly or fail with one of
  // the reader's own codes, without reading outside the input.
  const std::vector<ResultCode> allowed = {
      ResultCode::Ok,           ResultCode::DecodingFail,    ResultCode::OutputTooShort,
      ResultCode::SaltTooShort, ResultCode::MemoryTooLittle, ResultCode::TimeTooSmall,
      ResultCode::LanesTooFew,  ResultCode::LanesTooMany,
  };
  // The second seed takes the paths the first does not: no version field, data, an unknown key and
  // a trailing comma.
  const std::string seeds[] = {
      "$argon2id$v=19$m=19456,t=2,p=1" + kTail,
      "$argon2i$m=64,t=1,p=8,data=AQID,k=v," + kTail,
  };
  // The separators move or split fields, the others upset numbers and Base64. '\0' must count as
  // an ordinary byte, not as an end, and '\xff' is negative where char is signed, which would
  // matter to a table lookup.
  const char replacements[] = {'$', ',', '=', '0', 'A', '/', '\0', '\xff'};
  for (const std::string& seed : seeds) {
    // Runs from the empty prefix to the whole string, both included.
    for (size_t cut = 0; cut <= seed.size(); ++cut) {
      // A copy of exactly `cut` bytes, so ASan sees any read past its end.
      const std::vector<char> prefix(seed.begin(), seed.begin() + cut);
      DecodedHash decoded;
      // At cut 0 the vector is empty and its data() may be null, so the reader is also given a
      // null pointer with length 0.
      const ResultCode code = decodeEncodedHash({prefix.data(), prefix.size()}, decoded);
      EXPECT_NE(std::find(allowed.begin(), allowed.end(), code), allowed.end()) << cut;
    }
    for (size_t at = 0; at < seed.size(); ++at) {
      for (char replacement : replacements) {
        std::string mutated = seed;
        // The replacement may equal the byte already there; the string is then unchanged and Ok is
        // right.
        mutated[at] = replacement;
        DecodedHash decoded;
        const ResultCode code = decodeEncodedHash(mutated, decoded);
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), code), allowed.end()) << mutated;
      }
    }
  }
}

// Five numbers of one type in a row: variant, version, m, t, p. A swapped pair compiles. The
// output length keeps its default, as the writer goes by the size of the tag it is given.
HashParams paramsOf(uint32_t variant, uint32_t version, uint32_t m, uint32_t t, uint32_t p) {
  HashParams params;
  params.variant = variant;
  params.version = version;
  params.memoryCost = m;
  params.timeCost = t;
  params.lanes = p;
  params.threads = 1;
  return params;
}

// Compares whole strings, so field order, separators, decimal numbers and missing padding are all
// fixed. The version is written even when it is 16, though the reader would assume 16 without it.
TEST(PhcWriter, ExactWrittenForm) {
  struct Row {
    HashParams params;
    size_t saltLen, tagLen;
    std::string expected;
  };
  // The first row leaves the parameters at their defaults. The second has the smallest m, salt and
  // tag the writer takes (8, 8 bytes, 4 bytes), the third the largest costs and lane count.
  const Row rows[] = {
      {HashParams(), 16, 32,
       "$argon2id$v=19$m=19456,t=2,p=1$AAECAwQFBgcICQoLDA0ODw$"
       "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8"},
      {paramsOf(1, 0x10, 8, 10, 1), 8, 4, "$argon2i$v=16$m=8,t=10,p=1$AAECAwQFBgc$AAECAw"},
      {paramsOf(0, 0x13, 4294967295u, 4294967295u, 16777215), 9, 5,
       "$argon2d$v=19$m=4294967295,t=4294967295,p=16777215$AAECAwQFBgcI$AAECAwQ"},
      {paramsOf(2, 0x13, 100, 1, 10), 10, 6,
       "$argon2id$v=19$m=100,t=1,p=10$AAECAwQFBgcICQ$AAECAwQF"},
  };
  for (const Row& row : rows) {
    // Filled beforehand to show that the writer replaces the string and does not append to it.
    MiString out = "left over";
    const std::vector<uint8_t> salt = sequence(row.saltLen), tag = sequence(row.tagLen);
    ASSERT_EQ(writeEncodedHash(row.params, salt, tag, out), ResultCode::Ok) << row.expected;
    EXPECT_EQ(std::string_view(out), row.expected);
  }
  // The sum for the default row: 24, 1 for the d of argon2id, 5 + 1 + 1 digits, 22 characters of
  // salt and 43 of tag make 97.
  EXPECT_EQ(rows[0].expected.size(), 97u);
}

// The fixed 24 are the characters of "$argon2i$v=19$m=,t=,p=$$". The version adds nothing that
// varies, because 16 and 19 both have two digits.
TEST(PhcWriter, LengthFollowsTheFormula) {
  // 24, one more for argon2id, the digits of m, t and p, and both Base64 fields.
  const auto digits = [](uint32_t x) { return std::to_string(x).size(); };
  // Pairs such as 9 and 10 or 99 and 100 stand on either side of a new digit, where a wrong count
  // of digits would show.
  const uint32_t costs[] = {8, 9, 10, 99, 100, 65535, 65536, 1000000000, 4294967295u};
  for (uint32_t variant = 0; variant < 3; ++variant) {
    for (uint32_t m : costs) {
      for (uint32_t p : {1u, 9u, 10u, 1000u}) {
        // The writer refuses less than 8 KiB per lane, so m=8 runs with one lane only and p=9
        // needs at least 72.
        if (m < 8 * p) continue;
        // Lies between 1 and 7, so it is never the zero that would be refused.
        const uint32_t t = m % 7 + 1;
        // The added remainders vary the lengths but keep the salt at 8 bytes or more and the tag
        // at 4 or more, the least the writer accepts.
        const std::vector<uint8_t> salt = sequence(8 + p % 5), tag = sequence(4 + m % 9);
        MiString out;
        ASSERT_EQ(writeEncodedHash(paramsOf(variant, 0x13, m, t, p), salt, tag, out),
                  ResultCode::Ok);
        EXPECT_EQ(out.size(), 24 + (variant == 2) + digits(m) + digits(t) + digits(p) +
                                  base64EncodedLength(salt.size()) +
                                  base64EncodedLength(tag.size()))
            << out;
      }
    }
  }
}

// The order is tag, salt, m, t, p and then threads, the same as the reader's with one check more.
// Many rows break two rules at once, and the expected code names the earlier one.
TEST(PhcWriter, ChecksInTheirOrder) {
  const std::vector<uint8_t> salt8 = sequence(8), salt7 = sequence(7);
  // The shortest tag accepted and one a byte too short, like the two salts above.
  const std::vector<uint8_t> tag4 = sequence(4), tag3 = sequence(3);
  // Sizes past 32 bits on views that are never read: the check comes first.
  const ByteView hugeSalt(salt8.data(), testing::kSizeOf2To32);
  // The view claims 2^32 bytes over a block of four, so it holds only while the writer checks
  // sizes before it touches the bytes.
  const ByteView hugeTag(tag4.data(), testing::kSizeOf2To32);
  // Applies a change to fresh default parameters, so a row shows just the fields it spoils.
  const auto with = [](auto change) {
    HashParams params;
    change(params);
    return params;
  };
  const HashParams good;
  struct Row {
    const char* rule;
    HashParams params;
    ByteView salt, tag;
    ResultCode code;
  };
  // A lane count of 16777216 needs 134217728 of memory. Against the default m of 19456 the memory
  // check therefore fails first, and a row that is to reach the lane check must raise m as well.
  const Row rows[] = {
      {"short tag first", with([](HashParams& x) { x.timeCost = 0; }), salt7, tag3,
       ResultCode::OutputTooShort},
      {"long tag", good, salt7, hugeTag, ResultCode::OutputTooLong},
      {"short salt before costs", with([](HashParams& x) { x.memoryCost = 0; }), salt7, tag4,
       ResultCode::SaltTooShort},
      {"long salt", good, hugeSalt, tag4, ResultCode::SaltTooLong},
      {"m before t", with([](HashParams& x) {
         x.memoryCost = 7;
         x.timeCost = 0;
       }),
       salt8, tag4, ResultCode::MemoryTooLittle},
      {"8 x p in 32 bits", with([](HashParams& x) { x.lanes = 16777216; }), salt8, tag4,
       ResultCode::MemoryTooLittle},
      {"t before p", with([](HashParams& x) {
         x.timeCost = 0;
         x.lanes = 0;
       }),
       salt8, tag4, ResultCode::TimeTooSmall},
      {"p before threads", with([](HashParams& x) {
         x.lanes = 0;
         x.threads = 0;
       }),
       salt8, tag4, ResultCode::LanesTooFew},
      {"too many lanes before threads", with([](HashParams& x) {
         x.memoryCost = 4294967295u;
         x.lanes = 16777216;
         x.threads = 0;
       }),
       salt8, tag4, ResultCode::LanesTooMany},
      {"no threads", with([](HashParams& x) { x.threads = 0; }), salt8, tag4,
       ResultCode::ThreadsTooFew},
      {"too many threads", with([](HashParams& x) { x.threads = 16777216; }), salt8, tag4,
       ResultCode::ThreadsTooMany},
  };
  for (const Row& row : rows) {
    const bool givesHuge = row.salt.size == hugeSalt.size || row.tag.size == hugeTag.size;
    // Where sizes do not go past 32 bits, no view can be that long and the two rows have nothing
    // to test.
    if (givesHuge && !testing::kSizesPast32Bits) continue;
    MiString out = "untouched";
    EXPECT_EQ(writeEncodedHash(row.params, row.salt, row.tag, out), row.code) << row.rule;
    // A refused call must not clear the string or leave part of a hash in it.
    EXPECT_EQ(out, "untouched") << row.rule;
  }
}

// The count 16777215 is the largest the writer accepts, one below the refused 16777216. Since the
// two strings are equal, a decoded record cannot tell how many threads made the hash.
TEST(PhcWriter, ThreadsAreNotRecorded) {
  HashParams one, many;
  many.threads = 16777215;
  const std::vector<uint8_t> salt = sequence(16), tag = sequence(32);
  MiString a, b;
  ASSERT_EQ(writeEncodedHash(one, salt, tag, a), ResultCode::Ok);
  ASSERT_EQ(writeEncodedHash(many, salt, tag, b), ResultCode::Ok);
  EXPECT_EQ(a, b);
}

TEST(PhcWriter, ReproducesEveryKnownAnswerWithoutData) {
  // The writer records no associated data, so only those cases compare whole.
  size_t compared = 0;
  for (const auto& c : knownAnswers()) {
    // The stored string of such a case has a data= pair that the writer would leave out, so the
    // two could not match.
    if (!c.data.empty()) continue;
    const HashParams params =
        paramsOf(static_cast<uint32_t>(c.algorithm), c.version == 1 ? 0x13 : 0x10, c.memoryCost,
                 c.timeCost, c.parallelism);
    MiString out;
    ASSERT_EQ(writeEncodedHash(params, c.salt, c.tag, out), ResultCode::Ok) << c.label;
    EXPECT_EQ(std::string_view(out), c.encoded) << c.label;
    ++compared;
  }
  // Without this the test would pass with nothing compared if every case had data.
  EXPECT_GT(compared, 0u);
}

// Covers each variant with both versions over 13 salt and 13 tag lengths. An error made in the
// same way by reader and writer would pass here; the exact strings above catch that.
TEST(PhcStringRoundTrip, DecodeOfWriteGivesBackTheRecord) {
  for (uint32_t variant = 0; variant < 3; ++variant) {
    for (uint32_t version : {0x10u, 0x13u}) {
      for (size_t saltLen = 8; saltLen <= 20; ++saltLen) {
        // Steps of three from 4 keep every tag one byte past a whole group of three. The salt, in
        // steps of one, goes through all three endings of Base64.
        for (size_t tagLen = 4; tagLen <= 40; tagLen += 3) {
          // Gives 1 to 4 lanes. Adding the tag length to 8 x p below keeps m above its minimum: a
          // salt of 11 gives p = 4, and a tag of 4 then m = 36.
          const uint32_t p = static_cast<uint32_t>(1 + saltLen % 4);
          const HashParams params =
              paramsOf(variant, version, 8 * p + static_cast<uint32_t>(tagLen),
                       static_cast<uint32_t>(saltLen), p);
          // The high starting values set the top bit of the tag bytes and of the first 16 salt
          // bytes, so a sign extended by mistake would change the result.
          const std::vector<uint8_t> salt = sequence(saltLen, 0xf0), tag = sequence(tagLen, 0x80);
          MiString out;
          ASSERT_EQ(writeEncodedHash(params, salt, tag, out), ResultCode::Ok);
          DecodedHash decoded;
          ASSERT_EQ(decodeEncodedHash(out, decoded), ResultCode::Ok) << out;
          EXPECT_EQ(decoded.variant, params.variant) << out;
          EXPECT_EQ(decoded.version, params.version) << out;
          EXPECT_EQ(decoded.memoryCost, params.memoryCost) << out;
          EXPECT_EQ(decoded.timeCost, params.timeCost) << out;
          EXPECT_EQ(decoded.lanes, params.lanes) << out;
          EXPECT_EQ(bytesOf(decoded.salt), salt) << out;
          EXPECT_EQ(bytesOf(decoded.tag), tag) << out;
          // The writer has no place for associated data, so the reader must report none.
          EXPECT_TRUE(decoded.associatedData.empty()) << out;
        }
      }
    }
  }
}

}  // namespace
}  // namespace fastargon2
