// Windows drive paths under the program folder: names are bytes, in any encoding; a
// folder is matched regardless of case only where the exact name is missing; without a
// program folder nothing resolves.
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <ftw.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/CursorBytes.h"
#include "platform/CursorFile.h"
#include "platform/DrivePath.h"
#include "platform/ProgramDir.h"
#include "support/ByteTree.h"
#include "support/HookScope.h"
#include "support/TestMain.h"

namespace {

using bytetree::MakeFile;
using bytetree::RemoveTree;
using bytetree::TreeRemover;

QByteArray Shown(const std::string& s) { return QByteArray::fromStdString(s); }

}  // namespace

class DrivePathTest : public QObject {
    Q_OBJECT
private slots:
    void resolvesUnderANonUtf8ProgramFolder();
    void matchesNamesRegardlessOfCaseAsBytes();
    void unknownProgramFolderResolvesToNothing();
    void unchangedFolderIsListedOnce();
};

void DrivePathTest::resolvesUnderANonUtf8ProgramFolder() {
    QTemporaryDir base;
    QVERIFY(base.isValid());
    // Latin-1 "é" and "è": not UTF-8, so any round trip through text would change them.
    const std::string root = base.path().toStdString() + "/Drovix-\xE9\xE8/";
    const TreeRemover remover{root};
    const QRgb red = qRgb(200, 20, 20), blue = qRgb(20, 40, 210);
    QVERIFY(MakeFile(root + "C/windows/cursor.cur", cursorbytes::SolidCursor(red)));
    QVERIFY(MakeFile(root + "C/cursor.cur", cursorbytes::SolidCursor(blue)));
    ProgramDirScope scope(root);
    QCOMPARE(Shown(platform::ProgramDir()), Shown(root));
    const struct {
        const char* windowsPath;
        std::string file;
        QRgb colour;
    } cases[] = {
        {"C:\\windows\\cursor.cur", root + "C/windows/cursor.cur", red},
        {"c:\\Windows\\CURSOR.cur", root + "C/windows/cursor.cur", red},
        {"C:\\cursor.cur", root + "C/cursor.cur", blue},
    };
    for (const auto& k : cases) {
        const std::string resolved = platform::ResolveDrivePath(k.windowsPath);
        QCOMPARE(Shown(resolved), Shown(k.file));
        const auto cursor = platform::LoadCursorFile(resolved);
        QVERIFY2(cursor, k.windowsPath);
        QCOMPARE(cursor->frames[0].image.pixel(4, 4), k.colour);
    }
}

void DrivePathTest::matchesNamesRegardlessOfCaseAsBytes() {
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const struct {
        const char* name;
        std::vector<std::string> entries;  // files in the folder C
        std::string asked;
        std::string found;
    } cases[] = {
        {"other case", {"Cursor.CUR"}, "cursor.cur", "Cursor.CUR"},
        {"exact name wins over another case", {"CURSOR.CUR", "cursor.cur"}, "cursor.cur", "cursor.cur"},
        {"of two other cases, the first in byte order", {"cursor.cur", "CURSOR.CUR"}, "Cursor.cur", "CURSOR.CUR"},
        {"UTF-8 letters beyond ASCII", {"\xC4\x8D\x61s.cur"}, "\xC4\x8C\x41S.CUR", "\xC4\x8D\x61s.cur"},
        {"Latin-1 name, ASCII letters of another case", {"x\xE9.cur"}, "X\xE9.CUR", "x\xE9.cur"},
        {"Latin-1 names that differ are different", {"x\xE9.cur"}, "x\xE8.cur", "x\xE8.cur"},
        {"Latin-1 name against its UTF-8 spelling", {"x\xE9.cur"}, "x\xC3\xA9.cur", "x\xC3\xA9.cur"},
        {"nothing alike", {"other.cur"}, "cursor.cur", "cursor.cur"},
    };
    int n = 0;
    for (const auto& k : cases) {
        const std::string root = base.path().toStdString() + "/case-" + std::to_string(n++) + "/";
        const TreeRemover remover{root};
        for (const std::string& e : k.entries) QVERIFY(MakeFile(root + "C/" + e, "x"));
        ProgramDirScope scope(root);
        QVERIFY2(Shown(platform::ResolveDrivePath("C:\\" + k.asked)) == Shown(root + "C/" + k.found), k.name);
        // The folder on the way is matched the same way.
        QVERIFY2(Shown(platform::ResolveDrivePath("c:\\" + k.asked)) == Shown(root + "C/" + k.found), k.name);
    }
}

