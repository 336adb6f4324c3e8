// The bare reference of the first-sound benchmark: a playbin and nothing else.
//   bare_play FILE        plays FILE from the process's start
//   bare_play --resident  plays each file named on a line of standard input, "stop" stops
#include <gst/gst.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void PlayFile(GstElement* playbin, const char* file) {
    gchar* uri = gst_filename_to_uri(file, nullptr);
    gst_element_set_state(playbin, GST_STATE_NULL);
    g_object_set(playbin, "uri", uri, nullptr);
    g_free(uri);
    gst_element_set_state(playbin, GST_STATE_PLAYING);
}

}  // namespace

int main(int argc, char** argv) {
    gst_init(&argc, &argv);
    if (argc < 2) return 2;
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (!playbin) return 1;
    // Nobody reads the bus: it keeps no messages.
    GstBus* bus = gst_element_get_bus(playbin);
    gst_bus_set_flushing(bus, TRUE);
    gst_object_unref(bus);
    if (std::strcmp(argv[1], "--resident") != 0) {
        PlayFile(playbin, argv[1]);
        g_main_loop_run(g_main_loop_new(nullptr, FALSE));
        return 0;
    }
    std::puts("ready");
    std::fflush(stdout);
    char line[4096];
    while (std::fgets(line, sizeof line, stdin)) {
        std::string name(line);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        if (name == "stop")
            gst_element_set_state(playbin, GST_STATE_NULL);
        else if (!name.empty())
            PlayFile(playbin, name.c_str());
    }
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
    return 0;
}
