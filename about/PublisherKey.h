#pragma once
#include <string_view>

namespace about {

// The text of the update publisher's minisign public key file, compiled in at build time
// (CMake cache variable DROVIX_PUBLISHER_KEY). The only key an installer is checked with.
std::string_view BuiltInPublisherKey();

}  // namespace about
