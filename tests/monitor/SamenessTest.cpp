// The playback monitor that sleeps between the moments a tick can matter is the same, to
// the millisecond, as one that ticks every millisecond. Long random scenarios run on the
// scripted device with a virtual clock (in stretches slow, or a little fast, as sound
// cards' clocks are) through the real window set, once with the schedule switched off (a
// tick at every millisecond while the monitor is on) and once with it on; the band shown,
// the strip state, the controls, the monitor, the display rectangle and what the device
// was told are compared at every millisecond. A failure names the scenario's seed;
// DROVIX_SAMENESS_SEED=<n> replays that one alone and DROVIX_SAMENESS_SCENARIOS=<n> runs
// more.
#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <optional>
#include <random>

#include "app/ErrorBox.h"
#include "player/MainWindow.h"
#include "player/MonitorSchedule.h"
#include "playlist/PlaylistWindow.h"
#include "support/Strip.h"
#include "support/TestMain.h"
#include "support/WindowSetFixture.h"
#include "ui/Label.h"
#include "ui/Picture.h"

namespace {

using strip::kBands;

struct Snapshot {
    int band;
    std::int32_t stripFrame, frameSpan, position;
    unsigned controls;
    bool monitor;
    QRect rect;
    qsizetype calls, errors;
    bool operator==(const Snapshot&) const = default;
    QString Text() const {
        return QStringLiteral("band %1 StripFrame %2 FrameSpan %3 Position %4 controls %5 monitor %6 rect %7,%8,%9,%10 "
                              "device calls %11 error boxes %12")
            .arg(band).arg(stripFrame).arg(frameSpan).arg(position).arg(controls, 6, 2, QLatin1Char('0'))
            .arg(monitor).arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()).arg(calls).arg(errors);
    }
};

enum class Kind {
    OpenFile,      // arg: file index
    OpenCancel,
    Play,
    Pause,
    Stop,
    Slot,          // arg: slot number
    End,           // the medium ends by itself (breaks)
    Relength,      // arg: new length
    Stall,         // arg: 1 on, 0 off
    Repeat,        // arg: Set2 "1" or "0" written
    DisplayRect,   // the video window sets another rectangle
};

struct Event {
    int ms;
    Kind kind;
    int arg;
};

struct Scenario {
    std::uint32_t seed;
    int duration;
    QByteArray settings;
    std::vector<std::int32_t> lengths;  // per file
    std::vector<Event> events;          // by time
    std::vector<std::uint8_t> slow;     // ms in which the clock does not move on
    std::vector<std::uint8_t> fast;     // ms in which it moves on by two
    std::vector<int> nested;            // how long each dialog and error box stays up
};

const char* const kFiles[] = {"a.mp3", "b.wav", "c.mid", "d.mp3", "bad.mp3"};
constexpr int kFileCount = 5;

std::int32_t RandomLength(std::mt19937& rng) {
    switch (rng() % 16) {
    case 0: return 0;
    case 1: case 2: return 1 + rng() % (kBands - 1);  // shorter than a unit a band: strip.span 0
    case 3: case 4: return kBands + rng() % 60;       // one or two units a band
    case 5: case 6: return strip::LengthOfSpan(100) + rng() % kBands;  // the last units past the last band
    case 7: case 8: return 100000 + rng() % 900000;  // long: few boundaries, far apart
    default: return 100 + rng() % 4000;
    }
}

