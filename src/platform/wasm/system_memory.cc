#include "platform/system_memory.h"

namespace argon2native::platform {

// The host tells a module nothing about the machine.
const SystemMemory& systemMemory() {
  static const SystemMemory unknown;
  return unknown;
}

}  // namespace argon2native::platform