void DrivePathTest::unknownProgramFolderResolvesToNothing() {
    // Without /proc the program cannot read its own path. A child in a mount namespace of
    // its own hides /proc and runs where C/windows/cursor.cur lies in the current folder
    // and under the root of a second namespace-private tmpfs: neither may be used.
    QTemporaryDir cwd;
    QVERIFY(cwd.isValid());
    QVERIFY(MakeFile(cwd.path().toStdString() + "/C/windows/cursor.cur", cursorbytes::SolidCursor(qRgb(1, 2, 3))));
    platform::SetProgramDirForTesting({});
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
            _exit(2);
        if (::chdir(cwd.path().toLocal8Bit().constData()) != 0) _exit(3);
        if (!platform::ProgramDir().empty()) _exit(4);
        const std::string resolved = platform::ResolveDrivePath("C:\\windows\\cursor.cur");
        if (!resolved.empty()) _exit(5);
        _exit(platform::LoadCursorFile(resolved) ? 6 : 0);
    }
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    QVERIFY(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) QSKIP("needs a mount namespace of its own (root)");
    QCOMPARE(WEXITSTATUS(status), 0);
}

// The main window resolves its cursor at every pointer movement. Where the spelling asked
// for is missing, a folder is listed once and not again while it stays unchanged; every
// change to it (a name made, renamed or removed) is seen at the next resolution.
void DrivePathTest::unchangedFolderIsListedOnce() {
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const std::string root = base.path().toStdString() + "/";
    for (int i = 0; i < 500; ++i) QVERIFY(MakeFile(root + "file-" + std::to_string(i), "x"));
    QVERIFY(MakeFile(root + "c/Windows/CURSOR.CUR", cursorbytes::SolidCursor(qRgb(5, 6, 7))));
    // Folders last changed an hour ago, as a program's folder usually is.
    const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    auto age = [&](const std::string& dir) { return ::utimensat(AT_FDCWD, dir.c_str(), anHourAgo, 0) == 0; };
    QVERIFY(age(root) && age(root + "c") && age(root + "c/Windows"));
    ProgramDirScope scope(root);

    const long before = platform::DrivePathListingsForTesting();
    for (int i = 0; i < 50; ++i) {
        QCOMPARE(Shown(platform::ResolveDrivePath("C:\\windows\\cursor.cur")), Shown(root + "c/Windows/CURSOR.CUR"));
        QCOMPARE(Shown(platform::ResolveDrivePath("D:\\cursor.cur")), Shown(root + "D/cursor.cur"));
    }
    // One listing for each name looked for in each folder: C, windows, cursor.cur, D.
    QVERIFY2(platform::DrivePathListingsForTesting() - before <= 4,
             qPrintable(QString::number(platform::DrivePathListingsForTesting() - before)));

    // Changes, each seen at once, whenever they happen.
    QCOMPARE(::rename((root + "c/Windows/CURSOR.CUR").c_str(), (root + "c/Windows/Cursor.cur").c_str()), 0);
    QCOMPARE(Shown(platform::ResolveDrivePath("C:\\windows\\cursor.cur")), Shown(root + "c/Windows/Cursor.cur"));
    QVERIFY(MakeFile(root + "d/CURSOR.cur", "x"));
    QCOMPARE(Shown(platform::ResolveDrivePath("D:\\cursor.cur")), Shown(root + "d/CURSOR.cur"));
    QCOMPARE(::rename((root + "c").c_str(), (root + "old-c").c_str()), 0);
    QCOMPARE(Shown(platform::ResolveDrivePath("C:\\windows\\cursor.cur")), Shown(root + "C/windows/cursor.cur"));
}

DROVIX_TEST_MAIN(DrivePathTest)
#include "DrivePathTest.moc"
