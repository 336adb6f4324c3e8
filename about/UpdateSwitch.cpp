#include "about/UpdateSwitch.h"

// Alone in its file, so that a program or test may compile it with the other setting
// and link that one instead of the library's.
#ifndef DROVIX_UPDATE_CHECK
#error "DROVIX_UPDATE_CHECK must be defined to 0 or 1"
#endif

namespace about {

bool UpdateCheckBuiltIn() { return DROVIX_UPDATE_CHECK != 0; }

}  // namespace about
