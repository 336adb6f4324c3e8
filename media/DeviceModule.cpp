/*
 * The C functions through which the program reaches the module; they are looked up by name, so
 * they are unmangled and exported. Warming and preparing do work ahead for the first Open,
 * dropping gives a preparation up, and waiting lets the module's threads end.
 */
#include "media/DeviceModule.h"

#include <gst/gst.h>

#include "media/DibVideo.h"
#include "media/FileReader.h"
#include "media/GstMediaDevice.h"
#include "media/GstRef.h"
#include "media/Preparation.h"
#include "media/SparePlaybin.h"
#include "platform/Background.h"

extern "C" __attribute__((visibility("default"))) media::MediaDevice* drovix_media_device() {
    return media::CreateGstMediaDevice().release();
}

extern "C" __attribute__((visibility("default"))) void drovix_media_wait() {
    media::EarlyPreparation::Drop();
    media::DropSparePlaybin();
    platform::WaitForBackgroundWork();
    // A reader's thread ends only once it is closed or cancelled, so whatever still holds an open
    // one must be gone before this.
    media::FileReader::WaitForAll();
}

extern "C" __attribute__((visibility("default"))) void drovix_media_warm() {
    media::EnsureGstInit();
    media::RegisterDibDecoder();
    for (const char* name : {"playbin", "typefind", "pulsesink", "audioconvert", "audioresample", "volume",
                             "ximagesink", "videoscale", "capsfilter", "queue"})
        if (GstElementFactory* factory = gst_element_factory_find(name)) {
            // Loading returns a reference of its own besides the factory's; both are released, and
            // the plugin stays loaded.
            if (GstPluginFeature* loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(factory)))
                gst_object_unref(loaded);
            gst_object_unref(factory);
        }
    // The first Open finds a playbin that has prerolled once.
    media::ReadySparePlaybin();
}

extern "C" __attribute__((visibility("default"))) void drovix_media_prepare(const char* name) {
    media::EarlyPreparation::Run(name);
}

extern "C" __attribute__((visibility("default"))) void drovix_media_drop() { media::EarlyPreparation::Drop(); }
