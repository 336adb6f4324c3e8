// Fuzz entry for the WAV and AVI header readers: whatever they report lies inside the file.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "media/DibVideo.h"
#include "media/WavLayout.h"

// Serves the fuzzer's bytes through a read callback that behaves like a file, returning short
// counts at the end and 0 beyond it. Both header readers run on every input, and a result that
// breaks the stated bounds aborts, which the fuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const media::ReadAt read = [&](std::uint64_t at, char* buf, std::size_t n) -> std::size_t {
        // Must come before the subtraction below, which would wrap round for a position past the
        // end.
        if (at >= size) return 0;
        const std::size_t take = std::min<std::size_t>(n, size - std::size_t(at));
        std::memcpy(buf, data + at, take);
        return take;
    };
    if (const auto w = media::ReadWavLayout(read, size)) {
        // The size is compared with what remains after the offset, because offset plus size could
        // overflow and look small.
        if (w->dataOffset > size || w->dataSize > size - w->dataOffset || w->fmt.size() < 14 ||
            w->fmt.size() > 1024 || w->channels == 0 || w->rate == 0)
            std::abort();
    }
    if (const auto v = media::ReadAviVideoFormat(read, size)) {
        if (v->rate == 0) std::abort();
    }
    return 0;
}
