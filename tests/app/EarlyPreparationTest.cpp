// A start with a file prepares its medium before any device exists (WarmMediaModule with
// the file); the device's first Open of it takes that medium over, or opens the file anew
// when the name names another file by then, and reports a failure in the words it always
// had. There is one early preparation a process: each case runs in a process of its own.
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

#include "app/Application.h"
#include "app/DeferredDevice.h"
#include "platform/Failure.h"
#include "support/MediaFiles.h"
#include "support/Playback.h"

namespace {

// The descriptors this process holds on `path`.
QSet<int> DescriptorsOn(const QString& path) {
    QSet<int> fds;
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const QString& fd : QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
        if (QFile::symLinkTarget("/proc/self/fd/" + fd) == target) fds.insert(fd.toInt());
    }
    return fds;
}

bool WaitUntil(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

#define CHECK(cond)                                                                 \
    do {                                                                            \
        if (!(cond)) {                                                              \
            std::fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
            return false;                                                           \
        }                                                                           \
    } while (0)

// The prepared medium is the one that plays: the device reads through the descriptor the
// early preparation opened, and no other.
bool TakesThePreparedMediumOver(const QTemporaryDir& dir) {
    const QString file = dir.filePath("tone.wav");
    CHECK(mediafiles::MakeWav(file, 2000));
    app::WarmMediaModule(file.toStdString());
    CHECK(WaitUntil([&] { return !DescriptorsOn(file).isEmpty(); }));
    const QSet<int> early = DescriptorsOn(file);
    auto device = app::MakeDeferredDevice();
    device->SetFileName(file.toStdString());
    OpenNow(*device);
    CHECK(DescriptorsOn(file) == early);
    CHECK(std::abs(device->Length() - 2000) < 50);
    PlayNow(*device);
    CHECK(device->Mode() == media::MediaMode::Playing);
    device->Close();
    device.reset();
    app::WaitForMediaWork();
    return true;
}

// The file is replaced after the early preparation opened it: Open plays the new one.
bool OpensAFileReplacedSinceAnew(const QTemporaryDir& dir) {
    const QString file = dir.filePath("tone.wav"), other = dir.filePath("short.wav");
    CHECK(mediafiles::MakeWav(file, 2000) && mediafiles::MakeWav(other, 1000));
    app::WarmMediaModule(file.toStdString());
    CHECK(WaitUntil([&] { return !DescriptorsOn(file).isEmpty(); }));
    CHECK(::rename(other.toLocal8Bit().constData(), file.toLocal8Bit().constData()) == 0);
    auto device = app::MakeDeferredDevice();
    device->SetFileName(file.toStdString());
    OpenNow(*device);
    CHECK(std::abs(device->Length() - 1000) < 50);
    device.reset();
    app::WaitForMediaWork();
    return true;
}

// A file that is no medium fails its early preparation; Open reports what an Open of it
// without one reports.
bool ReportsAFailureAsEver(const QTemporaryDir& dir) {
    const QString file = dir.filePath("noise.wav");
    QFile f(file);
    CHECK(f.open(QIODevice::WriteOnly) && f.write(QByteArray(64 * 1024, '\x5a')) > 0);
    f.close();
    app::WarmMediaModule(file.toStdString());
    auto device = app::MakeDeferredDevice();
    device->SetFileName(file.toStdString());
    const QString early = FailureText([&] { OpenNow(*device); });
    const QString again = FailureText([&] { OpenNow(*device); });  // no early preparation is left
    std::fprintf(stderr, "early: %s\nagain: %s\n", qPrintable(early), qPrintable(again));
    CHECK(!early.isEmpty());
    CHECK(early == again);
    device.reset();
    app::WaitForMediaWork();
    return true;
}

// Open asks for another file: that one opens, and the early medium is let go.
bool LetsAnEarlyMediumOfAnotherFileGo(const QTemporaryDir& dir) {
    const QString file = dir.filePath("tone.wav"), other = dir.filePath("other.wav");
    CHECK(mediafiles::MakeWav(file, 2000) && mediafiles::MakeWav(other, 1000));
    app::WarmMediaModule(file.toStdString());
    CHECK(WaitUntil([&] { return !DescriptorsOn(file).isEmpty(); }));
    auto device = app::MakeDeferredDevice();
    device->SetFileName(other.toStdString());
    OpenNow(*device);
    CHECK(std::abs(device->Length() - 1000) < 50);
    CHECK(WaitUntil([&] { return DescriptorsOn(file).isEmpty(); }));
    device.reset();
    app::WaitForMediaWork();
    return true;
}

const std::map<QString, bool (*)(const QTemporaryDir&)> kCases = {
    {"takesThePreparedMediumOver", TakesThePreparedMediumOver},
    {"opensAFileReplacedSinceAnew", OpensAFileReplacedSinceAnew},
    {"reportsAFailureAsEver", ReportsAFailureAsEver},
    {"letsAnEarlyMediumOfAnotherFileGo", LetsAnEarlyMediumOfAnotherFileGo},
};

constexpr char kCaseVariable[] = "EARLY_PREPARATION_CASE";

}  // namespace

class EarlyPreparationTest : public QObject {
    Q_OBJECT

private slots:
    void eachCaseInAProcessOfItsOwn_data() {
        QTest::addColumn<QString>("name");
        for (const auto& [name, run] : kCases) QTest::newRow(qPrintable(name)) << name;
    }
    void eachCaseInAProcessOfItsOwn() {
        QFETCH(QString, name);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kCaseVariable, name);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    }
};

int main(int argc, char** argv) {
    app::Application application(argc, argv);
    if (const QString name = qEnvironmentVariable(kCaseVariable); !name.isEmpty()) {
        QTemporaryDir dir;
        const auto found = kCases.find(name);
        try {
            return found != kCases.end() && found->second(dir) ? 0 : 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(name), e.what());
            return 1;
        }
    }
    EarlyPreparationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "EarlyPreparationTest.moc"
