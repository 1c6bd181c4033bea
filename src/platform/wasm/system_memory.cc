#include "platform/system_memory.h"

namespace fastargon2::platform {

// The host tells a module nothing about the machine.
const SystemMemory& systemMemory() {
  static const SystemMemory unknown;
  return unknown;
}

}  // namespace fastargon2::platform
