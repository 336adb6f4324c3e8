#include "media/DeviceModule.h"

#include "media/GstMediaDevice.h"

extern "C" __attribute__((visibility("default"))) media::MediaDevice* drovix_media_device() {
    return media::CreateGstMediaDevice().release();
}
