#pragma once
// GStreamer's own words about a medium (its debug log, the detail of an error or warning on
// the bus) go to one logging category, off unless asked for:
//   QT_LOGGING_RULES="drovix.media.debug=true"
#include <QLoggingCategory>

namespace media {

Q_DECLARE_LOGGING_CATEGORY(lcMedia)

// Sends GStreamer's debug log to lcMedia when the category is on; with no GST_DEBUG set,
// GStreamer's warnings and errors are logged. Called once, after gst_init.
void RouteGstDebugLog();

}  // namespace media
