#include "media/MidiLoop.h"

#include <deque>
#include <memory>
#include <mutex>

#include "media/GstRef.h"

namespace media {

namespace {

constexpr guint8 kMidiTick = 0xf9;  // the parser's own "time goes on" event

// One pipeline's loop, shared by the probe on the parser's output (the synthesizer's
// input) and the probe on the synthesizer's output.
struct Loop {
    PipelineEventsRef events;
    std::mutex mutex;
    // Into the synthesizer: each pass's times go on from where the last one ended.
    bool rewinding = false;     // the parser is sent back to its start; its flush is ours
    guint32 rewindSeqnum = 0;
    GstClockTime inOffset = 0;
    // Out of it: the passes' starts in its times, and what is taken off for the pass now out.
    std::deque<GstClockTime> starts;
    GstClockTime outOffset = 0;
    GstSegment outSegment{};
    bool haveSegment = false;

    void Reset() {
        rewinding = false;
        inOffset = 0;
        starts.clear();
        outOffset = 0;
    }
};
using LoopRef = std::shared_ptr<Loop>;

// The parser's length of the piece, else where it stopped: both in its own times.
GstClockTime PassLength(GstPad* parserOut) {
    gint64 ns = -1;
    if (gst_pad_query_duration(parserOut, GST_FORMAT_TIME, &ns) && ns > 0) return GstClockTime(ns);
    if (gst_pad_query_position(parserOut, GST_FORMAT_TIME, &ns) && ns > 0) return GstClockTime(ns);
    return 0;
}

void SendParserToStart(GstElement* parser, gpointer data) {
    auto* seek = static_cast<GstEvent*>(data);
    GstRef<GstPad> out(gst_element_get_static_pad(parser, "src"));
    gst_pad_send_event(out.get(), gst_event_ref(seek));
}

// The parser's end, with the repeat on: the synthesizer is played up to the exact end of the
// pass, and the parser goes back to its start out of sight of everything after it.
void AtParserEnd(GstPad* pad, Loop& loop, std::unique_lock<std::mutex>& lock) {
    const GstClockTime end = loop.inOffset + PassLength(pad);
    GstEvent* seek = gst_event_new_seek(1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, GST_SEEK_TYPE_SET, 0,
                                        GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
    loop.rewinding = true;
    loop.rewindSeqnum = gst_event_get_seqnum(seek);
    loop.inOffset = end;
    loop.starts.push_back(end);
    lock.unlock();
    if (GstRef<GstPad> synth{gst_pad_get_peer(pad)}) {
        GstBuffer* tick = gst_buffer_new_memdup(&kMidiTick, 1);
        GST_BUFFER_PTS(tick) = GST_BUFFER_DTS(tick) = end;
        gst_pad_chain(synth.get(), tick);
    }
    // The seek may not be made on the parser's own streaming thread.
    GstRef<GstElement> parser(gst_pad_get_parent_element(pad));
    gst_element_call_async(parser.get(), SendParserToStart, seek,
                           [](gpointer s) { gst_event_unref(static_cast<GstEvent*>(s)); });
}

GstPadProbeReturn OnParserOut(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    Loop& loop = *static_cast<LoopRef*>(data)->get();
    std::unique_lock lock(loop.mutex);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
        loop.rewinding = false;
        if (loop.inOffset == 0) return GST_PAD_PROBE_OK;
        GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
        if (GST_BUFFER_PTS_IS_VALID(buffer)) GST_BUFFER_PTS(buffer) += loop.inOffset;
        if (GST_BUFFER_DTS_IS_VALID(buffer)) GST_BUFFER_DTS(buffer) += loop.inOffset;
        GST_BUFFER_FLAG_UNSET(buffer, GST_BUFFER_FLAG_DISCONT);
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
        return GST_PAD_PROBE_OK;
    }
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_EOS: {
        const PipelineEvents& e = *loop.events;
        if (e.cancelled.load() || !e.repeat.load()) return GST_PAD_PROBE_OK;
        AtParserEnd(pad, loop, lock);
        return GST_PAD_PROBE_DROP;
    }
    case GST_EVENT_FLUSH_START:
    case GST_EVENT_FLUSH_STOP:
        if (loop.rewinding && gst_event_get_seqnum(event) == loop.rewindSeqnum) return GST_PAD_PROBE_DROP;
        // Anyone else's seek starts the medium afresh, the synthesizer with it.
        loop.Reset();
        return GST_PAD_PROBE_OK;
    case GST_EVENT_SEGMENT:
        if (!loop.rewinding) return GST_PAD_PROBE_OK;
        // Taken as delivered, so the pad does not send it again before every buffer: the
        // synthesizer keeps the first pass's segment, on which its times go on.
        gst_event_unref(event);
        return GST_PAD_PROBE_HANDLED;
    default:
        return GST_PAD_PROBE_OK;
    }
}

GstPadProbeReturn OnSynthOut(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    const LoopRef& ref = *static_cast<LoopRef*>(data);
    Loop& loop = *ref;
    std::unique_lock lock(loop.mutex);
    if (!(GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER)) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
            gst_event_copy_segment(event, &loop.outSegment);
            loop.haveSegment = true;
        } else if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
            loop.starts.clear();
            loop.outOffset = 0;
        }
        return GST_PAD_PROBE_OK;
    }
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!GST_BUFFER_PTS_IS_VALID(buffer)) return GST_PAD_PROBE_OK;
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    if (!loop.starts.empty() && pts >= loop.starts.front() && loop.haveSegment) {
        // A new pass: stream time from 0 again, running time unbroken.
        const GstClockTime start = loop.starts.front();
        loop.starts.pop_front();
        GstSegment next;
        gst_segment_init(&next, GST_FORMAT_TIME);
        next.rate = loop.outSegment.rate;
        next.base = gst_segment_to_running_time(&loop.outSegment, GST_FORMAT_TIME, start - loop.outOffset);
        loop.outOffset = start;
        lock.unlock();
        gst_pad_push_event(pad, gst_event_new_segment(&next));
        ref->events->rounds.fetch_add(1);
        lock.lock();
    }
    if (loop.outOffset == 0) return GST_PAD_PROBE_OK;
    buffer = gst_buffer_make_writable(buffer);
    GST_BUFFER_PTS(buffer) = pts - loop.outOffset;
    if (GST_BUFFER_DTS_IS_VALID(buffer)) GST_BUFFER_DTS(buffer) = pts - loop.outOffset;
    GST_BUFFER_FLAG_UNSET(buffer, GST_BUFFER_FLAG_DISCONT);
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    return GST_PAD_PROBE_OK;
}

