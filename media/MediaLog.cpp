/*
 * Passes GStreamer's debug messages to the Qt category lcMedia, through a log function that is
 * installed only if the category is on at the time of the call.
 */
#include "media/MediaLog.h"

#include <gst/gst.h>

namespace media {

Q_LOGGING_CATEGORY(lcMedia, "drovix.media", QtInfoMsg)

namespace {

void LogToCategory(GstDebugCategory* category, GstDebugLevel level, const gchar* file, const gchar*, gint line,
                   GObject*, GstDebugMessage* message, gpointer) {
    // Asked again for each message, since Qt's logging rules can change while the program runs.
    if (!lcMedia().isDebugEnabled()) return;
    const QByteArray levelName = QByteArray(gst_debug_level_get_name(level)).trimmed();
    qCDebug(lcMedia, "%s %s %s:%d: %s", levelName.constData(), gst_debug_category_get_name(category), file, line,
            gst_debug_message_get(message));
}

}  // namespace

void RouteGstDebugLog() {
    // Checked once: GStreamer's log costs nothing while its threshold stays at its default.
    if (!lcMedia().isDebugEnabled()) return;
    // Otherwise each message would also go to GStreamer's own output.
    gst_debug_remove_log_function(gst_debug_log_default);
    gst_debug_add_log_function(LogToCategory, nullptr, nullptr);
    if (!g_getenv("GST_DEBUG")) gst_debug_set_default_threshold(GST_LEVEL_WARNING);
}

}  // namespace media
