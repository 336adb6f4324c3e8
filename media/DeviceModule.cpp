#include "media/DeviceModule.h"

#include "media/FileReader.h"
#include "media/GstMediaDevice.h"
#include "platform/Background.h"

extern "C" __attribute__((visibility("default"))) media::MediaDevice* drovix_media_device() {
    return media::CreateGstMediaDevice().release();
}

extern "C" __attribute__((visibility("default"))) void drovix_media_wait() {
    platform::WaitForBackgroundWork();
    media::FileReader::WaitForAll();
}