void Watch(GstElement* element, GstPadProbeCallback callback, const LoopRef& loop) {
    GstRef<GstPad> out(gst_element_get_static_pad(element, "src"));
    if (!out) return;
    gst_pad_add_probe(out.get(),
                      GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                      GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                      callback, new LoopRef(loop), [](gpointer p) { delete static_cast<LoopRef*>(p); });
}

bool MadeBy(GstElement* element, const char* factoryName) {
    GstElementFactory* factory = gst_element_get_factory(element);
    return factory && g_strcmp0(GST_OBJECT_NAME(factory), factoryName) == 0;
}

void OnElementSetup(GstElement*, GstElement* element, gpointer data) {
    const LoopRef& loop = *static_cast<LoopRef*>(data);
    if (MadeBy(element, "midiparse")) {
        std::lock_guard lock(loop->mutex);
        loop->Reset();
        loop->haveSegment = false;
        Watch(element, OnParserOut, loop);
    } else if (MadeBy(element, "fluiddec")) {
        Watch(element, OnSynthOut, loop);
    }
}

}  // namespace

void LoopMidiOnOneSynth(GstElement* playbin, const PipelineEventsRef& events) {
    auto loop = std::make_shared<Loop>();
    loop->events = events;
    g_signal_connect_data(playbin, "element-setup", G_CALLBACK(OnElementSetup), new LoopRef(std::move(loop)),
                          [](gpointer p, GClosure*) { delete static_cast<LoopRef*>(p); }, GConnectFlags(0));
}

}  // namespace media
