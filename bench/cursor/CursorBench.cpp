// What the skin cursor costs at every pointer movement: resolving its drive path in a
// program folder of 2,000 and of 300,000 entries, and reading cursor files that are
// costly on purpose.
//   cursor_bench [resolve] [bombs]     (both when none is named)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>
#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <functional>
#include <ctime>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/CursorFile.h"
#include "platform/DrivePath.h"
#include "platform/ProgramDir.h"
#include "support/CursorBombs.h"
#include "support/HookScope.h"
#include "ui/SkinCursor.h"

namespace {

double ThreadCpuNs() {
    timespec ts;
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
}

// Median over `batches` of the mean CPU time (user and system) of `n` calls, in
// microseconds: CPU time, since on a shared machine the wall clock mostly measures waiting.
double MicrosPerCall(int n, const std::function<void()>& call, int batches = 7) {
    std::vector<double> means;
    for (int b = 0; b < batches; ++b) {
        const double start = ThreadCpuNs();
        for (int i = 0; i < n; ++i) call();
        means.push_back((ThreadCpuNs() - start) / 1000.0 / n);
    }
    std::sort(means.begin(), means.end());
    return means[means.size() / 2];
}

void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(2);
    }
}

QByteArray ProjectCursor(const char* name) {
    QFile f(QStringLiteral(DROVIX_SOURCE_DIR "/skins/cursors/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Resolve(int entries) {
    QTemporaryDir dir;
    const QString root = dir.path() + '/';
    // Links to a few files: a large folder made quickly (a file takes at most 65,000 links).
    QByteArray first;
    for (int i = 0; i < entries; ++i) {
        const QByteArray name = QFile::encodeName(root + QString("file-%1.dat").arg(i));
        if (i % 50000 == 0) {
            Write(QFile::decodeName(name), "x");
            first = name;
        } else if (::link(first.constData(), name.constData()) != 0) {
            std::exit(2);
        }
    }
    Write(root + "C/windows/cursor.cur", ProjectCursor("cursor.cur"));
    // Folders last changed an hour ago, as an installed program's are.
    const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    for (const QString& d : {root, root + "C", root + "C/windows"})
        ::utimensat(AT_FDCWD, QFile::encodeName(d).constData(), anHourAgo, 0);
    std::optional<ProgramDirScope> programDir(std::in_place, root.toStdString());

    // Fewer calls in the large folder, where one listing costs milliseconds.
    const int few = entries > 10000 ? 5 : 50;
    volatile size_t sink = 0;
    const double listing = MicrosPerCall(few, [&] {
        DIR* d = ::opendir(root.toLocal8Bit().constData());
        while (dirent* e = ::readdir(d)) sink = sink + e->d_name[0];
        ::closedir(d);
    });
    const double exact = MicrosPerCall(200, [&] { sink = sink + platform::ResolveDrivePath("C:\\windows\\cursor.cur").size(); });
    const double otherCase = MicrosPerCall(few, [&] { sink = sink + platform::ResolveDrivePath("c:\\Windows\\cursor.cur").size(); });
    const double missing = MicrosPerCall(few, [&] { sink = sink + platform::ResolveDrivePath("D:\\cursor.cur").size(); });
    const double read = MicrosPerCall(200, [&] {
        sink = sink + platform::LoadCursorFile((root + "C/windows/cursor.cur").toStdString()).has_value();
    });
    const double load = MicrosPerCall(200, [] { ui::LoadSkinCursor("C:\\windows\\cursor.cur"); });
    // On a real window system the override cursor is set on every window the program shows.
    std::vector<std::unique_ptr<QWidget>> windows;
    for (int i = 0; i < 5; ++i) {
        windows.push_back(std::make_unique<QWidget>());
        windows.back()->setGeometry(20 + 60 * i, 20, 50, 50);
        windows.back()->show();
    }
    QApplication::processEvents();
    QElapsedTimer wall;
    wall.start();
    const double loadShown = MicrosPerCall(200, [] {
        ui::LoadSkinCursor("C:\\windows\\cursor.cur");
        QApplication::processEvents();
    });
    const double wallShown = double(wall.nsecsElapsed()) / 1000.0 / (7 * 200);
    windows.clear();
    if (ui::SkinCursor() == nullptr) std::fprintf(stderr, "warning: the skin cursor did not load\n");
    ui::ReleaseSkinCursor();
    programDir.reset();

    std::printf("program folder of %d entries, CPU time per call (median of 7 batches)\n", entries);
    std::printf("  %-58s %9.1f us\n", "listing the program folder once (reference)", listing);
    std::printf("  %-58s %9.1f us\n", "resolve C:\\windows\\cursor.cur (exact case on disk)", exact);
    std::printf("  %-58s %9.1f us\n", "resolve c:\\Windows\\cursor.cur (case differs)", otherCase);
    std::printf("  %-58s %9.1f us\n", "resolve D:\\cursor.cur (missing)", missing);
    std::printf("  %-58s %9.1f us\n", "read and decode the project's cursor.cur", read);
    std::printf("  %-58s %9.1f us   (goal < 200 us)\n", "whole skin cursor load (resolve, read, set)", load);
    std::printf("  %-58s %9.1f us   (wall %.1f us, %s)\n", "same, with five windows shown, events handled", loadShown,
                wallShown, qPrintable(QGuiApplication::platformName()));
}

struct Cost {
    bool read = false;
    double ms = 0;
    long maxRssKiB = 0;
};

// One load in a child process, so its peak memory is its own and a crash is reported; the
// child times its own load and sends it back through a pipe.
Cost LoadInChild(const std::string& path) {
    int fds[2];
    if (::pipe(fds) != 0) std::exit(2);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const rlimit limit{rlim_t(2) << 30, rlim_t(2) << 30};  // a runaway reader must not take the machine
        ::setrlimit(RLIMIT_AS, &limit);
        const double start = ThreadCpuNs();
        const bool read = platform::LoadCursorFile(path).has_value();
        const double ms = (ThreadCpuNs() - start) / 1e6;
        if (::write(fds[1], &ms, sizeof ms) != sizeof ms) _exit(3);
        _exit(read ? 0 : 1);
    }
    ::close(fds[1]);
    Cost c;
    if (::read(fds[0], &c.ms, sizeof c.ms) != sizeof c.ms) c.ms = -1;
    ::close(fds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    c.maxRssKiB = usage.ru_maxrss;
    if (!WIFEXITED(status)) std::printf("    (child ended by signal %d)\n", WTERMSIG(status));
    c.read = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return c;
}

void Bombs() {
    QTemporaryDir dir;
    struct Subject {
        const char* name;
        QByteArray bytes;
    } subjects[] = {
        {"project cursor.cur (reference)", ProjectCursor("cursor.cur")},
        {"project cursorwww.ani (reference)", ProjectCursor("cursorwww.ani")},
        {"PNG .cur, side chunks inflating to 3 GiB", cursorbombs::TextBombCursor()},
        {".cur, 63 pictures failing at the last row, then a good one", cursorbombs::LateFailingCursor()},
        {".ani, 256 frames of those", cursorbombs::LateFailingAnimation()},
        {"PNG .cur, 32x32 picture, IDAT going on for 3.9 GiB", cursorbombs::TrailingIdatCursor()},
        {".ani, one frame of that", cursorbombs::TrailingIdatAnimation()},
    };
    // The first decode of a kind loads and sets up the decoder: paid here, before the forks.
    platform::ParseCursorFile(ProjectCursor("cursor.cur"));
    platform::ParseCursorFile(cursorbytes::IconDirectory({{cursorbombs::RgbaPng(cursorbombs::BombPicture()), 32, 32, 0, 0}}));
    std::printf("costly cursor files, one load each in a fresh child process (CPU time of the load itself)\n");
    std::printf("  %-56s %9s %6s %12s %12s %12s\n", "file", "size", "read", "child time", "peak RSS",
                "in process");
    int n = 0;
    for (const Subject& s : subjects) {
        const QString path = dir.filePath(QString("subject-%1").arg(n++));
        Write(path, s.bytes);
        const Cost c = LoadInChild(path.toStdString());
        // The child pays for faulting in the pages it shares with this process; the load's
        // own time is measured here too, where that is cheap enough to repeat.
        double inProcess = -1;
        if (c.ms >= 0 && c.ms < 2000)
            inProcess = MicrosPerCall(1, [&] { platform::LoadCursorFile(path.toStdString()); }, 5) / 1000.0;
        std::printf("  %-56s %7.2f MB %6s %9.1f ms %8.1f MiB", s.name, s.bytes.size() / 1e6, c.read ? "yes" : "no", c.ms,
                    c.maxRssKiB / 1024.0);
        if (inProcess >= 0)
            std::printf(" %9.2f ms\n", inProcess);
        else
            std::printf("    (skipped)\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.contains("resolve")) {
        Resolve(2000);
        Resolve(300000);
    }
    if (args.isEmpty() || args.contains("bombs")) Bombs();
    return 0;
}
