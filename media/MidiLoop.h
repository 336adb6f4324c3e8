#pragma once
#include <gst/gst.h>

#include "media/PipelineEvents.h"

namespace media {

// With the repeat on, a MIDI medium comes round on the synthesizer that played it: the
// parser starts again, the synthesizer hears the next pass's notes as more of the same
// piece (so the last notes ring out under the first, as a player's would), and what
// follows it sees each pass as a stream time from 0 on one unbroken running time. MIDI's
// parser knows no looping segment, and a new stream would bring a new, silent synthesizer.
void LoopMidiOnOneSynth(GstElement* playbin, const PipelineEventsRef& events);

}  // namespace media
