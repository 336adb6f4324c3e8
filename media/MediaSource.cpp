#include "media/MediaSource.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "media/GstRef.h"
#include "media/MediaDevice.h"
#include "media/MidiRetime.h"
#include "media/WavLayout.h"
#include "platform/Failure.h"

namespace media {

namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

// -- A byte stream made of pieces: bytes held in memory and ranges of the file. --------

struct Piece {
    std::string bytes;            // used when length is 0
    std::uint64_t fileOffset = 0;
    std::uint64_t length = 0;     // of the file range
    std::uint64_t Size() const { return length ? length : bytes.size(); }
};

class ByteSource : public MediaSource {
public:
    ByteSource(const char* kind, MediaFileRef file, std::vector<Piece> pieces, const char* caps)
        : kind_(kind), file_(std::move(file)), pieces_(std::move(pieces)), caps_(caps) {
        for (const Piece& p : pieces_) size_ += p.Size();
    }

    void Setup(GstElement* appsrc) const override {
        auto* reader = new Reader{std::static_pointer_cast<const ByteSource>(shared_from_this()), 0, {}};
        GstAppSrcCallbacks cb{};
        cb.need_data = [](GstAppSrc* src, guint length, gpointer data) {
            static_cast<Reader*>(data)->Push(src, length);
        };
        cb.seek_data = [](GstAppSrc*, guint64 offset, gpointer data) -> gboolean {
            auto* r = static_cast<Reader*>(data);
            std::lock_guard lock(r->mutex);
            r->offset = offset;
            return offset <= r->source->size_;
        };
        if (caps_) {
            GstCapsRef caps(gst_caps_from_string(caps_));
            gst_app_src_set_caps(GST_APP_SRC(appsrc), caps.get());
        }
        g_object_set(appsrc, "stream-type", GST_APP_STREAM_TYPE_RANDOM_ACCESS, "format", GST_FORMAT_BYTES,
                     "size", gint64(size_), nullptr);
        gst_app_src_set_callbacks(GST_APP_SRC(appsrc), &cb, reader,
                                  [](gpointer data) { delete static_cast<Reader*>(data); });
    }
    const char* Kind() const override { return kind_; }

private:
    struct Reader {
        std::shared_ptr<const ByteSource> source;
        std::uint64_t offset;
        std::mutex mutex;

        void Push(GstAppSrc* src, guint hint) {
            std::lock_guard lock(mutex);
            const std::uint64_t total = source->size_;
            if (offset >= total) {
                gst_app_src_end_of_stream(src);
                return;
            }
            const std::size_t want = std::size_t(std::min<std::uint64_t>(
                total - offset, hint > 0 && hint < (1u << 24) ? std::max<guint>(hint, 4096) : kChunkBytes));
            GstBufferRef buffer(gst_buffer_new_allocate(nullptr, want, nullptr));
            GstMapInfo map;
            gst_buffer_map(buffer.get(), &map, GST_MAP_WRITE);
            const std::size_t got = source->Read(offset, reinterpret_cast<char*>(map.data), want);
            gst_buffer_unmap(buffer.get(), &map);
            if (got == 0) {
                gst_app_src_end_of_stream(src);
                return;
            }
            gst_buffer_set_size(buffer.get(), gssize(got));
            GST_BUFFER_OFFSET(buffer.get()) = offset;
            offset += got;
            gst_app_src_push_buffer(src, buffer.release());
        }
    };

    std::size_t Read(std::uint64_t offset, char* out, std::size_t n) const {
        std::size_t done = 0;
        std::uint64_t start = 0;
        for (const Piece& p : pieces_) {
            const std::uint64_t size = p.Size();
            if (done < n && offset + done < start + size) {
                const std::uint64_t in = offset + done - start;
                const std::size_t take = std::size_t(std::min<std::uint64_t>(size - in, n - done));
                std::size_t got;
                if (p.length) {
                    got = file_->ReadAt(p.fileOffset + in, out + done, take);
                } else {
                    std::copy_n(p.bytes.data() + in, take, out + done);
                    got = take;
                }
                done += got;
                if (got < take) break;  // the file shrank under us: the stream ends here
            }
            start += size;
        }
        return done;
    }

    const char* kind_;
    MediaFileRef file_;
    std::vector<Piece> pieces_;
    const char* caps_;
    std::uint64_t size_ = 0;
};

// -- ADPCM blocks with their true times. -----------------------------------------------

class AdpcmSource : public MediaSource {
public:
    AdpcmSource(MediaFileRef file, const WavLayout& w, std::uint32_t samplesPerBlock, std::uint64_t blocks,
                std::uint64_t totalSamples)
        : file_(std::move(file)), w_(w), spb_(samplesPerBlock), total_(totalSamples), blocks_(blocks) {}

