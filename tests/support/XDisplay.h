#pragma once
// A private X server (Xvfb, which has no XVideo) with openbox, for the tests and
// benchmarks that need real windows. The server picks a free display number, so runs never collide.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

class XDisplay {
public:
    // Empty on success, else why not.
    QString Start() {
        const QString numberFile = dir_.filePath("display");
        server_.start("sh", {"-c", "exec Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>\"$0\"", numberFile});
        if (!server_.waitForStarted(10000)) return "Xvfb did not start";
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            QFile f(numberFile);
            if (f.open(QIODevice::ReadOnly)) {
                const QByteArray number = f.readAll();
                if (number.endsWith('\n')) {
                    name_ = ":" + number.trimmed();
                    break;
                }
            }
            if (server_.state() == QProcess::NotRunning) return "Xvfb ended";
            QThread::msleep(10);
        }
        if (name_.isEmpty()) return "Xvfb gave no display";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", name_);
        wm_.setProcessEnvironment(env);
        wm_.start("openbox", {});
        if (!wm_.waitForStarted(10000)) return "openbox did not start";
        // openbox owns the screen's window manager selection once it is ready.
        while (t.elapsed() < 20000) {
            QProcess probe;
            probe.setProcessEnvironment(env);
            probe.start("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
            probe.waitForFinished(5000);
            if (probe.readAll().contains("window id")) return {};
            QThread::msleep(20);
        }
        return "openbox did not take the screen";
    }
    ~XDisplay() {
        for (QProcess* p : {&wm_, &server_}) {
            p->terminate();
            if (!p->waitForFinished(5000)) p->kill();
            p->waitForFinished(5000);
        }
    }
    QString Name() const { return name_; }

private:
    QTemporaryDir dir_;
    QProcess server_, wm_;
    QString name_;
};
