#include "media/MidiSynth.h"

#include <gst/gst.h>

#include <dlfcn.h>

#include <cstring>

#include "media/GstMediaDevice.h"

namespace media {

namespace {

// Measured: a one-voice piano tune at velocity 100 plays at -26.7 dBFS RMS (peak -15.5);
// the default 0.2 gives -40.7.
constexpr double kMidiGain = 1.0;

// The synthesizer reads its soundfont in an OpenMP parallel region whose team is as large as
// the machine (fourteen threads on fifteen cores), started afresh on each streaming thread
// that opens one and kept for as long as that thread lives. The team size is the calling
// thread's own setting, so the thread about to open the synthesizer asks for a team of one.
// The runtime came into the process with the synthesizer's library; none loaded, none used.
void OneThreadForThisSynth() {
    void* runtime = dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!runtime) return;
    using SetThreads = void (*)(int);
    if (auto set = reinterpret_cast<SetThreads>(dlsym(runtime, "omp_set_num_threads"))) set(1);
    dlclose(runtime);
}

}  // namespace

std::string MidiSoundFont() {
    EnsureGstInit();
    for (const char* name : {"TimGM6mb.sf2", "default-GM.sf2"}) {
        for (const gchar* const* dir = g_get_system_data_dirs(); *dir; ++dir) {
            GCharPtr path(g_build_filename(*dir, "sounds", "sf2", name, nullptr));
            if (g_file_test(path.get(), G_FILE_TEST_IS_REGULAR)) return path.get();
        }
    }
    return {};
}

bool IsMidiFile(const MediaFile& file) {
    char head[12] = {};
    const std::size_t n = file.ReadAt(0, head, sizeof head);
    return (n >= 4 && std::memcmp(head, "MThd", 4) == 0) ||
           (n >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "RMID", 4) == 0);
}

void TuneMidiSynth(GstElement* element, const std::string& soundFont) {
    GstElementFactory* f = gst_element_get_factory(element);
    if (!f || g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(f)), "fluiddec") != 0) return;
    if (!soundFont.empty()) g_object_set(element, "soundfont", soundFont.c_str(), nullptr);
    // The synthesizer's own default leaves a one-voice tune some 20 dB under other media.
    g_object_set(element, "synth-gain", kMidiGain, nullptr);
    // Set up on the thread that brings it to READY, where it reads the soundfont.
    OneThreadForThisSynth();
}

// At that gain sixteen channels of full-velocity chords reach 8.6 times full scale. A
// memoryless compressor keeps everything under half scale as it is (a plain tune peaks near
// 0.17) and folds the rest into what is left: up to 25 times full scale stays below it.
GstRef<GstElement> MakeMidiLimiter() {
    GstRef<GstElement> limiter = Owned(gst_element_factory_make("audiodynamic", nullptr));
    if (limiter) g_object_set(limiter.get(), "threshold", 0.5f, "ratio", 0.02f, nullptr);
    return limiter;
}

}  // namespace media
