#pragma once
// A sound server of the test's own (PulseAudio, or PipeWire with its pulse server and
// session manager: a null sink in a private runtime directory) and a recording of that
// sink's monitor, to tell from what was really played when sound
// started and stopped and how loud it was.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace sound {

using Clock = std::chrono::steady_clock;

enum class ServerKind { PulseAudio, PipeWire };

// DROVIX_SOUND_SERVER ("pulseaudio" or "pipewire") when set; else PulseAudio where its
// daemon is installed, else PipeWire.
ServerKind DefaultServerKind();
QString ServerName(ServerKind kind);

// Starts the server with only a null sink (the default sink) and the local protocol, and
// points this process's PulseAudio clients at it (PULSE_SERVER, no autospawn). PipeWire
// runs as `pipewire`, `wireplumber` and `pipewire-pulse` on a private session bus of its
// own, with no user services. Stop() or the destructor ends it.
class SoundServer {
public:
    explicit SoundServer(ServerKind kind = DefaultServerKind());
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // False with the reason in Error() when the server did not come up.
    bool Start();
    // Ends the server the hard way (as a crash would) when `kill`, else politely.
    void Stop(bool kill = false);
    bool Running() const;
    ServerKind Kind() const { return kind_; }
    QString Error() const { return error_; }
    // Non-empty when this server cannot run here by the install scripts' choice (PulseAudio's
    // daemon left out where PipeWire's pulse server stands in): a reason to skip, not fail.
    QString SkipReason() const;
    QString RuntimeDir() const { return dir_.path(); }
    // `pactl` against this server; its standard output.
    QByteArray Pactl(const QStringList& args) const;

private:
    bool StartPulseAudio();
    bool StartPipeWire();
    std::unique_ptr<QProcess> Launch(const QString& program, const QStringList& args);
    bool WaitUntilUp(int timeoutMs);

    ServerKind kind_;
    QTemporaryDir dir_;
    std::vector<std::unique_ptr<QProcess>> processes_;  // in the order they started
    QString error_;
};

// The sink's monitor as mono 16-bit samples from `parec`, each sample placed on the
// steady clock by the arrival of what followed it (so late by at most parec's delivery).
class MonitorRecording {
public:
    static constexpr int kRate = 44100;

    ~MonitorRecording();
    // False with parec's own reason in Error() when no samples came.
    bool Start();
    QString Error() const { return error_; }
    // Takes in what parec has delivered so far; call it from time to time while waiting.
    void Pump();
    void Stop();

    // RMS level in dBFS of the 10 ms windows from `from` to `to`; -200 for silence and
    // for a span not (yet) recorded.
    double LevelDb(Clock::time_point from, Clock::time_point to) const;
    double PeakDb(Clock::time_point from, Clock::time_point to) const;
    // The start of the first 10 ms window at or after `from` (and before `to`) louder than
    // `thresholdDb`; nullopt when there is none.
    std::optional<Clock::time_point> FirstSound(Clock::time_point from, Clock::time_point to,
                                                double thresholdDb = -40) const;
    // The first single sample at or after `from` (and before `to`) louder than `thresholdDb`
    // of full scale: finer than the windows, for onsets only some milliseconds apart.
    std::optional<Clock::time_point> FirstSample(Clock::time_point from, Clock::time_point to,
                                                 double thresholdDb = -40) const;
    // The end of the last 10 ms window before `to`, from `from` on, louder than
    // `thresholdDb`; nullopt when all was quiet.
    std::optional<Clock::time_point> LastSound(Clock::time_point from, Clock::time_point to,
                                               double thresholdDb = -40) const;
    // Waits (pumping) until the recording reaches `t`, at most `timeoutMs`.
    bool WaitUntilRecorded(Clock::time_point t, int timeoutMs = 3000);
    Clock::time_point RecordedUntil() const;
    // The longest run of samples quieter than `thresholdDb` from `from` to `to`, in
    // milliseconds to the sample: a hole in a tone (a tone's zero crossings last no sample).
    double LongestQuietMs(Clock::time_point from, Clock::time_point to, double thresholdDb = -40) const;
    // One character for each 50 ms from `from` to `to`: '#' sound, '.' quiet, for messages.
    QString Timeline(Clock::time_point from, Clock::time_point to) const;

private:
    // What parec said or how it ended, for a Start that failed.
    QString ParecReason() const;
    qint64 IndexAt(Clock::time_point t) const;
    Clock::time_point TimeAt(qint64 index) const;
    double WindowDb(qint64 start, qint64 count) const;

    // Where sample 0 would have been played, as seen from each chunk parec delivered: a
    // sample was played no later than any later chunk's arrival less the samples between.
    // The least of these bounds from a sample's own chunk on places it, never too early.
    Clock::duration OriginFor(qint64 index) const;

    std::unique_ptr<QProcess> parec_;
    std::vector<qint16> samples_;
    QByteArray pending_;
    struct Chunk {
        qint64 end;              // one past its last sample
        Clock::duration origin;  // bound on sample 0's time, from the steady clock's epoch
    };
    std::vector<Chunk> chunks_;  // `origin` kept as the least over this chunk and all later
    QString error_;
};

}  // namespace sound
