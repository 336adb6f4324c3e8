// Real video files with non-square pixels, made by GStreamer, shown by the real device on
// the video panel: fitted with their display aspect, centred, white around. Offscreen the
// panel paints the pictures; on X11 (a private Xvfb with openbox, in a child process) the
// sink draws into the panel's native window, and the screen itself is read back.
#include <gst/gst.h>

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "app/Application.h"
#include "media/GstMediaDevice.h"
#include "support/Playback.h"
#include "support/XDisplay.h"
#include "video/VideoPanel.h"

namespace {

const QColor kRed(200, 30, 30);

struct Case {
    const char* name;
    int width, height, parN, parD;
    QRect fitted;  // in the 385 x 369 panel
};
// Stored at their shape, the first two would be 385 x 256 and 385 x 315.
const Case kCases[] = {
    {"720 x 480 at 4:3 (PAR 8/9)", 720, 480, 8, 9, QRect(0, 40, 385, 288)},
    {"352 x 288, PAR 12/11", 352, 288, 12, 11, QRect(0, 40, 385, 288)},
    {"640 x 360, square pixels", 640, 360, 1, 1, QRect(0, 76, 385, 216)},
};

QString MakeVideo(const QString& dir, const Case& c) {
    const QString path = QString("%1/%2x%3-%4-%5.avi").arg(dir).arg(c.width).arg(c.height).arg(c.parN).arg(c.parD);
    const QString pipeline =
        QString("videotestsrc num-buffers=50 pattern=solid-color foreground-color=0xff%1 ! "
                "video/x-raw,width=%2,height=%3,pixel-aspect-ratio=%4/%5,framerate=25/1 ! jpegenc ! avimux ! "
                "filesink location=%6")
            .arg(kRed.rgb() & 0xffffff, 6, 16, QChar('0'))
            .arg(c.width).arg(c.height).arg(c.parN).arg(c.parD).arg(path);
    QProcess p;
    p.start("gst-launch-1.0", QStringList{"-q"} + QProcess::splitCommand(pipeline));
    return p.waitForFinished(30000) && p.exitCode() == 0 ? path : QString();
}

bool Near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
}

// Empty when `px` (the panel's 385 x 369 pixels) shows the picture at `fitted` on white.
QString CheckPicture(const QImage& px, const QRect& fitted) {
    for (QPoint in : {fitted.topLeft(), fitted.bottomRight(), fitted.center(), QPoint(fitted.left(), fitted.center().y())})
        if (!Near(px.pixel(in), kRed)) return QString("no picture at %1,%2").arg(in.x()).arg(in.y());
    for (QPoint out : {fitted.topLeft() - QPoint(0, 1), fitted.bottomRight() + QPoint(0, 1),
                       QPoint(fitted.center().x(), 0), QPoint(fitted.center().x(), px.height() - 1)}) {
        if (fitted.contains(out) || !px.rect().contains(out)) continue;
        if (QColor(px.pixel(out)) != QColor(Qt::white)) return QString("not white at %1,%2").arg(out.x()).arg(out.y());
    }
    return {};
}

std::unique_ptr<media::MediaDevice> Device() {
    media::GstDeviceOptions options;
    options.makeAudioSink = [] { return gst_element_factory_make("fakesink", nullptr); };
    return media::CreateGstMediaDevice(options);
}

// A top-level window with the panel at the video window's place and size.
struct PanelWindow {
    QWidget window;
    video::VideoPanel* panel = new video::VideoPanel(&window);
    PanelWindow() {
        window.resize(400, 400);
        panel->setGeometry(8, 16, 385, 369);
        window.show();
    }
};

// Child process on X11: one line per case, "ok" or what was wrong.
int X11Child(const QStringList& files) {
    PanelWindow w;
    if (!QTest::qWaitForWindowExposed(&w.window)) return 3;
    if (files.size() != int(std::size(kCases))) return 2;
    for (int i = 0; i < files.size(); ++i) {
        const QRect fitted = kCases[i].fitted;
        auto dev = Device();
        dev->SetDisplay(w.panel);
        dev->SetFileName(files[i].toStdString());
        OpenNow(*dev);
        PlayNow(*dev);
        QString problem = "the sink never drew into the panel's window";
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QWidget* sinkWindow = w.panel->OverlayWindow();
            if (!sinkWindow || !sinkWindow->isVisible() || sinkWindow->geometry() != fitted) continue;
            const QPoint at = w.panel->mapToGlobal(QPoint(0, 0));
            const QImage px = QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 385, 369).toImage();
            problem = px.size() == QSize(385, 369) ? CheckPicture(px, fitted) : "no screen";
            if (problem.isEmpty()) break;
        }
        if (!w.panel->Frame().isNull()) problem = "pictures were painted, not drawn by the sink";
        std::printf("%s\n", problem.isEmpty() ? "ok" : qPrintable(problem));
        dev->Close();
        if (w.panel->OverlayWindow()->isVisible()) std::printf("the sink's window stayed after Close\n");
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace

class VideoAspectTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QStringList files_;

private slots:
    void initTestCase() {
        for (const Case& c : kCases) {
            files_ << MakeVideo(dir_.path(), c);
            QVERIFY2(!files_.back().isEmpty(), c.name);
        }
    }

    void paintedPictureKeepsItsDisplayAspect_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(kCases)); ++i) QTest::newRow(kCases[i].name) << i;
    }
    void paintedPictureKeepsItsDisplayAspect() {
        QFETCH(int, index);
        PanelWindow w;
        auto dev = Device();
        dev->SetDisplay(w.panel);
        dev->SetFileName(files_[index].toStdString());
        OpenNow(*dev);
        QTRY_VERIFY_WITH_TIMEOUT(!w.panel->Frame().isNull(), 10000);
        QCOMPARE(w.panel->OverlayWindow(), nullptr);
        QCOMPARE(w.panel->FittedRect(), kCases[index].fitted);
        const QString problem = CheckPicture(w.panel->grab().toImage(), kCases[index].fitted);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void x11SinkDrawsTheFittedPictureIntoThePanel() {
        XDisplay x;
        const QString why = x.Start();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", x.Name());
        env.insert("QT_QPA_PLATFORM", "xcb");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), QStringList{"--x11-child"} + files_);
        QVERIFY(child.waitForFinished(60000));
        const QStringList lines = QString::fromLocal8Bit(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(lines.size(), int(std::size(kCases)));
        for (int i = 0; i < lines.size(); ++i) QVERIFY2(lines[i] == "ok", qPrintable(kCases[i].name + (": " + lines[i])));
    }
};

int main(int argc, char** argv) {
    if (argc > 1 && QByteArray(argv[1]) == "--x11-child") {
        app::Application app(argc, argv);
        return X11Child(QCoreApplication::arguments().mid(2));
    }
    app::Application app(argc, argv);
    VideoAspectTest tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "VideoAspectTest.moc"