    void Setup(GstElement* appsrc) const override {
        GstCapsRef caps(gst_caps_new_simple(
            "audio/x-adpcm", "layout", G_TYPE_STRING, w_.formatTag == kWavImaAdpcm ? "dvi" : "microsoft",
            "block_align", G_TYPE_INT, int(w_.blockAlign), "rate", G_TYPE_INT, int(w_.rate), "channels", G_TYPE_INT,
            int(w_.channels), nullptr));
        // The decoders take the format's extra bytes (after their size) as codec data.
        if (w_.fmt.size() > 18) {
            const std::size_t n = std::min<std::size_t>(w_.fmt.size() - 18, std::uint8_t(w_.fmt[16]) |
                                                                                 std::uint8_t(w_.fmt[17]) << 8);
            if (n > 0) {
                GstBufferRef extra(gst_buffer_new_memdup(w_.fmt.data() + 18, n));
                gst_caps_set_simple(caps.get(), "codec_data", GST_TYPE_BUFFER, extra.get(), nullptr);
            }
        }
        gst_app_src_set_caps(GST_APP_SRC(appsrc), caps.get());
        // Each buffer goes with a segment that ends at the true length, so the decoder drops
        // what it makes of the last block beyond the stated sample count.
        g_object_set(appsrc, "stream-type", GST_APP_STREAM_TYPE_SEEKABLE, "format", GST_FORMAT_TIME,
                     "handle-segment-change", TRUE, nullptr);
        gst_app_src_set_duration(GST_APP_SRC(appsrc), GstClockTime(DurationNs()));
        GstAppSrcCallbacks cb{};
        cb.need_data = [](GstAppSrc* src, guint, gpointer data) { static_cast<Reader*>(data)->Push(src); };
        cb.seek_data = [](GstAppSrc*, guint64 ns, gpointer data) -> gboolean {
            auto* r = static_cast<Reader*>(data);
            std::lock_guard lock(r->mutex);
            const auto& s = *r->source;
            const std::uint64_t sample = gst_util_uint64_scale(ns, s.w_.rate, GST_SECOND);
            r->block = std::min<std::uint64_t>(sample / s.spb_, s.blocks_);
            r->segmentStart = ns;
            return TRUE;
        };
        gst_app_src_set_callbacks(GST_APP_SRC(appsrc), &cb, new Reader{std::static_pointer_cast<const AdpcmSource>(shared_from_this()), 0, 0, {}},
                                  [](gpointer data) { delete static_cast<Reader*>(data); });
    }
    const char* Kind() const override { return "adpcm"; }

private:
    // The true length, from the sample count.
    std::int64_t DurationNs() const { return std::int64_t(gst_util_uint64_scale(total_, GST_SECOND, w_.rate)); }

    struct Reader {
        std::shared_ptr<const AdpcmSource> source;
        std::uint64_t block;
        std::uint64_t segmentStart;  // where the last seek went
        std::mutex mutex;

        void Push(GstAppSrc* src) {
            std::lock_guard lock(mutex);
            const auto& s = *source;
            const std::uint64_t firstSample = block * s.spb_;
            if (block >= s.blocks_ || firstSample >= s.total_) {
                gst_app_src_end_of_stream(src);
                return;
            }
            // About a tenth of a second a buffer, whole blocks only.
            const std::uint64_t per = std::max<std::uint64_t>(1, s.w_.rate / 10 / s.spb_);
            const std::uint64_t n = std::min(per, s.blocks_ - block);
            const std::size_t bytes = std::size_t(n * s.w_.blockAlign);
            GstBufferRef buffer(gst_buffer_new_allocate(nullptr, bytes, nullptr));
            GstMapInfo map;
            gst_buffer_map(buffer.get(), &map, GST_MAP_WRITE);
            const std::size_t got =
                s.file_->ReadAt(s.w_.dataOffset + block * s.w_.blockAlign, reinterpret_cast<char*>(map.data), bytes);
            // A final block cut short is whole to the decoder, padded; its samples past the
            // true length fall outside the segment.
            if (got > 0 && got < bytes) std::fill(map.data + got, map.data + bytes, guint8(0));
            gst_buffer_unmap(buffer.get(), &map);
            if (got == 0) {
                gst_app_src_end_of_stream(src);
                return;
            }
            const std::uint64_t endSample = std::min(s.total_, (block + n) * s.spb_);
            GST_BUFFER_PTS(buffer.get()) = gst_util_uint64_scale(firstSample, GST_SECOND, s.w_.rate);
            GST_BUFFER_DURATION(buffer.get()) =
                gst_util_uint64_scale(endSample, GST_SECOND, s.w_.rate) - GST_BUFFER_PTS(buffer.get());
            if (block == 0) GST_BUFFER_FLAG_SET(buffer.get(), GST_BUFFER_FLAG_DISCONT);
            block += n;
            GstSegment segment;
            gst_segment_init(&segment, GST_FORMAT_TIME);
            segment.start = segment.time = segment.position = segmentStart;
            segment.stop = GstClockTime(s.DurationNs());
            segment.duration = segment.stop;
            GstSampleRef sample(gst_sample_new(buffer.get(), nullptr, &segment, nullptr));
            buffer.reset();
            gst_app_src_push_sample(src, sample.get());
        }
    };

