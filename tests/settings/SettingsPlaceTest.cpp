// Where the settings file lies, as an ordinary user: beside the program when the user
// may write the program's folder (a build folder, a portable copy), else the user's own
// $XDG_CONFIG_HOME/drovix/settings.ini (~/.config/drovix/), made at the first save, with
// a file beside the program giving the values the user's file lacks.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Failure.h"
#include "platform/ProgramDir.h"
#include "settings/SettingsStore.h"
#include "support/Helpers.h"
#include "support/HookScope.h"
#include "support/Tmpfs.h"

namespace {

constexpr uid_t kNobody = 65534;

// The ordinary user the steps run as: nobody when the suite runs as root.
uid_t User() { return ::geteuid() == 0 ? kNobody : ::geteuid(); }

// Runs `body` in a child process as the ordinary user, with an environment of its own
// (the child's own, so nothing leaks into the suite); its exit status is the answer
// (255 when the child could not become that user, 254 when a step threw).
int AsOrdinaryUser(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                                 ::setresuid(kNobody, kNobody, kNobody) != 0))
            ::_exit(255);
        ::umask(022);
        int result = 254;  // a failure thrown in the child must not reach the test's handlers
        try {
            result = body();
        } catch (...) {
        }
        ::_exit(result);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 255;
    return WEXITSTATUS(status);
}

QByteArray Read(const QString& path) { return BytesOrMissing(path); }

int Mode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

bool Own(const QString& path, int mode) {
    const QByteArray p = QFile::encodeName(path);
    return ::chown(p.constData(), User(), User()) == 0 && ::chmod(p.constData(), static_cast<mode_t>(mode)) == 0;
}

std::string SaveFailure(const std::string& set1, const std::string& set2) {
    try {
        settings::WriteSettings(settings::CurrentUserName(), {{"Set1", set1}, {"Set2", set2}});
    } catch (const Failure& f) {
        return f.what();
    }
    return {};
}

}  // namespace

class SettingsPlaceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp_;
    std::optional<ProgramDirScope> programDir_;
    std::optional<UserNameScope> user_;
    QString Program() const { return tmp_->path() + "/program"; }
    QString Home() const { return tmp_->path() + "/home"; }
    QString ProgramFile() const { return Program() + "/settings.ini"; }
    QString UserFile() const { return Home() + "/.config/drovix/settings.ini"; }
    QStringList Entries(const QString& dir) const {
        return QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden, QDir::Name);
    }
    // The child's environment: a home of its own and no XDG_CONFIG_HOME unless given.
    void Environment(const char* configHome = nullptr) const {
        ::setenv("HOME", QFile::encodeName(Home()).constData(), 1);
        if (configHome)
            ::setenv("XDG_CONFIG_HOME", configHome, 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }

private slots:
    void init() {
        tmp_ = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp_->isValid());
        QVERIFY(::chmod(QFile::encodeName(tmp_->path()).constData(), 0755) == 0);
        QVERIFY(QDir().mkdir(Program()) && QDir().mkdir(Home()));
        QVERIFY(Own(Home(), 0700));
        programDir_.emplace(Program().toStdString() + "/");
        user_.emplace(FixedUserName("student"));
    }
    void cleanup() {
        ::chmod(QFile::encodeName(Program()).constData(), 0755);
        user_.reset();
        programDir_.reset();
        tmp_.reset();
    }

    // The first save makes the file where the folder's permissions say, in the same
    // format, and leaves the other place untouched.
    void firstSaveGoesWhereTheUserMayWrite_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("beside");
        QTest::newRow("program folder of the user's own") << "own" << true;
        QTest::newRow("program folder shared with the user") << "shared" << true;
        QTest::newRow("read-only program folder") << "readonly" << false;
        QTest::newRow("another user's program folder") << "others" << false;
    }
    void firstSaveGoesWhereTheUserMayWrite() {
        QFETCH(QString, folder);
        QFETCH(bool, beside);
        const QByteArray program = QFile::encodeName(Program());
        if (folder == "own") QVERIFY(Own(Program(), 0755));
        if (folder == "shared") QVERIFY(::chmod(program.constData(), 0777) == 0);
        if (folder == "readonly") QVERIFY(Own(Program(), 0555));
        if (folder == "others") {
            REQUIRE_ROOT("a program folder of another user");
            QVERIFY(::chown(program.constData(), 0, 0) == 0 && ::chmod(program.constData(), 0755) == 0);
        }
        const std::string expectedPath = beside ? Program().toStdString() + "//settings.ini" : UserFile().toStdString();
        const int status = AsOrdinaryUser([&] {
            Environment();
            if (settings::SettingsFilePath() != expectedPath) return 1;
            if (!SaveFailure("0", "1").empty()) return 2;
            return settings::ReadSetting("student", "Set2", "0") == "1" ? 0 : 3;
        });
        QCOMPARE(status, 0);
        const QByteArray expected("[student]\nSet1=0\nSet2=1\n");
        if (beside) {
            QCOMPARE(Read(ProgramFile()), expected);
            QCOMPARE(Entries(Home()), QStringList{});  // no folder made in the home
        } else {
            QCOMPARE(Read(UserFile()), expected);
            QCOMPARE(Entries(Program()), QStringList{});
            QCOMPARE(Mode(Home() + "/.config"), 0700);
            QCOMPARE(Mode(Home() + "/.config/drovix"), 0700);
            QCOMPARE(Mode(UserFile()) & 0077, 0);
        }
    }

    // An installed program's folder with a settings.ini of its own: the user's file
    // wins key by key, the folder's file gives the rest, the defaults come last; reads
    // make nothing, and saves never touch the folder's file.
    void userFileOverTheProgramsDefaults() {
        const QByteArray shipped("; defaults for every user\n[student]\nSet1=0\nSet2=1\n[?]\nSet1=0\n");
        QVERIFY(PutBytes(ProgramFile(), shipped));
        QVERIFY(::chmod(QFile::encodeName(Program()).constData(), 0555) == 0);
        const int status = AsOrdinaryUser([&] {
            Environment();
            int r = 0;
            if (settings::ReadSetting("student", "Set1", "1") != "0") r |= 1;
            if (settings::ReadSetting("student", "Set2", "0") != "1") r |= 1;
            if (settings::ReadSetting("student", "Set3", "D") != "D") r |= 1;
            if (QDir(Home()).exists(".config")) r |= 2;  // reading made nothing
            settings::WriteSetting("student", "Set2", "0");
            if (settings::ReadSetting("student", "Set2", "1") != "0") r |= 4;  // the user's own value
            if (settings::ReadSetting("student", "Set1", "1") != "0") r |= 4;  // still the folder's
            if (settings::ReadSetting("teacher", "Set1", "1") != "1") r |= 8;  // nobody's: the default
            settings::WriteSetting("student", "Set1", "1");
            if (settings::ReadSetting("student", "Set1", "0") != "1") r |= 16;
            return r;
        });
        QCOMPARE(status, 0);
        QCOMPARE(Read(UserFile()), QByteArray("[student]\nSet2=0\nSet1=1\n"));
        QCOMPARE(Read(ProgramFile()), shipped);
        QCOMPARE(Entries(Program()), QStringList{"settings.ini"});
    }

    // Which configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else
    // ~/.config; folders missing on the way are made for the user alone.
    void configurationFolder_data() {
        QTest::addColumn<QString>("xdg");   // "-": unset; relative to the home otherwise
        QTest::addColumn<QString>("file");  // relative to the home
        QTest::newRow("unset") << "-" << ".config/drovix/settings.ini";
        QTest::newRow("absolute, two folders to make") << "/a/b" << "a/b/drovix/settings.ini";
        QTest::newRow("absolute with a trailing slash") << "/cfg/" << "cfg/drovix/settings.ini";
        QTest::newRow("relative: ignored") << "rel" << ".config/drovix/settings.ini";
        QTest::newRow("empty: ignored") << "" << ".config/drovix/settings.ini";
    }
    void configurationFolder() {
        QFETCH(QString, xdg);
        QFETCH(QString, file);
        QVERIFY(::chmod(QFile::encodeName(Program()).constData(), 0555) == 0);
        QByteArray value = xdg.startsWith('/') ? QFile::encodeName(Home() + xdg) : QFile::encodeName(xdg);
        const int status = AsOrdinaryUser([&] {
            Environment(xdg == "-" ? nullptr : value.constData());
            if (settings::SettingsFilePath() != QFile::encodeName(Home() + "/" + file).toStdString()) return 1;
            return SaveFailure("1", "0").empty() ? 0 : 2;
        });
        QCOMPARE(status, 0);
        QCOMPARE(Read(Home() + "/" + file), QByteArray("[student]\nSet1=1\nSet2=0\n"));
        for (QString dir = QFileInfo(Home() + "/" + file).path(); dir != Home(); dir = QFileInfo(dir).path())
            QCOMPARE(Mode(dir), 0700);
        QCOMPARE(Entries(Program()), QStringList{});
    }

    // A user folder that cannot be made, or that others could write: the save fails
    // with the usual text naming the user's file, and nothing is written anywhere.
    void refusedUserFolder_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("configuration home beneath a file") << "file";
        QTest::newRow("folder everybody may write") << "open";
        QTest::newRow("folder of another user") << "others";
    }
    void refusedUserFolder() {
        QFETCH(QString, how);
        const QByteArray shipped("[student]\nSet1=0\n");
        QVERIFY(PutBytes(ProgramFile(), shipped));
        QVERIFY(::chmod(QFile::encodeName(Program()).constData(), 0555) == 0);
        QString configHome = Home() + "/.config";
        if (how == "file") {
            QVERIFY(PutBytes(Home() + "/plain", "x"));
            configHome = Home() + "/plain/cfg";
        } else {
            if (how == "others") REQUIRE_ROOT("a folder of another user");
            QVERIFY(QDir().mkpath(configHome + "/drovix"));
            QVERIFY(Own(configHome, 0700));
            const QByteArray drovix = QFile::encodeName(configHome + "/drovix");
            if (how == "open") QVERIFY(Own(configHome + "/drovix", 0777) && ::chmod(drovix.constData(), 0777) == 0);
            if (how == "others") QVERIFY(::chown(drovix.constData(), 0, 0) == 0 && ::chmod(drovix.constData(), 0755) == 0);
        }
        const QByteArray value = QFile::encodeName(configHome);
        const std::string expected = "Unable to write to " + value.toStdString() + "/drovix/settings.ini";
        const int status = AsOrdinaryUser([&] {
            Environment(value.constData());
            if (SaveFailure("1", "1") != expected) return 1;
            return settings::ReadSetting("student", "Set1", "1") == "0" ? 0 : 2;
        });
        QCOMPARE(status, 0);
        QCOMPARE(Read(ProgramFile()), shipped);
        if (how != "file") QCOMPARE(Entries(configHome + "/drovix"), QStringList{});
    }

    // The program itself, started from a folder of each kind as the ordinary user, finds
    // its own folder and saves where that folder says.
    void startedProgramSavesWhereItMay_data() {
        QTest::addColumn<bool>("writable");
        QTest::newRow("writable folder: beside the program") << true;
        QTest::newRow("read-only folder: the user's own file") << false;
    }
    void startedProgramSavesWhereItMay() {
        QFETCH(bool, writable);
        programDir_->set({});
        const QString copy = Program() + "/settings_peer";
        QVERIFY(QFile::copy(SETTINGS_PEER, copy));
        QVERIFY(::chmod(QFile::encodeName(copy).constData(), 0755) == 0);
        QVERIFY(Own(Program(), writable ? 0755 : 0555));
        const QByteArray program = QFile::encodeName(copy);
        int out[2];
        QVERIFY(::pipe(out) == 0);
        const int status = AsOrdinaryUser([&] {
            Environment();
            ::dup2(out[1], 1);
            ::execl(program.constData(), "settings_peer", "where", static_cast<char*>(nullptr));
            return 127;
        });
        ::close(out[1]);
        QByteArray printed;
        char buf[4096];
        for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) printed.append(buf, n);
        ::close(out[0]);
        QCOMPARE(status, 0);
        QCOMPARE(printed, QFile::encodeName(Program()) + "/");
        const QByteArray expected("[peer]\nSet1=0\nSet2=1\n");
        QCOMPARE(Read(writable ? ProgramFile() : UserFile()), expected);
        QCOMPARE(QFile::exists(writable ? UserFile() : ProgramFile()), false);
    }
};

QTEST_GUILESS_MAIN(SettingsPlaceTest)
#include "SettingsPlaceTest.moc"
