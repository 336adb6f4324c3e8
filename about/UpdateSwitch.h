#pragma once

namespace about {

// Whether this build checks for updates itself (CMake option DROVIX_UPDATE_CHECK).
// A distribution's build leaves updating to its package manager: the update label then
// leads to the product page, and nothing is downloaded or started.
bool UpdateCheckBuiltIn();

}  // namespace about