    MediaFileRef file_;
    WavLayout w_;
    std::uint32_t spb_;
    std::uint64_t total_;
    std::uint64_t blocks_ = 0;
};

// Samples in a block of `bytes` (a whole block when the header does not say, or the last
// one cut short): the header's samples and two for each byte after it, per channel.
std::uint32_t SamplesInBlock(const WavLayout& w, std::uint64_t bytes) {
    const std::uint64_t ch = w.channels;
    if (w.formatTag == kWavImaAdpcm && bytes >= 4 * ch) return std::uint32_t((bytes - 4 * ch) * 2 / ch + 1);
    if (w.formatTag == kWavMsAdpcm && bytes >= 7 * ch) return std::uint32_t((bytes - 7 * ch) * 2 / ch + 2);
    return 0;
}

std::uint32_t Le32At(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | std::uint8_t(s[at + std::size_t(i)]);
    return v;
}

void PutLe32At(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + std::size_t(i)] = char((v >> (8 * i)) & 0xff);
}

void PutLe32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xff));
}

// The canonical shape: RIFF, fmt, fact, data, and nothing after the samples (wavparse
// gives up on the pad byte of an odd data chunk and on a fmt chunk that is not first).
std::shared_ptr<const MediaSource> CanonicalWav(MediaFileRef file, const WavLayout& w) {
    std::string head;
    std::string fmt = w.fmt;
    if (fmt.size() & 1) fmt.push_back('\0');
    const std::uint64_t dataSize = std::min<std::uint64_t>(w.dataSize, 0xffffffffu - 64 - fmt.size());
    head.append("RIFF");
    PutLe32(head, std::uint32_t(4 + 8 + fmt.size() + (w.factSamples ? 12 : 0) + 8 + dataSize));
    head.append("WAVEfmt ");
    PutLe32(head, std::uint32_t(w.fmt.size()));
    head.append(fmt);
    if (w.factSamples) {
        head.append("fact");
        PutLe32(head, 4);
        PutLe32(head, *w.factSamples);
    }
    head.append("data");
    PutLe32(head, std::uint32_t(dataSize));
    std::vector<Piece> pieces;
    pieces.push_back(Piece{std::move(head), 0, 0});
    if (dataSize) pieces.push_back(Piece{{}, w.dataOffset, dataSize});
    return std::make_shared<ByteSource>("wav", std::move(file), std::move(pieces), nullptr);
}

std::string DemuxText() {
    GCharPtr text(gst_error_get_message(GST_STREAM_ERROR, GST_STREAM_ERROR_DEMUX));
    return text && *text ? text.get() : kUnknownError;
}

