// The settings file: defaults, hand-edited files, writes that keep every other line,
// login names, writes the system refuses, hostile files, shared folders, two writers
// at once, and program folders of any name.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>
#include <vector>
#include <pwd.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "RealSystem.h"
#include "support/Helpers.h"
#include "support/HookScope.h"
#include "platform/Failure.h"
#include "platform/ProgramDir.h"
#include "settings/SettingsStore.h"

namespace {

QByteArray Bytes(const char* s, size_t n) { return QByteArray(s, static_cast<qsizetype>(n)); }

// A file's bytes by a byte path ("" when it cannot be read).
QByteArray ReadBytes(const QByteArray& path) {
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, n);
    ::close(fd);
    return bytes;
}

// Deterministic bytes of every value, line ends and brackets among them.
QByteArray Garbage(int n, unsigned seed) {
    QByteArray b;
    for (int i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        b.append(static_cast<char>(seed >> 16));
    }
    return b;
}

// Runs the enclosed steps as an ordinary user, so that permission bits hold even when
// the suite runs as root (root's saved id lets it come back afterwards).
class AsOrdinaryUser {
public:
    AsOrdinaryUser() {
        if (::geteuid() != 0) return;
        switched_ = ::setresuid(65534, 65534, 0) == 0;
    }
    ~AsOrdinaryUser() {
        if (switched_) (void)::setresuid(0, 0, 0);
    }
    bool Effective() const { return ::geteuid() != 0; }

private:
    bool switched_ = false;
};

}  // namespace

class SettingsStoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::optional<ProgramDirScope> programDir_;
    std::optional<UserNameScope> user_;
    QString Dir() const { return dir_->path() + "/"; }
    QString File() const { return dir_->path() + "/settings.ini"; }

    QByteArray FileBytes() const { return BytesOrMissing(File()); }
    void PutFile(const QByteArray& bytes) const { QVERIFY(PutBytes(File(), bytes)); }
    QStringList Entries() const {
        return QDir(dir_->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System,
                                            QDir::Name);
    }
    // Two started peers of the race, let go at once; both must save every round.
    static void RunRace(QProcess& a, QProcess& b) {
        QVERIFY(a.waitForStarted() && b.waitForStarted());
        a.write("go\n");
        b.write("go\n");
        QVERIFY(a.waitForBytesWritten() && b.waitForBytesWritten());
        QVERIFY(a.waitForFinished(120000) && b.waitForFinished(120000));
        for (QProcess* p : {&a, &b}) {
            const QByteArray err = p->readAllStandardError();
            QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0, err.constData());
            qInfo("%s", p->readAllStandardOutput().trimmed().constData());  // how often they met
        }
    }
    // After the race: each section once, with its last round's two options.
    void CheckBothSectionsAtTheirLast(int count) const {
        const QByteArray last = QByteArray::number(count - 1);
        const QByteArray file = FileBytes();
        for (const QByteArray& user : {QByteArray("alice"), QByteArray("bob")}) {
            QCOMPARE(file.count("[" + user + "]"), 1);
            QVERIFY2(file.contains("[" + user + "]\nSet1=" + last + "\nSet2=" + last + "\n"), file.constData());
        }
    }
    static std::string Expected(const std::string& programDir) {
        return "Unable to write to " + programDir + "/settings.ini";
    }
    // A program folder the user cannot write sends saves to the user's own folder; here
    // that is one that cannot be made, even by root, so such a save fails too.
    static constexpr char kNoConfigHome[] = "/dev/null/config";
    static std::string ExpectedInUserFolder() {
        return "Unable to write to " + std::string(kNoConfigHome) + "/drovix/settings.ini";
    }
    std::optional<QByteArray> configHome_;
    // The message of the failure OK's transaction raises, or "" when it wrote.
    static std::string SaveFailure(const std::string& section, const std::string& set1, const std::string& set2) {
        try {
            settings::WriteSettings(section, {{"Set1", set1}, {"Set2", set2}});
        } catch (const Failure& f) {
            return f.what();
        }
        return {};
    }
    // The message of the failure WriteSetting raises, or "" when it wrote.
    static QString WriteFailure(const std::string& section, const std::string& key, const std::string& value) {
        try {
            settings::WriteSetting(section, key, value);
        } catch (const Failure& f) {
            return QString::fromStdString(f.what());
        }
        return {};
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        programDir_.emplace(Dir().toStdString());
        user_.emplace(FixedUserName("student"));
        if (qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) configHome_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", kNoConfigHome);
    }
    void cleanup() {
        if (configHome_)
            qputenv("XDG_CONFIG_HOME", *configHome_);
        else
            qunsetenv("XDG_CONFIG_HOME");
        configHome_.reset();
        user_.reset();
        programDir_.reset();
        dir_.reset();
    }

    void pathHasTwoSeparators() {
        QCOMPARE(QString::fromStdString(settings::SettingsFilePath()), Dir() + "/settings.ini");
        QVERIFY(settings::SettingsFilePath().find("//settings.ini") != std::string::npos);
    }

    void missingFileGivesDefaultsAndReadingCreatesNothing() {
        QCOMPARE(settings::ReadSetting("student", "Set1", "1"), std::string("1"));
        QCOMPARE(settings::ReadSetting("student", "Set2", "0"), std::string("0"));
        QVERIFY(!QFile::exists(File()));
        QVERIFY(QDir(dir_->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
    }

    void firstWritesCreateTheFile() {
        settings::WriteSetting(settings::CurrentUserName(), "Set1", "1");
        settings::WriteSetting(settings::CurrentUserName(), "Set2", "0");
        QCOMPARE(FileBytes(), QByteArray("[student]\nSet1=1\nSet2=0\n"));
        // Nothing but the file is left behind by the atomic replacement.
        QCOMPARE(QDir(dir_->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList{"settings.ini"});
    }

    void handEditedFiles_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("expected");  // what settings::ReadSetting("student", key, "DEF") gives
        // Lines as long as a file of at most a mebibyte allows.
        const QByteArray mb((1 << 20) - 64, 'a');
        QTest::newRow("empty value is empty") << QByteArray("[student]\nSet1=\n") << "Set1" << QByteArray("");
        QTest::newRow("blanks around =") << QByteArray("[student]\n \t Set1  =  0 \t\n") << "Set1" << QByteArray("0");
        QTest::newRow("names regardless of case") << QByteArray("[STUDENT]\nsET1=0\n") << "Set1" << QByteArray("0");
        QTest::newRow("blanks inside brackets") << QByteArray("[ student ]\nSet1=0\n") << "Set1" << QByteArray("0");
        QTest::newRow("CRLF and LF mixed")
            << QByteArray("[other]\r\nSet1=7\n[student]\r\nSet2=5\nSet1=0\r\n") << "Set1" << QByteArray("0");
        QTest::newRow("last line without line end") << QByteArray("[student]\r\nSet1=0") << "Set1" << QByteArray("0");
        QTest::newRow("first of two equal sections")
            << QByteArray("[student]\nSet1=0\n[Student]\nSet1=1\nSet2=1\n") << "Set1" << QByteArray("0");
        QTest::newRow("second equal section is not looked at")
            << QByteArray("[student]\nSet1=0\n[Student]\nSet2=1\n") << "Set2" << QByteArray("DEF");
        QTest::newRow("first of two equal keys") << QByteArray("[student]\nSet1=0\nset1=1\n") << "Set1" << QByteArray("0");
        QTest::newRow("other section only") << QByteArray("[someone]\nSet1=0\n") << "Set1" << QByteArray("DEF");
        QTest::newRow("comment is no key") << QByteArray("[student]\n;Set1=0\n# Set1=0\n") << "Set1" << QByteArray("DEF");
        QTest::newRow("key before any section") << QByteArray("Set1=0\n[student]\n") << "Set1" << QByteArray("DEF");
        QTest::newRow("header without ] is no header")
            << QByteArray("[student\nSet1=0\n") << "Set1" << QByteArray("DEF");
        QTest::newRow("quoted value") << QByteArray("[student]\nSet1=\"1\"\n") << "Set1" << QByteArray("1");
        QTest::newRow("value text as it stands") << QByteArray("[student]\nSet1=01\n") << "Set1" << QByteArray("01");
        QTest::newRow("later = belong to the value") << QByteArray("[student]\nSet1==1\n") << "Set1" << QByteArray("=1");
        QTest::newRow("UTF-8 byte order mark") << QByteArray("\xEF\xBB\xBF[student]\nSet1=0\n") << "Set1" << QByteArray("0");
        QTest::newRow("NUL inside a value") << Bytes("[student]\nSet1=1\0x\n", 18) << "Set1" << Bytes("1\0x", 3);
        QTest::newRow("line of nearly a mebibyte before the key")
            << QByteArray("[student]\nJunk=" + mb + "\nSet1=0\n") << "Set1" << QByteArray("0");
        QTest::newRow("value of nearly a mebibyte") << QByteArray("[student]\r\nSet1=" + mb + "\r\n") << "Set1" << mb;
        QTest::newRow("binary garbage") << Garbage(4096, 7) << "Set1" << QByteArray("DEF");
        QTest::newRow("binary garbage, then the section")
            << Garbage(4096, 11) + "\n[student]\nSet1=0\n" << "Set1" << QByteArray("0");
        QTest::newRow("file is a directory") << QByteArray() << "Set1" << QByteArray("DEF");
    }
    void handEditedFiles() {
        QFETCH(QByteArray, file);
        QFETCH(QString, key);
        QFETCH(QByteArray, expected);
        if (QByteArray(QTest::currentDataTag()) == "file is a directory")
            QVERIFY(QDir(dir_->path()).mkdir("settings.ini"));
        else
            PutFile(file);
        const std::string got = settings::ReadSetting("student", key.toStdString(), "DEF");
        QCOMPARE(QByteArray::fromStdString(got), expected);
    }

    void writeKeepsEveryOtherLine_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("value replaced in place, hand-written lines kept")
            << QByteArray("; my options\n[other]\nSet1=1\n\n[Student]\r\n  set1 = 0 \r\nfoo = bar\r\n# end")
            << "Set1" << "1"
            << QByteArray("; my options\n[other]\nSet1=1\n\n[Student]\r\nset1=1\r\nfoo = bar\r\n# end");
        QTest::newRow("new key after the section's last key")
            << QByteArray("[student]\nSet1=1\n; note\n\n[other]\nk=v\n") << "Set2" << "0"
            << QByteArray("[student]\nSet1=1\nSet2=0\n; note\n\n[other]\nk=v\n");
        QTest::newRow("new key in an empty section")
            << QByteArray("[student]\n[other]\nk=v\n") << "Set2" << "1"
            << QByteArray("[student]\nSet2=1\n[other]\nk=v\n");
        QTest::newRow("new section at the end of a file without last line end")
            << QByteArray("[other]\nk=v") << "Set1" << "0" << QByteArray("[other]\nk=v\n[student]\nSet1=0\n");
        QTest::newRow("CRLF file gets CRLF lines")
            << QByteArray("[other]\r\nk=v\r\n") << "Set1" << "1" << QByteArray("[other]\r\nk=v\r\n[student]\r\nSet1=1\r\n");
        QTest::newRow("new key in the section's last line without line end")
            << QByteArray("[student]\r\nSet1=1") << "Set2" << "0" << QByteArray("[student]\r\nSet1=1\r\nSet2=0\r\n");
        QTest::newRow("first of two equal sections changes")
            << QByteArray("[student]\nSet1=0\n[STUDENT]\nSet1=0\n") << "Set1" << "1"
            << QByteArray("[student]\nSet1=1\n[STUDENT]\nSet1=0\n");
        QTest::newRow("first of two equal keys changes")
            << QByteArray("[student]\nSet1=0\nSET1=0\n") << "Set1" << "1" << QByteArray("[student]\nSet1=1\nSET1=0\n");
        QTest::newRow("section in other case, key keeps its spelling")
            << QByteArray("[STUDENT]\nSET1=0\n") << "Set1" << "1" << QByteArray("[STUDENT]\nSET1=1\n");
        QTest::newRow("blanks at the ends are quoted")
            << QByteArray() << "Set1" << " a " << QByteArray("[student]\nSet1=\" a \"\n");
        const QByteArray junk = "Junk=" + QByteArray((1 << 19) - 64, 'x') + "\n";
        const QByteArray brackets(1 << 19, '[');
        QTest::newRow("half-mebibyte lines kept")
            << QByteArray("[student]\n" + junk + "Set1=0\n" + brackets) << "Set1" << "1"
            << QByteArray("[student]\n" + junk + "Set1=1\n" + brackets);
        QTest::newRow("binary garbage stays, section follows")
            << QByteArray("\x01\xff[\x00]\x7f=", 7) << "Set1" << "1"
            << QByteArray("\x01\xff[\x00]\x7f=\n[student]\nSet1=1\n", 25);
    }
    void writeKeepsEveryOtherLine() {
        QFETCH(QByteArray, before);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        if (!before.isEmpty()) PutFile(before);
        settings::WriteSetting("student", key.toStdString(), value.toStdString());
        QCOMPARE(FileBytes(), after);
        QCOMPARE(settings::ReadSetting("student", key.toStdString(), "DEF"), value.toStdString());
    }

    void valuesReadBackUnchanged() {
        const std::string values[] = {"1", "0", "", " a ", "\"q\"", "'", "a = b ; c", "žluťoučký kůň",
                                      std::string(100000, 'x')};
        for (const std::string& v : values) {
            settings::WriteSetting("student", "Set1", v);
            QCOMPARE(settings::ReadSetting("Student", "SET1", "DEF"), v);
        }
        // A garbage value written by hand is replaced whole.
        PutFile(Garbage(2000, 3) + "\n[student]\nSet1=" + Garbage(70000, 5).replace('\n', 'n') + "\n");
        settings::WriteSetting("student", "Set1", "0");
        QCOMPARE(settings::ReadSetting("student", "Set1", "1"), std::string("0"));
    }

    void everyAccessSeesTheFileAsItIsNow() {
        settings::WriteSetting("student", "Set1", "1");
        QCOMPARE(settings::ReadSetting("student", "Set1", "1"), std::string("1"));
        PutFile("[student]\nSet1=0\n");  // another copy or an editor
        QCOMPARE(settings::ReadSetting("student", "Set1", "1"), std::string("0"));
        QVERIFY(QFile::remove(File()));
        QCOMPARE(settings::ReadSetting("student", "Set1", "1"), std::string("1"));
        settings::WriteSetting("student", "Set2", "1");
        QCOMPARE(FileBytes(), QByteArray("[student]\nSet2=1\n"));
    }

    void unrepresentableTextIsRefused_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("line break in value") << "student" << "Set2" << "0\n[student]\nSet1=0";
        QTest::newRow("CR in section") << "stu\rdent" << "Set1" << "1";
        QTest::newRow("= in key") << "student" << "Set=1" << "1";
        QTest::newRow("comment key") << "student" << ";Set1" << "1";
        QTest::newRow("empty section") << "" << "Set1" << "1";
    }
    void unrepresentableTextIsRefused() {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QByteArray before("[student]\nSet1=1\n");
        PutFile(before);
        QCOMPARE(WriteFailure(section.toStdString(), key.toStdString(), value.toStdString()),
                 "Unable to write to " + Dir() + "/settings.ini");
        QCOMPARE(FileBytes(), before);
    }

    void twoUsersTwoSections() {
        user_->set(FixedUserName("alice"));
        settings::WriteSetting(settings::CurrentUserName(), "Set1", "0");
        settings::WriteSetting(settings::CurrentUserName(), "Set2", "1");
        const QByteArray alice = FileBytes();
        user_->set(FixedUserName("bob"));
        QCOMPARE(settings::ReadSetting(settings::CurrentUserName(), "Set1", "1"), std::string("1"));
        settings::WriteSetting(settings::CurrentUserName(), "Set1", "1");
        settings::WriteSetting(settings::CurrentUserName(), "Set2", "0");
        QCOMPARE(FileBytes(), alice + "[bob]\nSet1=1\nSet2=0\n");
        user_->set(FixedUserName("alice"));
        QCOMPARE(settings::ReadSetting(settings::CurrentUserName(), "Set1", "1"), std::string("0"));
        QCOMPARE(settings::ReadSetting(settings::CurrentUserName(), "Set2", "0"), std::string("1"));
    }

    void unknownLoginNamesShareQuestionMark() {
        const std::optional<std::string> unusable[] = {std::nullopt, std::string(), std::string(1024, 'n')};
        for (const auto& name : unusable) {
            user_->set([name] { return name; });
            QCOMPARE(settings::CurrentUserName(), std::string("?"));
        }
        user_->set([] { return std::optional<std::string>(std::string(1023, 'n')); });
        QCOMPARE(settings::CurrentUserName(), std::string(1023, 'n'));
        user_->set([] { return std::nullopt; });
        settings::WriteSetting(settings::CurrentUserName(), "Set2", "1");
        user_->set([] { return std::optional<std::string>(""); });
        QCOMPARE(settings::ReadSetting(settings::CurrentUserName(), "Set2", "0"), std::string("1"));
        QCOMPARE(FileBytes(), QByteArray("[?]\nSet2=1\n"));
    }

    void loginNameIsTheEffectiveUsers() {
        user_->set({});
        const passwd* me = ::getpwuid(::geteuid());
        QVERIFY(me);
        QCOMPARE(settings::CurrentUserName(), std::string(me->pw_name));
        if (::geteuid() == 0) {
            AsOrdinaryUser user;
            if (!user.Effective()) QSKIP("cannot switch to an ordinary user here");
            const passwd* other = ::getpwuid(65534);
            QVERIFY(other);
            QCOMPARE(settings::CurrentUserName(), std::string(other->pw_name));
        }
    }

    // A write the system refuses fails with the full path, and what was stored stays.
    // Where the user cannot write the program's folder at all, the path is the user's.
    void refusedWriteKeepsStoredValues_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("read-only directory") << "dir";
        QTest::newRow("read-only file") << "file";
        QTest::newRow("file that cannot be read") << "unreadable";
        QTest::newRow("program directory is a file") << "notdir";
        QTest::newRow("directory under /proc") << "proc";
    }
    void refusedWriteKeepsStoredValues() {
        QFETCH(QString, how);
        // A folder that others may read, so the file is theirs to read too.
        QVERIFY(::chmod(QFile::encodeName(dir_->path()).constData(), 0755) == 0);
        settings::WriteSetting("student", "Set1", "0");
        settings::WriteSetting("student", "Set2", "1");
        const QByteArray stored = FileBytes();
        std::string programDir = Dir().toStdString();
        if (how == "dir") {
            QVERIFY(::chmod(QFile::encodeName(dir_->path()).constData(), 0555) == 0);
        } else if (how == "file") {
            QVERIFY(::chmod(QFile::encodeName(dir_->path()).constData(), 0777) == 0);
            QVERIFY(::chmod(QFile::encodeName(File()).constData(), 0444) == 0);
        } else if (how == "unreadable") {
            // Its other users' lines could not be kept: it is not replaced.
            QVERIFY(::chmod(QFile::encodeName(dir_->path()).constData(), 0777) == 0);
            QVERIFY(::chmod(QFile::encodeName(File()).constData(), 0222) == 0);
        } else if (how == "notdir") {
            programDir = File().toStdString() + "/";  // even root cannot write below a file
        } else {
            programDir = "/proc/self/";
        }
        programDir_->set(programDir);
        const bool folderRefused = how == "dir" || how == "notdir" || how == "proc";
        const QString expected = QString::fromStdString(folderRefused ? ExpectedInUserFolder() : Expected(programDir));
        {
            // Root passes permission bits; a file or /proc stops even root.
            std::optional<AsOrdinaryUser> user;
            if (how == "dir" || how == "file" || how == "unreadable") {
                user.emplace();
                if (!user->Effective()) QSKIP("cannot switch to an ordinary user here");
            }
            QCOMPARE(WriteFailure("student", "Set1", "1"), expected);
            QCOMPARE(WriteFailure("someone", "Set1", "1"), expected);
            if (how == "dir" || how == "file") {
                QCOMPARE(settings::ReadSetting("student", "Set1", "1"), std::string("0"));
                QCOMPARE(settings::ReadSetting("student", "Set2", "0"), std::string("1"));
            }
        }
        if (how == "unreadable") QVERIFY(::chmod(QFile::encodeName(File()).constData(), 0644) == 0);
        QCOMPARE(FileBytes(), stored);
        QCOMPARE(QDir(dir_->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList{"settings.ini"});
        ::chmod(QFile::encodeName(dir_->path()).constData(), 0700);
    }

    // What stands at the name is anything but a small regular file: it reads as the
    // defaults at once, a save fails with the usual text, and it stays as it was.
    void onlySmallRegularFilesAreUsed_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("link to a file of yours") << "link";
        QTest::newRow("link to /dev/zero") << "zero";
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("64 MiB of blank lines") << "huge";
        QTest::newRow("one byte over a mebibyte") << "over";
        QTest::newRow("character device") << "device";
        QTest::newRow("directory") << "dir";
    }
    void onlySmallRegularFilesAreUsed() {
        QFETCH(QString, what);
        const QByteArray name = QFile::encodeName(File());
        const QString profile = Dir() + "profile";
        const QByteArray profileBytes("export PATH=/usr/bin\n[student]\nSet1=0\n");
        QFile p(profile);
        QVERIFY(p.open(QIODevice::WriteOnly) && p.write(profileBytes) == profileBytes.size());
        p.close();
        if (what == "link") {
            QVERIFY(::symlink(QFile::encodeName(profile).constData(), name.constData()) == 0);
        } else if (what == "zero") {
            QVERIFY(::symlink("/dev/zero", name.constData()) == 0);
        } else if (what == "fifo") {
            QVERIFY(::mkfifo(name.constData(), 0666) == 0);
        } else if (what == "huge" || what == "over") {
            const QByteArray head("[student]\nSet1=0\n");
            const qint64 size = what == "huge" ? qint64(64) << 20 : (1 << 20) + 1;
            QByteArray all = head + QByteArray(size - head.size(), '\n');
            PutFile(all);
        } else if (what == "device") {
            if (::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) QSKIP("cannot make a device node here");
        } else {
            QVERIFY(QDir(dir_->path()).mkdir("settings.ini"));
        }
        struct stat before {};
        QVERIFY(::lstat(name.constData(), &before) == 0);

        Watchdog watchdog(30);  // a FIFO or /dev/zero once stopped the program here
        QCOMPARE(settings::ReadSetting("student", "Set1", "DEF"), std::string("DEF"));
        QCOMPARE(SaveFailure("student", "1", "1"), Expected(Dir().toStdString()));
        QCOMPARE(SaveFailure("someone", "1", "1"), Expected(Dir().toStdString()));

        struct stat after {};
        QVERIFY(::lstat(name.constData(), &after) == 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_size, before.st_size);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        QVERIFY(p.open(QIODevice::ReadOnly));
        QCOMPARE(p.readAll(), profileBytes);  // never written through the link
        QCOMPARE(Entries(), (QStringList{"profile", "settings.ini"}));
    }

    // The limit itself: a file of exactly a mebibyte is read and rewritten; a save that
    // would make it larger is refused, since the result could not be read again.
    void fileOfOneMebibyteIsTheLargest() {
        const QByteArray head("[student]\nSet1=0\n;");
        const QByteArray full = head + QByteArray((1 << 20) - head.size() - 1, 'x') + "\n";
        QCOMPARE(full.size(), 1 << 20);
        PutFile(full);
        QCOMPARE(settings::ReadSetting("student", "Set1", "DEF"), std::string("0"));
        settings::WriteSetting("student", "Set1", "1");
        QByteArray expected = full;
        expected[15] = '1';
        QCOMPARE(FileBytes(), expected);
        QCOMPARE(WriteFailure("student", "Set2", "0"), "Unable to write to " + Dir() + "/settings.ini");
        QCOMPARE(FileBytes(), expected);
    }

    // A disk that refuses the new file: the old one stays byte for byte, no scrap is
    // left, the user is told, and once the disk has room again the save goes through.
    void refusingDiskLeavesTheFileAsItWas_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("no room left") << "full";
        QTest::newRow("room for part of the new file") << "part";
        QTest::newRow("no inode left") << "inodes";
        QTest::newRow("read-only mount") << "readonly";
    }
    void refusingDiskLeavesTheFileAsItWas() {
        QFETCH(QString, how);
        REQUIRE_ROOT("a full or read-only disk");
        const QString disk = Dir() + "disk";
        QVERIFY(QDir().mkdir(disk));
        Tmpfs fs(QFile::encodeName(disk), how == "inodes" ? "size=1m,nr_inodes=16" : "size=256k,nr_inodes=1024");
        if (!fs.Mounted()) QFAIL(qPrintable(QString("cannot mount a tmpfs as root: ") + fs.Error()));
        const std::string programDir = disk.toStdString() + "/";
        programDir_->set(programDir);

        // Other users' sections and hand-written lines: three pages of them.
        QByteArray stored("; shared by the whole class\n[student]\nSet1=0\nSet2=0\n");
        for (int i = 0; stored.size() < 3 * 4096; ++i)
            stored += "[user" + QByteArray::number(i) + "]\nSet1=1\nSet2=0\n; note " + QByteArray(40, 'n') + "\n";
        QFile f(disk + "/settings.ini");
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(stored) == stored.size());
        f.close();

        // Fill the disk with files of one page each (or with empty files, for the inodes).
        QStringList fillers;
        for (int i = 0; how != "readonly"; ++i) {
            const QString name = disk + "/filler" + QString::number(i);
            const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            if (fd < 0) {
                QCOMPARE(errno, ENOSPC);
                break;
            }
            fillers << name;
            const QByteArray page(4096, 'f');
            const bool whole = how == "inodes" || ::write(fd, page.constData(), page.size()) == page.size();
            ::close(fd);
            if (!whole) break;
            QVERIFY(i < 1000);
        }
        if (how == "full") QVERIFY(QFile::remove(fillers.takeLast()));  // the one that found no room
        if (how == "part") {
            QVERIFY(QFile::remove(fillers.takeLast()));
            QVERIFY(QFile::remove(fillers.takeLast()));  // one page free: the new file needs three
        }
        if (how == "readonly") QVERIFY(fs.MakeReadOnly());
        const QStringList entries = QDir(disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

        const std::string expected = how == "readonly" ? ExpectedInUserFolder() : Expected(programDir);
        QCOMPARE(SaveFailure("student", "1", "1"), expected);
        QCOMPARE(SaveFailure("newcomer", "1", "0"), expected);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), stored);
        f.close();
        QCOMPARE(QDir(disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), entries);
        QCOMPARE(settings::ReadSetting("student", "Set1", "1"), std::string("0"));
        QCOMPARE(settings::ReadSetting("user3", "Set1", "0"), std::string("1"));

        if (how == "readonly") return;
        for (const QString& name : fillers) QVERIFY(QFile::remove(name));
        QCOMPARE(SaveFailure("student", "1", "1"), std::string());
        QCOMPARE(settings::ReadSetting("student", "Set1", "0"), std::string("1"));
        QCOMPARE(settings::ReadSetting("user3", "Set1", "0"), std::string("1"));
    }

    // A new file lets the folder's group and others write it exactly when the folder
    // lets them, whatever the umask; a rewrite keeps mode, group and, for root, owner.
    void permissionsFollowTheFolder_data() {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("fileMode");
        QTest::newRow("shared with everybody") << 0777 << 0666;
        QTest::newRow("shared with the group") << 0775 << 0664;
        QTest::newRow("group only, nobody else") << 0770 << 0660;
        QTest::newRow("the owner's alone, readable") << 0755 << 0644;
        QTest::newRow("the owner's alone") << 0700 << 0600;
    }
    void permissionsFollowTheFolder() {
        QFETCH(int, folderMode);
        QFETCH(int, fileMode);
        const QByteArray dir = QFile::encodeName(dir_->path());
        const QByteArray file = QFile::encodeName(File());
        QVERIFY(::chmod(dir.constData(), static_cast<mode_t>(folderMode)) == 0);
        const mode_t mask = ::umask(022);
        settings::WriteSettings("student", {{"Set1", "1"}, {"Set2", "0"}});
        ::umask(077);
        struct stat st {};
        QVERIFY(::stat(file.constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 07777), fileMode);

        // The file's own mode and group (and owner, for root) survive the next save.
        QVERIFY(::chmod(file.constData(), 0640) == 0);
        const bool root = ::geteuid() == 0;
        if (root) QVERIFY(::chown(file.constData(), 65534, 65534) == 0);
        settings::WriteSetting("student", "Set1", "0");
        ::umask(mask);
        struct stat after {};
        QVERIFY(::stat(file.constData(), &after) == 0);
        QVERIFY(after.st_ino != st.st_ino);  // replaced, not written in place
        QCOMPARE(int(after.st_mode & 07777), 0640);
        QCOMPARE(after.st_gid, root ? gid_t(65534) : st.st_gid);
        QCOMPARE(after.st_uid, root ? uid_t(65534) : st.st_uid);
        QCOMPARE(FileBytes(), QByteArray("[student]\nSet1=0\nSet2=0\n"));
    }

    // Two users of one shared folder, both with umask 022: the one who did not create
    // the file can save, and so can the first again after the second.
    void secondUserCanSaveUnderUmask022() {
        REQUIRE_ROOT("a second user");
        QVERIFY(::chmod(QFile::encodeName(dir_->path()).constData(), 0777) == 0);
        const auto save = [](const char* user, const char* set1, const char* set2) {
            return [=] {
                // The child's own process: its hook goes with it.
                settings::SetUserNameSourceForTesting(FixedUserName(user));
                return SaveFailure(settings::CurrentUserName(), set1, set2).empty() ? 0 : 1;
            };
        };
        QCOMPARE(RunAsUser(65534, 65534, 022, save("alice", "0", "1")), 0);
        QCOMPARE(RunAsUser(65533, 65533, 022, save("bob", "1", "1")), 0);
        QCOMPARE(RunAsUser(65534, 65534, 022, save("alice", "1", "0")), 0);
        QCOMPARE(FileBytes(), QByteArray("[alice]\nSet1=1\nSet2=0\n[bob]\nSet1=1\nSet2=1\n"));
        QCOMPARE(Entries(), QStringList{"settings.ini"});
        // A third user whom the folder does not let write is told so, and nothing changes.
        QVERIFY(::chmod(QFile::encodeName(dir_->path()).constData(), 0755) == 0);
        QCOMPARE(RunAsUser(65532, 65532, 022, save("carol", "1", "1")), 1);
        QCOMPARE(FileBytes(), QByteArray("[alice]\nSet1=1\nSet2=0\n[bob]\nSet1=1\nSet2=1\n"));
    }

    // A writer that never lets go of a majority of the writers' lock files (a stuck
    // copy): a save gives up with the usual text instead of hanging, a read still finds
    // the stored values, and once they are free the save goes through and clears them.
    void stuckLockHolderDoesNotStopThePlayer() {
        settings::WriteSettings("student", {{"Set1", "0"}, {"Set2", "1"}});
        const QByteArray stored = FileBytes();
        std::vector<int> holders;
        for (const char* name : {".settings.ini.lock", ".settings.ini.lock2"}) {
            const int fd = ::open(QFile::encodeName(Dir() + name).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0200);
            QVERIFY(fd >= 0);
            QVERIFY(::flock(fd, LOCK_EX | LOCK_NB) == 0);
            holders.push_back(fd);
        }
        {
            Watchdog watchdog(60);
            QCOMPARE(SaveFailure("student", "1", "0"), Expected(Dir().toStdString()));
            QCOMPARE(settings::ReadSetting("student", "Set1", "1"), std::string("0"));
        }
        QCOMPARE(FileBytes(), stored);
        QCOMPARE(Entries(), (QStringList{".settings.ini.lock", ".settings.ini.lock2", "settings.ini"}));
        for (int fd : holders) ::close(fd);  // as a copy that ended without removing its lock files
        QCOMPARE(SaveFailure("student", "1", "0"), std::string());
        QCOMPARE(FileBytes(), QByteArray("[student]\nSet1=1\nSet2=0\n"));
        QCOMPARE(Entries(), QStringList{"settings.ini"});
    }

    // Files another user leaves at the names of the writers' lock in a folder every user
    // may write, held by that user's process or not: each costs a save nothing. A file no
    // writer would make is passed over; one made as writers make it and held still leaves
    // a majority. The files stay as they were left, and nothing of the save's own does.
    void plantedLockFilesCostASaveNothing_data() {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("plantMode");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("held");
        const QStringList first{".settings.ini.lock"};
        const QStringList three{".settings.ini.lock", ".settings.ini.lock2", ".settings.ini.lock3"};
        for (int folder : {0777, 01777}) {
            const QByteArray in = folder == 0777 ? "0777: " : "1777: ";
            QTest::newRow(in + "umask 077, left") << folder << 0600 << first << false;
            QTest::newRow(in + "umask 077, held") << folder << 0600 << first << true;
            QTest::newRow(in + "as writers make it, held") << folder << 0222 << first << true;
            QTest::newRow(in + "three names, umask 077, held") << folder << 0600 << three << true;
        }
    }
    void plantedLockFilesCostASaveNothing() {
        QFETCH(int, folderMode);
        QFETCH(int, plantMode);
        QFETCH(QStringList, names);
        QFETCH(bool, held);
        REQUIRE_ROOT("two users");
        QVERIFY(::chmod(QFile::encodeName(dir_->path()).constData(), static_cast<mode_t>(folderMode)) == 0);
        std::vector<std::unique_ptr<QProcess>> planters;
        for (const QString& name : names) {
            auto p = std::make_unique<QProcess>();
            p->start("setpriv", {"--reuid=65533", "--regid=65533", "--clear-groups", SETTINGS_PEER, "plant",
                                 Dir() + name, QString::number(plantMode, 8)});
            QVERIFY(p->waitForStarted());
            QVERIFY2(p->waitForReadyRead(30000) && p->readLine() == "planted\n", p->readAllStandardError().constData());
            if (!held) {
                p->closeWriteChannel();
                QVERIFY(p->waitForFinished(10000));
            }
            planters.push_back(std::move(p));
        }
        const auto save = [](const char* user, const char* set1) {
            return [=] {
                settings::SetUserNameSourceForTesting(FixedUserName(user));
                return SaveFailure(user, set1, "1").empty() ? 0 : 1;
            };
        };
        {
            Watchdog watchdog(60);
            QElapsedTimer saving;
            saving.start();
            QCOMPARE(RunAsUser(65534, 65534, 022, save("alice", "0")), 0);
            QCOMPARE(RunAsUser(65533, 65533, 022, save("bob", "1")), 0);
            QCOMPARE(RunAsUser(65534, 65534, 022, save("alice", "1")), 0);
            qInfo("three saves in %lld ms beside the planted files", saving.elapsed());
        }
        QCOMPARE(FileBytes(), QByteArray("[alice]\nSet1=1\nSet2=1\n[bob]\nSet1=1\nSet2=1\n"));
        QCOMPARE(Entries(), QStringList(names) << "settings.ini");
        for (const QString& name : names) {
            struct stat st {};
            QVERIFY(::lstat(QFile::encodeName(Dir() + name).constData(), &st) == 0);
            QCOMPARE(int(st.st_mode & 07777), plantMode);
            QCOMPARE(st.st_uid, uid_t(65533));
        }
        for (auto& p : planters) {
            if (p->state() == QProcess::NotRunning) continue;
            p->closeWriteChannel();
            QVERIFY(p->waitForFinished(10000));
        }
    }

    // Two users save their own sections 100 times each at the same moment in a shared
    // folder, beside a lock file a third user holds and another that user left: every save
    // lands and neither section is ever lost or seen going back.
    void twoUsersSavingAtOnceLoseNothing_data() {
        QTest::addColumn<int>("folderMode");
        QTest::newRow("0777") << 0777;
        QTest::newRow("1777") << 01777;
    }
    void twoUsersSavingAtOnceLoseNothing() {
        QFETCH(int, folderMode);
        REQUIRE_ROOT("three users");
        QVERIFY(::chmod(QFile::encodeName(dir_->path()).constData(), static_cast<mode_t>(folderMode)) == 0);
        QProcess holder, leaver;
        holder.start("setpriv", {"--reuid=65532", "--regid=65532", "--clear-groups", SETTINGS_PEER, "plant",
                                 Dir() + ".settings.ini.lock", "222"});
        leaver.start("setpriv", {"--reuid=65532", "--regid=65532", "--clear-groups", SETTINGS_PEER, "plant",
                                 Dir() + ".settings.ini.lock3", "600"});
        for (QProcess* p : {&holder, &leaver})
            QVERIFY2(p->waitForStarted() && p->waitForReadyRead(30000) && p->readLine() == "planted\n",
                     p->readAllStandardError().constData());
        leaver.closeWriteChannel();
        QVERIFY(leaver.waitForFinished(10000));
        const int count = 100;
        QProcess a, b;
        a.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", SETTINGS_PEER, "race", Dir(), "alice",
                            "bob", QString::number(count)});
        b.start("setpriv", {"--reuid=65533", "--regid=65533", "--clear-groups", SETTINGS_PEER, "race", Dir(), "bob",
                            "alice", QString::number(count)});
        RunRace(a, b);
        if (QTest::currentTestFailed()) return;
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(10000));
        CheckBothSectionsAtTheirLast(count);
        if (QTest::currentTestFailed()) return;
        QCOMPARE(Entries(), (QStringList{".settings.ini.lock", ".settings.ini.lock3", "settings.ini"}));
    }

    // Another user who may read the folder and the settings but not write them holds every
    // lock that such a user can take on them (the folder, the file, a record lock), in a
    // process of their own, and cannot so much as open the writers' lock file, also one a
    // crashed copy left: the owner's save goes through at once.
    void readerCannotHoldUpASave() {
        REQUIRE_ROOT("a second user");
        const QByteArray dir = QFile::encodeName(dir_->path());
        QVERIFY(::chown(dir.constData(), 65533, 65533) == 0 && ::chmod(dir.constData(), 0755) == 0);
        const auto save = [](const char* set1) {
            return [=] {
                settings::SetUserNameSourceForTesting(FixedUserName("owner"));
                return SaveFailure("owner", set1, "0").empty() ? 0 : 1;
            };
        };
        QCOMPARE(RunAsUser(65533, 65533, 022, save("0")), 0);
        QCOMPARE(RunAsUser(65533, 65533, 022, [&] {
                     const int fd = ::open((dir + "/.settings.ini.lock").constData(), O_WRONLY | O_CREAT, 0200);
                     return fd >= 0 ? 0 : 1;
                 }),
                 0);
        QProcess holder;
        holder.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", SETTINGS_PEER, "hold", Dir()});
        QVERIFY(holder.waitForStarted());
        QByteArray said;
        QElapsedTimer waited;
        waited.start();
        while (!said.contains('\n') && waited.elapsed() < 30000 && holder.state() == QProcess::Running) {
            holder.waitForReadyRead(100);
            said += holder.readAllStandardOutput();
        }
        QVERIFY2(said.startsWith("holding folder, file, record; lock file refused\n"),
                 (said + holder.readAllStandardError()).constData());
        {
            Watchdog watchdog(60);
            QElapsedTimer saving;
            saving.start();
            QCOMPARE(RunAsUser(65533, 65533, 022, save("1")), 0);
            qInfo("saved in %lld ms while the reader held its locks", saving.elapsed());
        }
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(10000));
        QCOMPARE(FileBytes(), QByteArray("[owner]\nSet1=1\nSet2=0\n"));
        QCOMPARE(Entries(), QStringList{"settings.ini"});
    }

    // A sticky folder open to all (as /tmp is): the file belongs to the user who made it
    // and no other may replace it, so another user's save rewrites it in place. Every user
    // saves, every section stays, the file stays its maker's, and a reader's record lock on
    // the file holds that save back for a moment at most.
    void stickyFolderEveryUserSaves() {
        REQUIRE_ROOT("two users");
        QVERIFY(::chmod(QFile::encodeName(dir_->path()).constData(), 01777) == 0);
        const auto save = [](const char* user, const char* set1, const char* set2) {
            return [=] {
                settings::SetUserNameSourceForTesting(FixedUserName(user));
                return SaveFailure(user, set1, set2).empty() ? 0 : 1;
            };
        };
        QCOMPARE(RunAsUser(65534, 65534, 022, save("alice", "0", "1")), 0);
        const int reader = ::open(QFile::encodeName(File()).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(reader >= 0);
        struct flock shared {};
        shared.l_type = F_RDLCK;
        QCOMPARE(::fcntl(reader, F_OFD_SETLK, &shared), 0);
        QElapsedTimer saving;
        saving.start();
        QCOMPARE(RunAsUser(65533, 65533, 022, save("bob", "1", "1")), 0);
        qInfo("rewritten in place in %lld ms while a reader held a record lock", saving.elapsed());
        ::close(reader);
        QCOMPARE(RunAsUser(65534, 65534, 022, save("alice", "1", "0")), 0);
        QCOMPARE(RunAsUser(65533, 65533, 022, save("bob", "0", "0")), 0);
        QCOMPARE(FileBytes(), QByteArray("[alice]\nSet1=1\nSet2=0\n[bob]\nSet1=0\nSet2=0\n"));
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(File()).constData(), &st) == 0);
        QCOMPARE(st.st_uid, uid_t(65534));
        QCOMPARE(int(st.st_mode & 07777), 0666);
        QCOMPARE(Entries(), QStringList{"settings.ini"});
    }

    // The rewrite in place on a full disk: the new text needs one more page than the old
    // one holds, there is none, and the old text stays byte for byte; with room, it saves.
    void stickyFolderRewriteOnFullDisk() {
        REQUIRE_ROOT("two users and a full disk");
        QVERIFY(::chmod(QFile::encodeName(dir_->path()).constData(), 0755) == 0);
        const QString disk = Dir() + "disk";
        QVERIFY(QDir().mkdir(disk));
        Tmpfs fs(QFile::encodeName(disk), "size=256k,nr_inodes=1024,mode=1777");
        if (!fs.Mounted()) QFAIL(qPrintable(QString("cannot mount a tmpfs as root: ") + fs.Error()));
        const std::string programDir = disk.toStdString() + "/";
        programDir_->set(programDir);
        QByteArray stored("[alice]\nSet1=0\nSet2=1\n");
        for (int i = 0; stored.size() < 3 * 4096 - 100; ++i) stored += "; note " + QByteArray(40, 'n') + "\n";
        stored += "; " + QByteArray(3 * 4096 - 5 - stored.size() - 3, 'e') + "\n";
        QCOMPARE(stored.size(), 3 * 4096 - 5);
        const QByteArray file = QFile::encodeName(disk + "/settings.ini");
        QVERIFY(PutBytes(disk + "/settings.ini", stored));
        QVERIFY(::chown(file.constData(), 65534, 65534) == 0 && ::chmod(file.constData(), 0666) == 0);
        QStringList fillers;
        for (int i = 0;; ++i) {
            const QString name = disk + "/filler" + QString::number(i);
            const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            QVERIFY(fd >= 0);
            fillers << name;
            const QByteArray page(4096, 'f');
            const bool whole = ::write(fd, page.constData(), page.size()) == page.size();
            ::close(fd);
            if (!whole) break;
            QVERIFY(i < 1000);
        }
        const QStringList entries = QDir(disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const auto save = [] {
            settings::SetUserNameSourceForTesting(FixedUserName("bob"));
            return SaveFailure("bob", "1", "0") == "Unable to write to " + platform::ProgramDir() + "/settings.ini" ? 1
                                                                                                                    : 0;
        };
        QCOMPARE(RunAsUser(65533, 65533, 022, save), 1);
        QCOMPARE(ReadBytes(file), stored);
        QCOMPARE(QDir(disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), entries);
        for (const QString& name : fillers) QVERIFY(QFile::remove(name));
        QCOMPARE(RunAsUser(65533, 65533, 022, save), 0);
        QCOMPARE(ReadBytes(file), stored + "[bob]\nSet1=1\nSet2=0\n");
        struct stat st {};
        QVERIFY(::stat(file.constData(), &st) == 0);
        QCOMPARE(st.st_uid, uid_t(65534));
    }

    // A user who may write the file but cannot hand on its group: the save goes
    // through when the group may do no more than everybody else, and is refused when
    // the group's users would lose their access with it.
    void groupThatCannotBeKept_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("saves");
        QTest::newRow("group has no more than others") << 0666 << true;
        QTest::newRow("group may write, others may not") << 0664 << false;
    }
    void groupThatCannotBeKept() {
        QFETCH(int, mode);
        QFETCH(bool, saves);
        REQUIRE_ROOT("a user outside the file's group");
        QVERIFY(::chmod(QFile::encodeName(dir_->path()).constData(), 0777) == 0);
        const QByteArray stored("[other]\nSet1=1\n");
        PutFile(stored);
        const QByteArray file = QFile::encodeName(File());
        QVERIFY(::chown(file.constData(), 65534, 65533) == 0);
        QVERIFY(::chmod(file.constData(), static_cast<mode_t>(mode)) == 0);
        const int status = RunAsUser(65534, 65534, 022, [] { return SaveFailure("student", "1", "0").empty() ? 0 : 1; });
        QCOMPARE(status, saves ? 0 : 1);
        struct stat st {};
        QVERIFY(::stat(file.constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 07777), mode);
        if (saves) {
            QCOMPARE(FileBytes(), stored + "[student]\nSet1=1\nSet2=0\n");
        } else {
            QCOMPARE(FileBytes(), stored);
            QCOMPARE(st.st_gid, gid_t(65533));
        }
        QCOMPARE(Entries(), QStringList{"settings.ini"});
    }

    // Two programs save their own sections 200 times each, started at the same moment:
    // every save lands, neither section is ever lost, and each sees the other's two
    // options change together.
    void twoProcessesSavingAtOnceLoseNothing() {
        const int count = 200;
        QProcess a, b;
        const QString folder = Dir();
        a.start(SETTINGS_PEER, {"race", folder, "alice", "bob", QString::number(count)});
        b.start(SETTINGS_PEER, {"race", folder, "bob", "alice", QString::number(count)});
        RunRace(a, b);
        if (QTest::currentTestFailed()) return;
        CheckBothSectionsAtTheirLast(count);
        if (QTest::currentTestFailed()) return;
        const QByteArray last = QByteArray::number(count - 1);
        QCOMPARE(FileBytes().size(), QByteArray("[alice]\nSet1=" + last + "\nSet2=" + last + "\n[bob]\nSet1=" + last +
                                         "\nSet2=" + last + "\n").size());
        QCOMPARE(Entries(), QStringList{"settings.ini"});
    }

    // The running program's own folder: the test's, with its separator; and a folder
    // whose name is no valid text works like any other, byte for byte.
    void programFolderOfAnyName() {
        programDir_->set({});
        QCOMPARE(QByteArray::fromStdString(platform::ProgramDir()),
                 QFile::encodeName(QCoreApplication::applicationDirPath()) + "/");

        const QByteArray odd = QFile::encodeName(dir_->path()) + "/sk\xe9ty \xff\xfe";
        QVERIFY(::mkdir(odd.constData(), 0755) == 0);
        // Qt's file names are text, so the folder is also removed by bytes.
        struct RemoveByBytes {
            QByteArray dir;
            ~RemoveByBytes() {
                for (const char* name : {"/settings.ini", "/fifo", "/settings_peer"}) ::unlink((dir + name).constData());
                ::rmdir(dir.constData());
            }
        } removeOdd{odd};
        const std::string oddDir = odd.toStdString() + "/";
        programDir_->set(oddDir);
        QCOMPARE(settings::SettingsFilePath(), oddDir + "/settings.ini");
        settings::WriteSettings("student", {{"Set1", "0"}, {"Set2", "1"}});
        QCOMPARE(settings::ReadSetting("student", "Set1", "1"), std::string("0"));
        QCOMPARE(ReadBytes(odd + "/settings.ini"), QByteArray("[student]\nSet1=0\nSet2=1\n"));
        QVERIFY(::mkfifo((odd + "/fifo").constData(), 0600) == 0);
        programDir_->set(odd.toStdString() + "/fifo/");
        QCOMPARE(SaveFailure("student", "1", "1"), ExpectedInUserFolder());

        // The program itself started from such a folder finds it and saves there (copied
        // and started by bytes, too).
        const QByteArray copy = odd + "/settings_peer";
        const QByteArray program = ReadBytes(SETTINGS_PEER);
        QVERIFY(!program.isEmpty());
        const int fd = ::open(copy.constData(), O_WRONLY | O_CREAT | O_EXCL, 0755);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, program.constData(), program.size()), ssize_t(program.size()));
        ::close(fd);
        int out[2];
        QVERIFY(::pipe(out) == 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::execl(copy.constData(), "settings_peer", "where", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        QByteArray printed;
        char buf[4096];
        for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) printed.append(buf, n);
        ::close(out[0]);
        int status = -1;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(printed, odd + "/");
        QCOMPARE(ReadBytes(odd + "/settings.ini"), QByteArray("[student]\nSet1=0\nSet2=1\n[peer]\nSet1=0\nSet2=1\n"));
    }

    // Without its own path the program has no settings folder: reads give the
    // defaults, saves fail with the usual text, and nothing lands in / or the
    // current directory. The path is taken away for real: /proc hidden in a private
    // mount namespace of a child process.
    void unknownProgramPathFailsClosed() {
        REQUIRE_ROOT("a program without its own path");
        programDir_->set({});
        QVERIFY(!QFile::exists("/settings.ini"));
        const QByteArray cwd = QFile::encodeName(dir_->path());
        const pid_t pid = ::fork();
        if (pid == 0) {
            int result = 0;
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", "/proc", "tmpfs", 0, "size=4k") != 0 || ::chdir(cwd.constData()) != 0)
                ::_exit(100);
            if (!platform::ProgramDir().empty()) result |= 1;
            if (settings::ReadSetting("student", "Set1", "DEF") != "DEF") result |= 2;
            if (SaveFailure("student", "1", "0") != "Unable to write to /settings.ini") result |= 4;
            ::_exit(result);
        }
        int status = -1;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QVERIFY(!QFile::exists("/settings.ini"));
        QCOMPARE(Entries(), QStringList{});
    }
};

QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "SettingsStoreTest.moc"
