#pragma once
// How MIDI sounds here: the synthesizer's soundfont and gain, and a limiter after it.
#include <string>

#include "media/GstRef.h"
#include "media/MediaFile.h"

namespace media {

// A Standard MIDI File, bare or wrapped in RIFF as RMID.
bool IsMidiFile(const MediaFile& file);

// For playbin's "element-setup": gives a synthesizer playbin just made its soundfont (when
// there is one) and gain; every other element is left alone.
void TuneMidiSynth(GstElement* element, const std::string& soundFont);

// The filter that keeps loud MIDI under full scale; null when it is not installed.
GstRef<GstElement> MakeMidiLimiter();

}  // namespace media