std::shared_ptr<const MediaSource> ChooseForWav(MediaFileRef file, std::uint64_t size) {
    // Chunk headers are small and many: they are read through one block at a time.
    std::string block;
    std::uint64_t blockAt = 0;
    auto read = [&](std::uint64_t at, char* buf, std::size_t n) -> std::size_t {
        constexpr std::size_t kBlock = 64 * 1024;
        if (n > kBlock) return file->ReadAt(at, buf, n);
        if (at < blockAt || at + n > blockAt + block.size()) {
            block.resize(kBlock);
            block.resize(file->ReadAt(at, block.data(), kBlock));
            blockAt = at;
        }
        const std::size_t got = at - blockAt < block.size() ? std::min(n, std::size_t(block.size() - (at - blockAt))) : 0;
        std::copy_n(block.data() + (at - blockAt), got, buf);
        return got;
    };
    bool cutShort = false;
    const auto w = ReadWavLayout(read, size, &cutShort);
    // GStreamer would walk the same chunks one read at a time, for as long as it took.
    if (!w && cutShort) throw Failure(DemuxText());
    if (!w || w->dataSize == 0) return nullptr;
    switch (w->formatTag) {
    case kWavMpeg:
    case kWavMpegLayer3: {
        // The MPEG frames alone: GStreamer's MPEG audio parser times them right.
        std::vector<Piece> pieces{Piece{{}, w->dataOffset, w->dataSize}};
        return std::make_shared<ByteSource>("mpeg", std::move(file), std::move(pieces), nullptr);
    }
    case kWavImaAdpcm:
    case kWavMsAdpcm: {
        // wavparse takes a byte of these for a sample: half the length, cut short.
        const std::uint32_t spb = w->samplesPerBlock ? w->samplesPerBlock : SamplesInBlock(*w, w->blockAlign);
        const std::uint64_t whole = w->blockAlign ? w->dataSize / w->blockAlign : 0;
        // A last block cut short still holds samples (the encoder wrote what there was).
        const std::uint32_t inPart =
            w->blockAlign ? std::min(spb, SamplesInBlock(*w, w->dataSize % w->blockAlign)) : 0;
        const std::uint64_t blocks = whole + (inPart ? 1 : 0);
        if (spb == 0 || blocks == 0) break;
        std::uint64_t total = whole * spb + inPart;
        if (w->factSamples && *w->factSamples > 0 && *w->factSamples <= total) total = *w->factSamples;
        return std::make_shared<AdpcmSource>(std::move(file), *w, spb, blocks, total);
    }
    default:
        break;
    }
    WavLayout shaped = *w;
    // Byte rate and block align of 0 (a writer that left them out) follow from the
    // channels and sample size; wavparse refuses the file without them.
    const bool mend = w->formatTag == kWavPcm && (w->blockAlign == 0 || Le32At(w->fmt, 8) == 0) && w->bitsPerSample > 0;
    if (mend) {
        const std::uint32_t align = std::uint32_t(w->channels) * ((w->bitsPerSample + 7u) / 8u);
        if (align > 0xffff) return nullptr;
        shaped.blockAlign = std::uint16_t(align);
        PutLe32At(shaped.fmt, 8, w->rate * align);
        shaped.fmt[12] = char(align & 0xff);
        shaped.fmt[13] = char(align >> 8);
    }
    // Only whole frames are played: wavparse hands a trailing part of one on with its last
    // buffer, and the converter after it drops that whole buffer, a tenth of a second or so.
    const bool framed = shaped.formatTag == kWavPcm || shaped.formatTag == kWavFloat ||
                        shaped.formatTag == kWavAlaw || shaped.formatTag == kWavMulaw;
    if (framed && shaped.blockAlign > 0) shaped.dataSize -= shaped.dataSize % shaped.blockAlign;
    // wavparse reads every chunk before the samples with a read of its own: a file that
    // keeps them far from the header is handed over without what lies between.
    constexpr std::uint64_t kNearHeader = 64 * 1024;
    if (!mend && shaped.dataSize == w->dataSize && w->fmtFirst && !(w->dataSize & 1) && w->dataOffset <= kNearHeader)
        return nullptr;
    return CanonicalWav(std::move(file), shaped);
}

std::shared_ptr<const MediaSource> ChooseForMidi(const MediaFileRef& file, std::uint64_t size) {
    constexpr std::uint64_t kMaxMidiBytes = 16u << 20;
    if (size > kMaxMidiBytes) return nullptr;
    std::string bytes(std::size_t(size), '\0');
    if (file->ReadAt(0, bytes.data(), bytes.size()) != bytes.size()) return nullptr;
    auto retimed = RetimeMidi(bytes);
    if (!retimed) return nullptr;
    std::vector<Piece> pieces{Piece{std::move(retimed->bytes), 0, 0}};
    return std::make_shared<ByteSource>("midi", nullptr, std::move(pieces), "audio/midi");
}

}  // namespace

std::shared_ptr<const MediaSource> ChooseMediaSource(const MediaFileRef& opened) {
    MediaFileRef file = opened;
    const std::uint64_t size = file->Size();
    char head[12] = {};
    if (file->ReadAt(0, head, sizeof head) < sizeof head) return nullptr;
    const std::string_view magic(head, 4);
    if (magic == "MThd" || (magic == "RIFF" && std::string_view(head + 8, 4) == "RMID")) return ChooseForMidi(file, size);
    if (magic == "RIFF" && std::string_view(head + 8, 4) == "WAVE") return ChooseForWav(std::move(file), size);
    return nullptr;
}

}  // namespace media
