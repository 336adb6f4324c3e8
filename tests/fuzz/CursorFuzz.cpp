// Fuzz entry for the cursor file reader. Besides never crashing, a file it accepts must
// give frames the cursor code can use as they are, and no file may cost its decoders more
// than the budget, read or not.
#include <cstdint>
#include <cstdlib>

#include "platform/CursorFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    platform::CursorReadCost cost;
    const auto cursor = platform::ParseCursorFile(bytes, &cost);
    if (cost.pixels > platform::kCursorPixelBudget || cost.bytes > platform::kCursorByteBudget) std::abort();
    if (!cursor) return 0;
    if (cursor->frames.empty()) std::abort();
    for (const auto& f : cursor->frames) {
        if (f.image.format() != QImage::Format_ARGB32 || f.image.width() > 256 || f.image.height() > 256 ||
            !f.image.rect().contains(f.hotSpot) || f.durationMs < 0)
            std::abort();
    }
    return 0;
}
