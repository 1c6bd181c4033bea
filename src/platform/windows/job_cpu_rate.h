// The processors left by the CPU rate cap of a Windows job (a container, or
// a service manager's limit).
#pragma once

#include <cstdint>

namespace fastargon2::platform {

// From what JobObjectCpuRateControlInformation holds: the control flags and
// the word after them (CpuRate, or Weight, or MinRate in its low half and
// MaxRate in its high half). The capped share of the machine's processors,
// floor(rate x processors / 10000), at least 1; 0 when the job caps nothing
// (no rate control, a weight or an uncapped target, a rate out of range).
uint32_t jobCpuRateQuota(uint32_t controlFlags, uint32_t rateWord, uint32_t processors);

}  // namespace fastargon2::platform
