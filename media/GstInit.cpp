#include <gst/gst.h>

#include <mutex>

#include "media/GstRef.h"
#include "media/MediaLog.h"

namespace media {

void EnsureGstInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        gst_init(nullptr, nullptr);
        RouteGstDebugLog();
    });
}

}  // namespace media
