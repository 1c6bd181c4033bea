#include "platform/pages.h"

namespace argon2native::platform {

// Linear memory has no pages to advise.
void adviseHugePages(void*, size_t) {}

}  // namespace argon2native::platform