Scenario MakeScenario(std::uint32_t seed) {
    std::mt19937 rng(seed);
    Scenario s;
    s.seed = seed;
    s.duration = 500 + rng() % 4000;
    const char* set1[] = {"Set1=1\r\n", "Set1=0\r\n", ""};
    const char* set2[] = {"Set2=1\r\n", "Set2=0\r\n", ""};
    s.settings = QByteArray(set1[rng() % 5 == 0 ? 1 + rng() % 2 : 0]) + set2[rng() % 3];
    for (int i = 0; i < kFileCount; ++i) s.lengths.push_back(RandomLength(rng));
    // The real open dialog is slow to build, so only some scenarios open files with it;
    // the others start files from the playlist.
    const bool dialogs = seed % 20 == 0;
    const int count = 2 + rng() % 24;
    for (int i = 0; i < count; ++i) {
        const int ms = rng() % s.duration;
        const int r = rng() % 100;
        Event e{ms, Kind::Play, 0};
        if (r < 18 && !dialogs) e = {ms, Kind::Slot, int(1 + rng() % 8)};
        else if (r < 14) e = {ms, Kind::OpenFile, int(rng() % kFileCount)};
        else if (r < 18) e = {ms, Kind::OpenCancel, 0};
        else if (r < 32) e = {ms, Kind::Play, 0};
        else if (r < 42) e = {ms, Kind::Pause, 0};
        else if (r < 50) e = {ms, Kind::Stop, 0};
        else if (r < 66) e = {ms, Kind::Slot, int(1 + rng() % 8)};
        else if (r < 71) e = {ms, Kind::End, 0};
        else if (r < 76) e = {ms, Kind::Relength, RandomLength(rng)};
        else if (r < 84) e = {ms, Kind::Stall, int(rng() % 2)};
        else if (r < 92) e = {ms, Kind::Repeat, int(rng() % 2)};
        else e = {ms, Kind::DisplayRect, 0};
        s.events.push_back(e);
    }
    std::stable_sort(s.events.begin(), s.events.end(), [](const Event& a, const Event& b) { return a.ms < b.ms; });
    // Stretches where the output runs slow and the position lags the clock.
    s.slow.assign(s.duration + 1, 0);
    for (int i = rng() % 4; i > 0; --i) {
        const int from = rng() % s.duration, len = rng() % 300, every = 1 + rng() % 3;
        for (int t = from; t < std::min(s.duration + 1, from + len); ++t) s.slow[t] = (t % every) == 0;
    }
    // Stretches where the output's crystal runs fast: a unit more every half second or
    // so (0.1 to 0.2 %), with the stretch starting anywhere in that beat.
    s.fast.assign(s.duration + 1, 0);
    for (int i = rng() % 3; i > 0; --i) {
        const int from = rng() % s.duration, len = 500 + rng() % 4000, every = 512 + rng() % 512;
        const int phase = rng() % every;
        for (int t = from; t < std::min(s.duration + 1, from + len); ++t) s.fast[t] = (t + phase) % every == 0;
    }
    for (int i = 0; i < 64; ++i) s.nested.push_back(rng() % 5 == 0 ? 0 : rng() % 120);
    return s;
}

// Runs a command as an event, so a failure goes through the program's own error box.
class CommandEvent : public QObject {
public:
    std::function<void()> run;
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        run();
        return true;
    }
};

void Command(std::function<void()> run) {
    CommandEvent target;
    target.run = std::move(run);
    QEvent e(QEvent::User);
    QCoreApplication::sendEvent(&target, &e);
}

}  // namespace

class SamenessTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WindowSetFixture> p_;
    std::optional<ErrorBoxHookScope> nestedBox_;  // over the fixture's recorder
    std::int64_t now_ = 0;
    const Scenario* s_ = nullptr;
    size_t nextEvent_ = 0;
    size_t nextNested_ = 0;
    std::vector<Snapshot> trace_;
    int depth_ = 0;
    QString dialogAnswer_;
    bool dialogAnswered_ = true;

    Snapshot Now() const {
        Snapshot n;
        n.band = strip::ShownBand();
        n.stripFrame = mainWindow->strip.frame;
        n.frameSpan = mainWindow->strip.span;
        n.position = p_->dev->position;
        n.controls = mainWindow->playButton->InputEnabled() | mainWindow->playItem->isEnabled() << 1 |
                     mainWindow->pauseButton->InputEnabled() << 2 | mainWindow->pauseItem->isEnabled() << 3 |
                     mainWindow->stopButton->InputEnabled() << 4 | mainWindow->stopItem->isEnabled() << 5;
        n.monitor = mainWindow->Playing();
        n.rect = p_->dev->displayRect;
        n.calls = p_->dev->calls.size();
        n.errors = p_->errors.texts.size();
        return n;
    }

    int NextNested() { return s_->nested[nextNested_++ % s_->nested.size()]; }

    // The clock moves on to the next millisecond.
    void NextMillisecond() {
        ++now_;
        const bool slow = now_ < qsizetype(s_->slow.size()) && s_->slow[now_];
        const bool fast = now_ < qsizetype(s_->fast.size()) && s_->fast[now_];
        p_->dev->Advance(slow ? 0 : fast ? 2 : 1);
    }

    // One millisecond of the program: the clock moves on, the user acts (not while a
    // dialog or error box is up), the event loop is about to sleep, the timer fires if due.
    void Millisecond() {
        NextMillisecond();
        if (depth_ == 0) {
            while (nextEvent_ < s_->events.size() && s_->events[nextEvent_].ms <= now_) Act(s_->events[nextEvent_++]);
        }
        mainWindow->Monitor->Check();
        if (mainWindow->Playing() && mainWindow->Monitor->Due() <= now_) mainWindow->MonitorTick();
        trace_.push_back(Now());
    }

    // Ticks arriving while a dialog or the error box waits.
    void Nested(int ms) {
        ++depth_;
        for (int i = 0; i < ms; ++i) Millisecond();
        --depth_;
        // What the command does after its nested loop happens after that loop's last tick.
        if (ms > 0) NextMillisecond();
    }

    void Act(const Event& e) {
        FakeMediaDevice& dev = *p_->dev;
        switch (e.kind) {
        case Kind::OpenFile:
        case Kind::OpenCancel:
            dialogAnswer_ = e.kind == Kind::OpenFile ? p_->dir.file(kFiles[e.arg]) : QString();
            dialogAnswered_ = false;
            Command([] { mainWindow->OpenClick(); });
            QVERIFY2(dialogAnswered_, "the open dialog was not answered");
            break;
        case Kind::Play:
            if (mainWindow->playItem->isEnabled()) Command([] { mainWindow->PlayClick(); });
            break;
        case Kind::Pause:
            if (mainWindow->pauseItem->isEnabled()) Command([] { mainWindow->PauseClick(); });
            break;
        case Kind::Stop:
            if (mainWindow->stopItem->isEnabled()) Command([] { mainWindow->StopClick(); });
            break;
        case Kind::Slot:
            Command([n = e.arg] { playlistWindow->PlaySlot(n); });
            break;
        case Kind::End:
            if (dev.open) dev.End();
            break;
        case Kind::Relength:
            if (dev.open) dev.Relength(e.arg);
            break;
        case Kind::Stall:
            dev.Stall(e.arg);
            break;
        case Kind::Repeat:
            p_->settings(e.arg ? "Set2=1\r\n" : "Set2=0\r\n");
            break;
        case Kind::DisplayRect:
            Command([] { mainWindow->mediaDevice->SetDisplayRect(QRect(0, 0, 320, 240)); });
            break;
        }
    }

    // The window set as it starts, on a fresh device, the clock at 0.
    void Reset(const Scenario& s, bool scheduled) {
        FakeMediaDevice& dev = *p_->dev;
        mainWindow->monitorTimer->stop();
        dev.Close();
        dev.calls.clear();
        dev.refused = {p_->dir.file(kFiles[kFileCount - 1]).toStdString()};
        dev.lengths.clear();
        for (int i = 0; i < kFileCount; ++i) dev.lengths[p_->dir.file(kFiles[i]).toStdString()] = s.lengths[i];
        dev.length = 10000;
        dev.position = 0;
        dev.stalled = false;
        dev.timeFormat = 0;
        for (ui::Picture* pic : {mainWindow->playButton, mainWindow->pauseButton, mainWindow->stopButton}) pic->SetInputEnabled(false);
        for (QAction* a : {mainWindow->playItem, mainWindow->pauseItem, mainWindow->stopItem}) a->setEnabled(false);
        mainWindow->strip.frame = 1;
        mainWindow->strip.span = 0;
        mainWindow->ShowStripFrame(1);
        mainWindow->openDialog.FileName.clear();
        dev.SetDisplayRect(QRect(0, 0, 275, 165));
        for (int n = 1; n <= 8; ++n)
            playlistWindow->PlaylistSlot(n)->SetCaption(n <= kFileCount ? p_->dir.file(kFiles[n - 1]) : playlist::kEmptySlot);
        p_->settings(s.settings);
        p_->errors.texts.clear();
        now_ = 0;
        mainWindow->Monitor->SetClockForTesting([this] { return now_; });
        mainWindow->Monitor->SetEnabled(scheduled);
        s_ = &s;
        nextEvent_ = nextNested_ = 0;
        depth_ = 0;
        trace_.clear();
        trace_.reserve(s.duration + 200 * 64);
    }

    std::vector<Snapshot> Run(const Scenario& s, bool scheduled, QStringList* calls, QStringList* errors) {
        Reset(s, scheduled);
        while (now_ < s.duration) Millisecond();
        *calls = p_->dev->calls;
        *errors = p_->errors.texts;
        return std::move(trace_);
    }

    // Empty when the two monitors behaved alike; else where and how they parted.
    // The ticks of each run are counted by the display rectangle each one sets.
    QString Compare(std::uint32_t seed, qint64* ticksPlain, qint64* ticksScheduled) {
        const Scenario s = MakeScenario(seed);
        QStringList refCalls, refErrors, calls, errors;
        p_->dev->displayRectCalls = 0;
        const std::vector<Snapshot> ref = Run(s, false, &refCalls, &refErrors);
        *ticksPlain += p_->dev->displayRectCalls;
        p_->dev->displayRectCalls = 0;
        const std::vector<Snapshot> got = Run(s, true, &calls, &errors);
        *ticksScheduled += p_->dev->displayRectCalls;
        for (size_t t = 0; t < std::max(ref.size(), got.size()); ++t) {
            if (t >= ref.size() || t >= got.size())
                return QStringLiteral("seed %1: the runs lasted %2 and %3 ms").arg(seed).arg(ref.size()).arg(got.size());
            if (!(ref[t] == got[t]))
                return QStringLiteral("seed %1, millisecond %2:\n  every 1 ms: %3\n  scheduled:  %4")
                    .arg(seed).arg(t + 1).arg(ref[t].Text(), got[t].Text());
        }
        if (refCalls != calls) return QStringLiteral("seed %1: the device was told other things").arg(seed);
        if (refErrors != errors) return QStringLiteral("seed %1: other error boxes").arg(seed);
        return {};
    }

    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<QFileDialog*>(o)) QTimer::singleShot(0, dialog, [this, dialog] { Answer(dialog); });
        }
        return false;
    }

    // Inside the dialog's own event loop: time passes, then the user answers.
    void Answer(QFileDialog* dialog) {
        if (dialogAnswered_) return;
        Nested(NextNested());
        dialogAnswered_ = true;
        if (dialogAnswer_.isEmpty()) {
            dialog->reject();
            return;
        }
        // The dialog reads its folder in the background and may turn the answer down
        // until it has; the clock stands meanwhile.
        QTest::qWaitFor([&] {
            if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setText(dialogAnswer_);
            static_cast<QDialog*>(dialog)->accept();
            return !dialog->isVisible();
        }, 10000);
        if (dialog->isVisible()) dialog->reject();
    }

