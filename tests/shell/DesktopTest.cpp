// The player on a real desktop: an X server (Xvfb, 800 x 600) with a window manager
// (openbox), and a headless Wayland compositor (weston, 800 x 600) with its X server
// (Xwayland), all started by the test. The window set runs in-process on Qt's X11 platform;
// the program itself is started under each kind of session, and the window set once more
// as a child of this test under Xwayland.
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QStyleHints>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <functional>
#include <memory>

#include "about/AboutWindow.h"
#include "app/Application.h"
#include "app/DisplayPlatform.h"
#include "player/MainWindow.h"
#include "playlist/PlaylistWindow.h"
#include "settings/SettingsWindow.h"
#include "support/WindowSetFixture.h"
#include "ui/Picture.h"
#include "video/VideoWindow.h"

namespace {

// Runs a tool to its end: whether it succeeded, and what it printed.
bool Run(const QString& program, const QStringList& args, QString* out = nullptr) {
    QProcess p;
    p.start(program, args);
    const bool ok = p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (out) *out = QString::fromLocal8Bit(p.readAllStandardOutput());
    return ok;
}
QString Tool(const QString& program, const QStringList& args) {
    QString out;
    Run(program, args, &out);
    return out;
}

QString Id(WId id) { return QString::number(quint64(id)); }
QString Prop(WId id, const char* name) { return Tool("xprop", {"-id", Id(id), name}); }

// The program's windows from bottom to top, as the window manager stacks them.
QList<quint64> Stacking() {
    QList<quint64> ids;
    const QString list = Tool("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
    for (const auto& m : QRegularExpression("0x[0-9a-f]+").globalMatch(list.section('#', 1)))
        ids << m.captured(0).toULongLong(nullptr, 16);
    return ids;
}

// The window that WM_TRANSIENT_FOR names, 0 when there is none.
quint64 TransientFor(WId id) {
    const auto m = QRegularExpression("window id # (0x[0-9a-f]+)").match(Prop(id, "WM_TRANSIENT_FOR"));
    return m.hasMatch() ? m.captured(1).toULongLong(nullptr, 16) : 0;
}

// "Normal", "Iconic" or "Withdrawn", as the window manager states it.
QString WmState(WId id) {
    const auto m = QRegularExpression("window state: (\\w+)").match(Prop(id, "WM_STATE"));
    return m.hasMatch() ? m.captured(1) : QStringLiteral("Withdrawn");
}

bool Viewable(WId id) { return Tool("xwininfo", {"-id", Id(id)}).contains("Map State: IsViewable"); }

QPoint AbsolutePosition(const QString& id, const QString& display = {}) {
    const QString info = Tool("xwininfo", display.isEmpty() ? QStringList{"-id", id} : QStringList{"-display", display, "-id", id});
    const auto x = QRegularExpression("Absolute upper-left X:\\s+(-?\\d+)").match(info);
    const auto y = QRegularExpression("Absolute upper-left Y:\\s+(-?\\d+)").match(info);
    return x.hasMatch() && y.hasMatch() ? QPoint(x.captured(1).toInt(), y.captured(1).toInt()) : QPoint(-1, -1);
}

// The servers of the session, started fresh for the test and ended with it.
struct Session {
    QTemporaryDir runtime;  // XDG_RUNTIME_DIR of the compositor and its clients
    QProcess xvfb, wm, weston;
    QString display;
    QString wayland = QStringLiteral("wayland-drovix-test");
    QString xwayland;  // the compositor's X server, started at its first client

    QString Start() {
        if (!runtime.isValid()) return "no temporary directory";
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Xvfb picks a free display number and writes it to fd 3.
        const QString numberFile = runtime.filePath("display");
        xvfb.start("sh", {"-c", "exec Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>\"$0\"", numberFile});
        QElapsedTimer t;
        t.start();
        while (display.isEmpty() && t.elapsed() < 15000) {
            QFile f(numberFile);
            if (f.open(QIODevice::ReadOnly)) {
                const QByteArray n = f.readAll();
                if (n.endsWith('\n')) display = ":" + QString::fromLatin1(n.trimmed());
            }
            if (display.isEmpty()) QTest::qSleep(20);
        }
        if (display.isEmpty()) return "Xvfb did not start";
        qputenv("DISPLAY", display.toLocal8Bit());
        wm.start("openbox", {"--sm-disable"});
        t.restart();
        while (!Tool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id") && t.elapsed() < 15000)
            QTest::qSleep(50);
        if (t.elapsed() >= 15000) return "openbox did not start";

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        weston.setProcessEnvironment(env);
        weston.setProcessChannelMode(QProcess::MergedChannels);
        weston.start("weston", {"--backend=headless-backend.so", "--socket=" + wayland, "--idle-time=0", "--xwayland",
                                "--width=800", "--height=600"});
        t.restart();
        QString log;
        const QRegularExpression listening("xserver listening on display (:\\d+)");
        while ((!QFile::exists(runtime.filePath(wayland)) || xwayland.isEmpty()) && t.elapsed() < 15000) {
            weston.waitForReadyRead(50);
            log += QString::fromLocal8Bit(weston.readAll());
            if (const auto m = listening.match(log); m.hasMatch()) xwayland = m.captured(1);
        }
        if (!QFile::exists(runtime.filePath(wayland))) return "weston did not start";
        if (xwayland.isEmpty()) return "weston's X server did not start: " + log.right(500);
        return {};
    }

    ~Session() {
        for (QProcess* p : {&weston, &wm, &xvfb}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(3000)) p->kill();
            p->waitForFinished(3000);
        }
    }
};

Session* session = nullptr;
const QLatin1String kWindowSetChild("--window-set-child");

// Counts the left-button releases a widget receives.
struct ReleaseCounter : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) ++count;
        return false;
    }
};

