#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/addon_error.h"
#include "core/result_code.h"

namespace fastargon2 {
namespace {

TEST(ResultCodes, StatusRuleGivesGenericFailureOnlyToFourCodes) {
  // Of these 35 codes, -22, -33 and -35 must give GenericFailure and the other 32 InvalidArg. Each
  // must also have a non-empty message, so a code added to the range without text fails here.
  for (int code = -35; code <= -1; ++code) {
    const auto rc = static_cast<ResultCode>(code);
    const bool generic = code == -22 || code == -33 || code == -35;
    EXPECT_EQ(resultStatus(rc), generic ? ErrorStatus::GenericFailure : ErrorStatus::InvalidArg)
        << code;
    EXPECT_FALSE(resultMessage(rc).empty()) << code;
  }
  EXPECT_EQ(resultStatus(ResultCode::EntropySourceFailed), ErrorStatus::GenericFailure);
}

TEST(ResultCodes, FromResultCodeCarriesTheFixedMessage) {
  struct Row {
    ResultCode code;
    const char* message;
    const char* status;
  };
  const Row rows[] = {
      {ResultCode::MemoryTooLittle, "Memory cost is too small", "InvalidArg"},
      {ResultCode::MemoryAllocationError, "Memory allocation error", "GenericFailure"},
      {ResultCode::EntropySourceFailed, "OS entropy source failed", "GenericFailure"},
      {ResultCode::DecodingLengthFail, "Some of encoded parameters are too long or too short",
       "InvalidArg"},
      {ResultCode::IncorrectParameter, "Argon2_Context context is NULL", "InvalidArg"},
  };
  for (const Row& row : rows) {
    AddonError error = fromResultCode(row.code);
    EXPECT_EQ(error.message, row.message);
    EXPECT_EQ(statusName(error.status), row.status);
  }
}

TEST(AddonError, RecordingRuleAndTextForm) {
  EXPECT_EQ(recordStatus(0), ErrorStatus::Ok);
  // 22 is the highest number tested that keeps its own status; 23 and the negative -1 both fall
  // back to Unknown.
  EXPECT_EQ(recordStatus(22), ErrorStatus::NoExternalBuffersAllowed);
  EXPECT_EQ(recordStatus(23), ErrorStatus::Unknown);
  EXPECT_EQ(recordStatus(-1), ErrorStatus::Unknown);
  EXPECT_EQ(statusName(recordStatus(23)), "Unknown");
  EXPECT_EQ(statusName(ErrorStatus::DetachableArraybufferExpected),
            "DetachableArraybufferExpected");

  EXPECT_EQ(fromResultCode(ResultCode::MemoryTooLittle).textForm(),
            "InvalidArg, Memory cost is too small");
  // With an empty message the text is the status name alone, without the ", " separator.
  EXPECT_EQ(AddonError(ErrorStatus::NumberExpected, "").textForm(), "NumberExpected");
}

// Errors are made where memory may have run out, so their text lives inline;
// appending past the capacity cuts the text instead of writing beyond it.
TEST(AddonError, TextIsHeldInlineAndCutAtItsCapacity) {
  const std::string longText(ErrorText::kCapacity + 40, 'x');
  AddonError error(ErrorStatus::InvalidArg, "start ");
  error.message += longText;
  error.message += " end";
  // The six characters of "start " leave room for kCapacity - 6 of the x's, so the later " end"
  // adds nothing.
  EXPECT_EQ(error.message.size(), ErrorText::kCapacity);
  EXPECT_EQ(error.message.view(), ("start " + longText).substr(0, ErrorText::kCapacity));

  AddonError moved = std::move(error);
  EXPECT_EQ(moved.message.size(), ErrorText::kCapacity);
  EXPECT_EQ(fromResultCode(ResultCode::MemoryAllocationError).textForm(),
            "GenericFailure, Memory allocation error");
}

}  // namespace
}  // namespace fastargon2
