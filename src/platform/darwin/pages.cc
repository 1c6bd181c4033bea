#include "platform/pages.h"

namespace argon2native::platform {

// macOS offers no huge pages for ordinary anonymous memory (superpages must
// be asked for when mapping, and only on Intel): there is nothing to advise.
void adviseHugePages(void*, size_t) {}

}  // namespace argon2native::platform
