// The settings file: defaults, hand-edited files, writes that keep every other line,
// login names, and writes the system refuses.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Failure.h"
#include "platform/ProgramDir.h"
#include "settings/SettingsStore.h"

namespace {

QByteArray Bytes(const char* s, size_t n) { return QByteArray(s, static_cast<qsizetype>(n)); }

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
    QString Dir() const { return dir_->path() + "/"; }
    QString File() const { return dir_->path() + "/settings.ini"; }

    QByteArray FileBytes() const {
        QFile f(File());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void PutFile(const QByteArray& bytes) const {
        QFile f(File());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    // The message of the failure WriteSetting raises, or "" when it wrote.
    static QString WriteFailure(const std::string& section, const std::string& key, const std::string& value) {
        try {
            WriteSetting(section, key, value);
        } catch (const Failure& f) {
            return QString::fromStdString(f.what());
        }
        return {};
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        platform::SetProgramDirForTesting(Dir().toStdString());
        SetUserNameSourceForTesting([] { return std::optional<std::string>("student"); });
    }
    void cleanup() {
        SetUserNameSourceForTesting({});
        platform::SetProgramDirForTesting({});
        dir_.reset();
    }

    void pathHasTwoSeparators() {
        QCOMPARE(QString::fromStdString(SettingsFilePath()), Dir() + "/settings.ini");
        QVERIFY(SettingsFilePath().find("//settings.ini") != std::string::npos);
    }

    void missingFileGivesDefaultsAndReadingCreatesNothing() {
        QCOMPARE(ReadSetting("student", "Set1", "1"), std::string("1"));
        QCOMPARE(ReadSetting("student", "Set2", "0"), std::string("0"));
        QVERIFY(!QFile::exists(File()));
        QVERIFY(QDir(dir_->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
    }

    void firstWritesCreateTheFile() {
        WriteSetting(CurrentUserName(), "Set1", "1");
        WriteSetting(CurrentUserName(), "Set2", "0");
        QCOMPARE(FileBytes(), QByteArray("[student]\nSet1=1\nSet2=0\n"));
        // Nothing but the file is left behind by the atomic replacement.
        QCOMPARE(QDir(dir_->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList{"settings.ini"});
    }

    void handEditedFiles_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("expected");  // what ReadSetting("student", key, "DEF") gives
        const QByteArray mb(1 << 20, 'a');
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
        QTest::newRow("megabyte line before the key")
            << QByteArray("[student]\nJunk=" + mb + "\nSet1=0\n") << "Set1" << QByteArray("0");
        QTest::newRow("megabyte value") << QByteArray("[student]\r\nSet1=" + mb + "\r\n") << "Set1" << mb;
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
        const std::string got = ReadSetting("student", key.toStdString(), "DEF");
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
        const QByteArray junk = "Junk=" + QByteArray(1 << 20, 'x') + "\n";
        const QByteArray brackets(1 << 20, '[');
        QTest::newRow("megabyte lines kept")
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
        WriteSetting("student", key.toStdString(), value.toStdString());
        QCOMPARE(FileBytes(), after);
        QCOMPARE(ReadSetting("student", key.toStdString(), "DEF"), value.toStdString());
    }

    void valuesReadBackUnchanged() {
        const std::string values[] = {"1", "0", "", " a ", "\"q\"", "'", "a = b ; c", "žluťoučký kůň",
                                      std::string(100000, 'x')};
        for (const std::string& v : values) {
            WriteSetting("student", "Set1", v);
            QCOMPARE(ReadSetting("Student", "SET1", "DEF"), v);
        }
        // A garbage value written by hand is replaced whole.
        PutFile(Garbage(2000, 3) + "\n[student]\nSet1=" + Garbage(70000, 5).replace('\n', 'n') + "\n");
        WriteSetting("student", "Set1", "0");
        QCOMPARE(ReadSetting("student", "Set1", "1"), std::string("0"));
    }

    void everyAccessSeesTheFileAsItIsNow() {
        WriteSetting("student", "Set1", "1");
        QCOMPARE(ReadSetting("student", "Set1", "1"), std::string("1"));
        PutFile("[student]\nSet1=0\n");  // another copy or an editor
        QCOMPARE(ReadSetting("student", "Set1", "1"), std::string("0"));
        QVERIFY(QFile::remove(File()));
        QCOMPARE(ReadSetting("student", "Set1", "1"), std::string("1"));
        WriteSetting("student", "Set2", "1");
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
        SetUserNameSourceForTesting([] { return std::optional<std::string>("alice"); });
        WriteSetting(CurrentUserName(), "Set1", "0");
        WriteSetting(CurrentUserName(), "Set2", "1");
        const QByteArray alice = FileBytes();
        SetUserNameSourceForTesting([] { return std::optional<std::string>("bob"); });
        QCOMPARE(ReadSetting(CurrentUserName(), "Set1", "1"), std::string("1"));
        WriteSetting(CurrentUserName(), "Set1", "1");
        WriteSetting(CurrentUserName(), "Set2", "0");
        QCOMPARE(FileBytes(), alice + "[bob]\nSet1=1\nSet2=0\n");
        SetUserNameSourceForTesting([] { return std::optional<std::string>("alice"); });
        QCOMPARE(ReadSetting(CurrentUserName(), "Set1", "1"), std::string("0"));
        QCOMPARE(ReadSetting(CurrentUserName(), "Set2", "0"), std::string("1"));
    }

    void unknownLoginNamesShareQuestionMark() {
        const std::optional<std::string> unusable[] = {std::nullopt, std::string(), std::string(1024, 'n')};
        for (const auto& name : unusable) {
            SetUserNameSourceForTesting([name] { return name; });
            QCOMPARE(CurrentUserName(), std::string("?"));
        }
        SetUserNameSourceForTesting([] { return std::optional<std::string>(std::string(1023, 'n')); });
        QCOMPARE(CurrentUserName(), std::string(1023, 'n'));
        SetUserNameSourceForTesting([] { return std::nullopt; });
        WriteSetting(CurrentUserName(), "Set2", "1");
        SetUserNameSourceForTesting([] { return std::optional<std::string>(""); });
        QCOMPARE(ReadSetting(CurrentUserName(), "Set2", "0"), std::string("1"));
        QCOMPARE(FileBytes(), QByteArray("[?]\nSet2=1\n"));
    }

    void loginNameIsTheEffectiveUsers() {
        SetUserNameSourceForTesting({});
        const passwd* me = ::getpwuid(::geteuid());
        QVERIFY(me);
        QCOMPARE(CurrentUserName(), std::string(me->pw_name));
        if (::geteuid() == 0) {
            AsOrdinaryUser user;
            if (!user.Effective()) QSKIP("cannot switch to an ordinary user here");
            const passwd* other = ::getpwuid(65534);
            QVERIFY(other);
            QCOMPARE(CurrentUserName(), std::string(other->pw_name));
        }
    }

    // A write the system refuses fails with the full path, and what was stored stays.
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
        WriteSetting("student", "Set1", "0");
        WriteSetting("student", "Set2", "1");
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
        platform::SetProgramDirForTesting(programDir);
        const QString expected = QString::fromStdString("Unable to write to " + programDir + "/settings.ini");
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
                QCOMPARE(ReadSetting("student", "Set1", "1"), std::string("0"));
                QCOMPARE(ReadSetting("student", "Set2", "0"), std::string("1"));
            }
        }
        if (how == "unreadable") QVERIFY(::chmod(QFile::encodeName(File()).constData(), 0644) == 0);
        QCOMPARE(FileBytes(), stored);
        QCOMPARE(QDir(dir_->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList{"settings.ini"});
        ::chmod(QFile::encodeName(dir_->path()).constData(), 0700);
    }
};

QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "SettingsStoreTest.moc"
