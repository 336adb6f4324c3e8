#pragma once
// A playbin readied ahead of the next medium. A new playbin builds its list of decoders and
// sinks at its first autoplugging, some 4 ms of the Open that makes it; one that has
// prerolled once keeps that list, so the next Open takes a playbin that already did.
#include "media/GstRef.h"

namespace media {

// The spare playbin, in NULL with no sinks, or null when none is ready.
GstRef<GstElement> TakeSparePlaybin();
// Whether a spare waits to be taken.
bool SparePlaybinReady();
// Readies a spare on a thread of its own, unless one is ready or on its way.
void ReadySparePlaybin();
// Lets the spare go, and one still being readied once it is: the program ends.
void DropSparePlaybin();

}  // namespace media