// Where each window stands on an 800 x 600 screen: its place, or for the video window, whose
// place (171, 247) would reach 47 pixels past the bottom, the nearest place that fits.
QList<QPair<QWidget*, QPoint>> Places() {
    return {{mainWindow, {384, 283}}, {videoWindow, {171, 200}}, {playlistWindow, {226, 205}}, {aboutWindow, {537, 309}}, {settingsWindow, {552, 354}}};
}

}  // namespace

class DesktopTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WindowSetFixture> p_;

    static QList<ui::SkinWindow*> Others() { return {videoWindow, playlistWindow, aboutWindow, settingsWindow}; }

    static bool Until(const std::function<bool()>& done, int ms = 5000) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms) return false;
            QTest::qWait(20);
        }
        return true;
    }

    // The program itself, under the given session variables (empty: unset).
    struct Program {
        QProcess process;
        QString err;
        bool Start(const QMap<QString, QString>& vars) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            for (const char* v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"}) env.remove(v);
            env.insert("XDG_RUNTIME_DIR", session->runtime.path());
            env.insert("WAYLAND_DEBUG", "client");
            for (auto it = vars.begin(); it != vars.end(); ++it)
                if (!it.value().isEmpty()) env.insert(it.key(), it.value());
            process.setProcessEnvironment(env);
            process.start(DROVIX_PROGRAM, {});
            return process.waitForStarted(5000);
        }
        QString Errors() {
            err += QString::fromLocal8Bit(process.readAllStandardError());
            return err;
        }
        // The program's visible windows on the X server.
        QStringList XWindows() const {
            return Tool("xdotool", {"search", "--onlyvisible", "--pid", QString::number(process.processId())})
                .split('\n', Qt::SkipEmptyParts);
        }
        ~Program() {
            if (process.state() == QProcess::NotRunning) return;
            process.terminate();
            if (!process.waitForFinished(5000)) process.kill();
            process.waitForFinished(3000);
        }
    };

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }
    void init() {
        p_ = std::make_unique<WindowSetFixture>();
        QVERIFY(p_->showMain());
    }
    void cleanup() { p_.reset(); }

    // One taskbar entry, and no window kept above another: none is transient for the main one.
    void otherWindowsAreOffTheTaskbarAndOwnedByNone() {
        for (int round = 0; round < 2; ++round) {  // hidden and shown again: the hints stay
            for (ui::SkinWindow* w : Others()) {
                w->Show();
                QVERIFY(QTest::qWaitForWindowExposed(w));
            }
            for (ui::SkinWindow* w : Others()) {
                const char* name = w->metaObject()->className();
                QVERIFY2(Until([w] { return Viewable(w->winId()); }), name);
                QCOMPARE(TransientFor(w->winId()), quint64(0));
                const QString state = Prop(w->winId(), "_NET_WM_STATE");
                QVERIFY2(state.contains("_NET_WM_STATE_SKIP_TASKBAR") && state.contains("_NET_WM_STATE_SKIP_PAGER"),
                         qPrintable(QString(name) + ": " + state));
                QVERIFY2(Prop(w->winId(), "_NET_WM_WINDOW_TYPE").contains("_NET_WM_WINDOW_TYPE_NORMAL"), name);
            }
            for (ui::SkinWindow* w : Others()) w->close();
            QVERIFY(Until([] { return WmState(videoWindow->winId()) == "Withdrawn"; }));
        }
        QCOMPARE(TransientFor(mainWindow->winId()), quint64(0));
        QVERIFY(!Prop(mainWindow->winId(), "_NET_WM_STATE").contains("SKIP_TASKBAR"));
        QVERIFY(Prop(mainWindow->winId(), "_NET_WM_WINDOW_TYPE").contains("_NET_WM_WINDOW_TYPE_NORMAL"));
    }

    // A click on any window brings it forward, the main window too (the video and about
    // windows overlap it). The points are on each window's background, clear of the others.
    void clickingAWindowBringsItForward() {
        videoWindow->Show();
        aboutWindow->Show();
        for (QWidget* w : {static_cast<QWidget*>(mainWindow), static_cast<QWidget*>(videoWindow), static_cast<QWidget*>(aboutWindow)})
            QVERIFY(Until([w] { return Viewable(w->winId()) && Stacking().contains(quint64(w->winId())); }));
        const auto top = [](QWidget* w) {
            const QList<quint64> order = Stacking();
            const qsizetype at = order.indexOf(quint64(w->winId()));
            for (QWidget* other : {static_cast<QWidget*>(mainWindow), static_cast<QWidget*>(videoWindow),
                                   static_cast<QWidget*>(aboutWindow)})
                if (other != w && order.indexOf(quint64(other->winId())) > at) return false;
            return at >= 0;
        };
        QVERIFY(top(aboutWindow));  // shown last
        const QList<QPair<QWidget*, QPoint>> clicks = {
            {mainWindow, {600, 295}}, {aboutWindow, {700, 500}}, {videoWindow, {200, 590}}, {mainWindow, {600, 295}}};
        for (const auto& [w, at] : clicks) {
            QVERIFY(Run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"}));
            QVERIFY2(Until([&top, w] { return top(w); }), w->metaObject()->className());
        }
    }

    // At 800 x 600 the video window would reach past the bottom: it moves up just enough.
    // The others fit and stand at their places to the pixel.
    void everyWindowStandsAtItsPlaceOrTheNearestOnTheScreen() {
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 600));
        for (int round = 0; round < 2; ++round) {  // and again after being closed
            for (ui::SkinWindow* w : Others()) w->Show();
            for (const auto& [w, at] : Places()) {
                QVERIFY(QTest::qWaitForWindowExposed(w));
                QTRY_COMPARE(AbsolutePosition(Id(w->winId())), at);
                QCOMPARE(w->pos(), at);
            }
            for (ui::SkinWindow* w : Others()) w->close();
        }
    }

    // A panel along the bottom takes its strip off the available area: the video and
    // settings windows, which would reach into it, stand just above it.
    void windowsStayClearOfAPanel() {
        QWidget panel(nullptr, Qt::FramelessWindowHint);
        panel.setGeometry(0, 560, 800, 40);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // A strut as panels declare it (EWMH): 40 pixels at the bottom, all the way across.
        QVERIFY(Run("xprop", {"-id", Id(panel.winId()), "-f", "_NET_WM_STRUT_PARTIAL", "32c", "-set",
                              "_NET_WM_STRUT_PARTIAL", "0,0,0,40,0,0,0,0,0,0,0,799"}));
        QScreen* screen = QGuiApplication::primaryScreen();
        QVERIFY(Until([screen] { return screen->availableGeometry() == QRect(0, 0, 800, 560); }));
        videoWindow->Show();
        settingsWindow->Show();
        QVERIFY(QTest::qWaitForWindowExposed(videoWindow) && QTest::qWaitForWindowExposed(settingsWindow));
        QTRY_COMPARE(AbsolutePosition(Id(videoWindow->winId())), QPoint(171, 160));
        QTRY_COMPARE(AbsolutePosition(Id(settingsWindow->winId())), QPoint(552, 344));
        videoWindow->close();
        settingsWindow->close();
        panel.close();
        QVERIFY(Until([screen] { return screen->availableGeometry() == QRect(0, 0, 800, 600); }));
    }

    // The second press of a double-click, as the X server sends it, is no second click.
    void doubleClickIsOneClick() {
        settingsWindow->Show();
        QVERIFY(Until([] { return Viewable(settingsWindow->winId()) && Stacking().endsWith(quint64(settingsWindow->winId())); }));
        ReleaseCounter releases;
        settingsWindow->Box(settings::kStartOption)->installEventFilter(&releases);
        const bool before = settingsWindow->On(settings::kStartOption);
        const QPoint at = settingsWindow->Box(settings::kStartOption)->mapToGlobal(QPoint(5, 5));
        QVERIFY(Run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "--repeat",
                                "2", "--delay", "60", "1"}));
        QVERIFY(Until([&] { return releases.count == 2; }));
        QCOMPARE(settingsWindow->On(settings::kStartOption), !before);
    }

    void minimisedAndRestoredTogether_data() {
        QTest::addColumn<bool>("fromTaskbar");
        QTest::newRow("taskbar") << true;
        QTest::newRow("minimise picture") << false;
    }
    void minimisedAndRestoredTogether() {
        QFETCH(bool, fromTaskbar);
        videoWindow->Show();
        aboutWindow->Show();
        const QList<QWidget*> shown = {mainWindow, videoWindow, aboutWindow};
        for (QWidget* w : shown) QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(Until([&] { return Viewable(videoWindow->winId()) && Viewable(aboutWindow->winId()); }));

        for (int round = 0; round < 2; ++round) {  // and once more after coming back
            if (fromTaskbar)  // what a taskbar asks of the window manager
                QVERIFY(Run("xdotool", {"windowminimize", Id(mainWindow->winId())}));
            else
                QTest::mouseClick(mainWindow->minimiseButton, Qt::LeftButton, {}, QPoint(3, 3));
            for (QWidget* w : shown)
                QVERIFY2(Until([w] { return !Viewable(w->winId()); }), w->metaObject()->className());
            QCOMPARE(WmState(mainWindow->winId()), QStringLiteral("Iconic"));

            // A click on the taskbar entry activates the main window.
            QVERIFY(Run("xdotool", {"windowactivate", Id(mainWindow->winId())}));
            for (QWidget* w : shown)
                QVERIFY2(Until([w] { return Viewable(w->winId()) && !w->isMinimized(); }),
                         w->metaObject()->className());
            QCOMPARE(WmState(mainWindow->winId()), QStringLiteral("Normal"));
        }
        // Windows that were hidden stay hidden.
        QVERIFY(!playlistWindow->isVisible() && !settingsWindow->isVisible());
        QVERIFY(!Viewable(playlistWindow->winId()) && !Viewable(settingsWindow->winId()));
    }

    // Under the compositor's X server every window asks for its place, or the nearest place
    // on its screen, as a plain window that weston's window manager places where it asks
    // (a transient or utility window it would place itself). Weston does not always move
    // the frame on the X side to where it shows the window, so the X coordinates of a
    // mapped window do not tell; the request does.
    void underXwaylandEveryWindowAsksForItsPlace() {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("WAYLAND_DISPLAY");
        env.insert("DISPLAY", session->xwayland);
        env.insert("XDG_RUNTIME_DIR", session->runtime.path());
        env.insert("QT_QPA_PLATFORM", "xcb");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QString(kWindowSetChild)});
        const auto stop = qScopeGuard([&] {
            child.terminate();
            if (!child.waitForFinished(5000)) child.kill();
            child.waitForFinished(3000);
        });
        QStringList ids;
        QVERIFY(Until([&] {
            while (child.canReadLine()) ids << QString::fromLatin1(child.readLine()).trimmed();
            return ids.size() == 5 || child.state() == QProcess::NotRunning;
        }, 20000));
        QCOMPARE(ids.size(), 5);
        const auto prop = [](const QString& id, const char* name) {
            return Tool("xprop", {"-display", session->xwayland, "-id", id, name});
        };
        for (int i = 0; i < 5; ++i) {
            const QPoint at = Places()[i].second;
            const QString hints = prop(ids[i], "WM_NORMAL_HINTS");
            QVERIFY2(hints.contains(QStringLiteral("user specified location: %1, %2").arg(at.x()).arg(at.y())),
                     qPrintable(QStringLiteral("Form%1: %2").arg(i + 1).arg(hints)));
            QVERIFY2(!prop(ids[i], "WM_TRANSIENT_FOR").contains("window id"), qPrintable(ids[i]));
            QVERIFY(prop(ids[i], "_NET_WM_WINDOW_TYPE").contains("_NET_WM_WINDOW_TYPE_NORMAL"));
        }
    }

    // The program chooses X11 wherever the session offers it, unless told otherwise.
    void programPlatform_data() {
        QTest::addColumn<bool>("x11");
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<QString>("qpa");
        QTest::addColumn<bool>("onX11");
        QTest::newRow("X11 and Wayland session") << true << true << "" << true;
        QTest::newRow("X11 only") << true << false << "" << true;
        QTest::newRow("Wayland only") << false << true << "" << false;
        QTest::newRow("Wayland chosen by the user") << true << true << "wayland" << false;
        QTest::newRow("X11 chosen by the user in a Wayland session") << true << true << "xcb" << true;
    }
    void programPlatform() {
        QFETCH(bool, x11);
        QFETCH(bool, wayland);
        QFETCH(QString, qpa);
        QFETCH(bool, onX11);
        Program drovix;
        QVERIFY(drovix.Start({{"DISPLAY", x11 ? session->display : QString()},
                              {"WAYLAND_DISPLAY", wayland ? session->wayland : QString()},
                              {"XDG_SESSION_TYPE", wayland ? "wayland" : "x11"},
                              {"QT_QPA_PLATFORM", qpa}}));
        const QString message = QString::fromUtf8(app::kWindowsCannotBePlaced).trimmed();
        if (onX11) {
            QVERIFY(Until([&] { return !drovix.XWindows().isEmpty(); }, 10000));
            const QStringList windows = drovix.XWindows();
            QCOMPARE(windows.size(), 1);  // the main window alone
            QTRY_COMPARE(AbsolutePosition(windows.front()), QPoint(384, 283));
            QVERIFY(!drovix.Errors().contains("get_toplevel"));
            QVERIFY(!drovix.Errors().contains(message));
        } else {
            QVERIFY2(Until([&] { return drovix.Errors().contains("get_toplevel"); }, 10000), qPrintable(drovix.err.left(2000)));
            QTest::qWait(300);  // nothing more happens: the refusal neither ends it nor makes a window
            QCOMPARE(drovix.process.state(), QProcess::Running);
            QVERIFY(drovix.XWindows().isEmpty());
            QCOMPARE(drovix.Errors().count(message), 1);
        }
    }

    void noDisplayAtAllIsSaidAndEnds() {
        Program drovix;
        QVERIFY(drovix.Start({}));
        QVERIFY(drovix.process.waitForFinished(10000));
        QCOMPARE(drovix.process.exitCode(), 2);
        QVERIFY(drovix.Errors().contains("no display found"));
    }
};

// The window set shown whole on the display it is given; says each window's id, in window
// order, once it is exposed, and runs until it is ended.
int RunWindowSetChild(int argc, char** argv) {
    app::Application app(argc, argv);
    WindowSetFixture p;
    // One after another, as a user's clicks show them.
    for (ui::SkinWindow* w : std::initializer_list<ui::SkinWindow*>{mainWindow, videoWindow, playlistWindow, aboutWindow, settingsWindow}) {
        w->Show();
        if (!QTest::qWaitForWindowExposed(w, 15000)) return 1;
        std::printf("%llu\n", static_cast<unsigned long long>(w->winId()));
    }
    std::fflush(stdout);
    return app.exec();
}

int main(int argc, char** argv) {
    if (argc > 1 && QLatin1String(argv[1]) == kWindowSetChild) return RunWindowSetChild(argc, argv);
    Session s;
    session = &s;
    if (const QString failed = s.Start(); !failed.isEmpty()) {
        qCritical("%s", qPrintable(failed));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    app::Application app(argc, argv);
    DesktopTest tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "DesktopTest.moc"
