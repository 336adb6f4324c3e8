// Fuzz entry for the MIDI re-timer. Besides never crashing, what it writes must read back
// with the same length: the rewritten file has one tempo, so its ticks are exact.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "media/MidiRetime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto retimed = media::RetimeMidi(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!retimed) return 0;
    if (retimed->durationUs < 0 || retimed->bytes.compare(0, 4, "MThd") != 0) std::abort();
    const auto again = media::RetimeMidi(retimed->bytes);
    if (!again || std::llabs(again->durationUs - retimed->durationUs) > media::kRetimedTickUs / 2) std::abort();
    return 0;
}