private slots:
    void initTestCase() {
        p_ = std::make_unique<WindowSetFixture>();
        p_->dev->autoRewind = true;
        for (const char* f : kFiles) p_->media(f);
        mainWindow->monitorTimer->blockSignals(true);  // only the virtual clock fires ticks here
        qApp->installEventFilter(this);
        // Ticks while the error box is up.
        nestedBox_.emplace([this](const QString& text) {
            p_->errors.texts << text;
            Nested(NextNested());
        });
    }
    void cleanupTestCase() {
        qApp->removeEventFilter(this);
        nestedBox_.reset();
        p_.reset();
    }

    void sameAsTickingEveryMillisecond() {
        const QByteArray only = qgetenv("DROVIX_SAMENESS_SEED");
        const int count = qEnvironmentVariableIsSet("DROVIX_SAMENESS_SCENARIOS")
                              ? qEnvironmentVariableIntValue("DROVIX_SAMENESS_SCENARIOS")
                              : 1500;
        std::vector<std::uint32_t> seeds;
        if (!only.isEmpty()) seeds.push_back(only.toUInt());
        for (int i = 0; only.isEmpty() && i < count; ++i) seeds.push_back(1000 + i);
        qint64 plain = 0, scheduled = 0;
        for (std::uint32_t seed : seeds) {
            const QString diff = Compare(seed, &plain, &scheduled);
            QVERIFY2(diff.isEmpty(), qPrintable(diff));
        }
        qInfo("%zu scenarios: %lld ticks every 1 ms, %lld scheduled", seeds.size(), plain, scheduled);
        // Sameness alone would also hold for a schedule that never sleeps.
        if (only.isEmpty()) QVERIFY2(scheduled * 3 < plain, "the scheduled monitor hardly sleeps");
    }
};

DROVIX_TEST_MAIN(SamenessTest)
#include "SamenessTest.moc"
