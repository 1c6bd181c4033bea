// Helpers shared by the PHC fuzz targets.
#pragma once

#include "core/encoding/phc_string.h"
#include "core/hash_params.h"
#include "core/result_code.h"

namespace fastargon2 {

// The codes the reader may give for a string it refuses.
inline bool acceptableReaderFailure(ResultCode code) {
  switch (code) {
    case ResultCode::DecodingFail:
    case ResultCode::OutputTooShort:
    case ResultCode::SaltTooShort:
    case ResultCode::MemoryTooLittle:
    case ResultCode::TimeTooSmall:
    case ResultCode::LanesTooFew:
    case ResultCode::LanesTooMany:
      return true;
    default:  // the -3, -7, -9 and -22 paths need gigabytes, beyond a fuzz input
      return false;
  }
}

inline HashParams paramsOf(const DecodedHash& record) { return paramsOfDecoded(record, 1); }

inline ResultCode writeRecord(const DecodedHash& record, MiString& out) {
  return writeEncodedHash(paramsOf(record), ByteView(record.salt), ByteView(record.tag), out);
}

inline bool sameRecordWithoutData(const DecodedHash& a, const DecodedHash& b) {
  return a.variant == b.variant && a.version == b.version && a.memoryCost == b.memoryCost &&
         a.timeCost == b.timeCost && a.lanes == b.lanes && a.salt == b.salt && a.tag == b.tag;
}

}  // namespace fastargon2
