#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "MinisignTool.h"
#include "TestHttpProxy.h"
#include "TestHttpServer.h"
#include "about/InstallerFile.h"
#include "about/MessageDialog.h"
#include "about/UpdateCheck.h"
#include "app/ErrorBox.h"
#include "platform/Failure.h"
#include "platform/ProgramDir.h"
#include "support/Helpers.h"
#include "support/HookScope.h"
#include "support/TestMain.h"
#include "support/Tmpfs.h"

namespace mt = minisign_tool;

namespace {
const QString kOffline = QStringLiteral("Nejste připojen k síti internet.");
const QString kNoNewVersion = QStringLiteral("Není k dispozici žádná nová verze.");
const QString kAnnounce = QStringLiteral("Je k dispozici nová verze ");
const QString kSuccess = QStringLiteral("Stahování proběhlo úspěšně.");
const QString kDownloadError = QStringLiteral("Chyba stahování!");

// Records what the check does to the about window, in one log with the requests the
// server sees and the programs started, so the order shows too.
struct Log {
    QStringList events;
    QString memo = QStringLiteral("\n");  // what the text box holds at start
};

class FakeUi : public about::UpdateUi {
public:
    explicit FakeUi(Log& log) : log_(log) {}
    void ShowChecking() override { log_.events << "checking"; }
    void SetMemoText(const QString& text) override {
        log_.memo = text;
        log_.events << "memo";
    }
    void ShowInformation(const QString& text) override { log_.events << "info: " + text; }
    void ShowError(const QString& text) override { log_.events << "error: " + text; }

private:
    Log& log_;
};

// Sends an event through the application object, as a click on the label arrives.
class ClickTarget : public QObject {
public:
    std::function<void()> onClick;
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        onClick();
        return true;
    }
};
}  // namespace

// Installers are shell scripts that append their word to the file $DROVIX_TEST_MARKER,
// so what ran, and whether anything ran, shows in that file.
QByteArray Installer(const QByteArray& word) {
    return "#!/bin/sh\necho " + word + " >> \"$DROVIX_TEST_MARKER\"\n#" + QByteArray(200000, '#') + "\n";
}

// Waits (with events flowing) until the file has content or the time is up.
QByteArray WaitForContent(const QString& path, int ms) {
    QElapsedTimer t;
    t.start();
    QByteArray content;
    while ((content = mt::ReadAll(path)).isEmpty() && t.elapsed() < ms) QTest::qWait(20);
    return content;
}

// Owner of another user: nobody, as a file other than the tester's would be.
uid_t OtherUser() {
    const passwd* pw = ::getpwnam("nobody");
    return pw ? pw->pw_uid : 65534;
}

class UpdateCheckTest : public QObject {
    Q_OBJECT
    QTemporaryDir keys_;
    // The built-in key of this test program is the test key in keys/.
    const mt::KeyPair publisher_{DROVIX_TEST_KEY_DIR "/test-publisher.pub", DROVIX_TEST_KEY_DIR "/test-publisher.key"};
    mt::KeyPair other_;

    std::unique_ptr<QTemporaryDir> programDir_;
    std::optional<ProgramDirScope> programDirScope_;
    std::unique_ptr<QTemporaryDir> runtimeDir_;  // the user's runtime directory
    QString marker_;
    std::unique_ptr<TestHttpServer> server_;
    Log log_;
    QStringList started_;
    about::UpdateServices services_;

    QString ProgramPath(const QString& name) const { return programDir_->filePath(name); }
    QString PrivatePath(const QString& name = {}) const {
        return runtimeDir_->filePath(QString::fromLatin1(about::kPrivateDirName) + (name.isEmpty() ? "" : "/" + name));
    }
    static QStringList Files(const QString& dir) {
        return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    QStringList ProgramDirFiles() const { return Files(programDir_->path()); }

    // An installer, signed by key with the comment, served at /DrovixInstal-1.3.exe.
    QByteArray ServeInstaller(const QByteArray& content, const mt::KeyPair& key,
                              const QByteArray& comment, bool legacy = false) {
        const QString file = keys_.filePath("served.exe");
        mt::WriteAll(file, content);
        const QByteArray sig = mt::Sign(key, file, comment, legacy);
        server_->Serve("/DrovixInstal-1.3.exe", content);
        server_->Serve("/DrovixInstal-1.3.exe.minisig", sig);
        return sig;
    }
    QByteArray InstallerDocument(const QByteArray& line1 = "1.3") const {
        return line1 + "\r\n" + server_->Url("/DrovixInstal-1.3.exe") + "\r\nnotes\r\n";
    }

    void Run() {
        FakeUi ui(log_);
        about::RunUpdateCheck(ui, services_);
    }

    // Once past the connection test the label goes to checking first, and only once.
    void VerifyCheckingFirstAndOnce() {
        QVERIFY(!log_.events.isEmpty());
        QCOMPARE(log_.events.first(), QStringLiteral("checking"));
        QCOMPARE(log_.events.count("checking"), 1);
    }

private slots:
    void initTestCase() {
        QVERIFY2(mt::Available(), "the minisign command is needed (scripts/install-deps.sh)");
        other_ = mt::Generate(keys_.path(), "other");
    }

    void init() {
        programDir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(programDir_->isValid());
        programDirScope_.emplace(QFile::encodeName(programDir_->path()).toStdString() + "/");
        runtimeDir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(runtimeDir_->isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir_->path()));
        marker_ = keys_.filePath("marker");
        QFile::remove(marker_);
        qputenv("DROVIX_TEST_MARKER", QFile::encodeName(marker_));
        server_ = std::make_unique<TestHttpServer>();
        server_->onRequest = [this](const TestHttpServer::Request& r) {
            log_.events << "GET " + QString::fromLatin1(r.requestLine.split(' ').value(1));
        };
        log_ = Log{};
        started_.clear();
        services_ = about::UpdateServices{};
        services_.isOnline = [] { return true; };
        // The real start, of the descriptor the check hands over.
        services_.startInstaller = [this](int fd) {
            log_.events << "start";
            started_ << (platform::StartProgramFromDescriptor(fd) ? "started" : "not started");
        };
        services_.host = "127.0.0.1";
        services_.port = server_->Port();
        // The program's limits, scaled down from a minute to seconds.
        services_.documentTimeouts = {std::chrono::seconds(5), std::chrono::seconds(5), 1, 60};
        services_.downloadTimeouts = {std::chrono::seconds(5), std::chrono::seconds(0), 1024, 2};
    }

    void cleanup() {
        server_.reset();
        programDirScope_.reset();
        programDir_.reset();
        runtimeDir_.reset();
    }

    void offlineOnlyTellsAndCanBeRepeated() {
        services_.isOnline = [] { return false; };
        Run();
        QCOMPARE(log_.events, QStringList{"info: " + kOffline});
        QVERIFY(server_->requests.isEmpty());
        services_.isOnline = [] { return true; };
        server_->Serve("/nv.htm", "1.2");
        Run();
        QCOMPARE(log_.events, (QStringList{"info: " + kOffline, "checking", "GET /nv.htm", "memo",
                                           "info: " + kNoNewVersion}));
    }

    // What the about window passes by default: the real connection test, so a test of
    // the window can switch it, or whole services a test has set.
    void defaultServices() {
        FakeUi ui(log_);
        {
            const OnlineCheckScope offline([] { return false; });
            about::RunUpdateCheck(ui, about::UpdateServices{});
        }
        QCOMPARE(log_.events, QStringList{"info: " + kOffline});

        log_ = Log{};
        server_->Serve("/nv.htm", "0.9");
        {
            const UpdateServicesScope services(services_);
            about::RunUpdateCheck(ui);
        }
        QCOMPARE(log_.events, (QStringList{"checking", "GET /nv.htm", "memo", "info: " + kNoNewVersion}));
        const auto real = about::DefaultUpdateServices();
        QCOMPARE(real.host, std::string("WWW.DROVIX.EXAMPLE"));
        QCOMPARE(real.port, 80);
        // The installer's bounds: ten minutes in all and 64 MiB at most.
        QCOMPARE(real.downloadTimeouts.total, std::chrono::milliseconds(std::chrono::minutes(10)));
        QVERIFY(real.downloadTimeouts.lowSpeedBytesPerSecond >= 1024);
        QCOMPARE(real.installerCap, std::size_t(64) << 20);
    }

    void versionDocuments_data() {
        QTest::addColumn<QByteArray>("document");  // null: the server has no /nv.htm
        QTest::addColumn<QStringList>("dialogs");
        const QStringList none{"info: " + kNoNewVersion};
        const QString failed = "error: " + kDownloadError;
        QTest::newRow("empty document") << QByteArray("") << none;
        QTest::newRow("same version") << QByteArray("1.2\r\nhttp://127.0.0.1:1/x.exe\r\n") << none;
        QTest::newRow("1.2.0 is the same") << QByteArray("1.2.0\r\nhttp://127.0.0.1:1/x.exe\r\n") << none;
        QTest::newRow("older") << QByteArray("0.9\r\nhttp://127.0.0.1:1/x.exe\r\n") << none;
        QTest::newRow("1.10 is newer") << QByteArray("1.10\r\nhttp://127.0.0.1:1/x.exe\r\n")
                                       << QStringList{"info: " + kAnnounce + "1.10", failed};
        QTest::newRow("no line 2") << QByteArray("1.3") << QStringList{"info: " + kAnnounce + "1.3", failed};
        QTest::newRow("empty line 2") << QByteArray("1.3\r\n\r\nhttp://127.0.0.1:1/x.exe")
                                      << QStringList{"info: " + kAnnounce + "1.3", failed};
        QTest::newRow("line 2 not http") << QByteArray("1.3\nfile:///etc/hostname\n")
                                         << QStringList{"info: " + kAnnounce + "1.3", failed};
        // What is not a dotted number is not newer, whatever its bytes.
        QTest::newRow("blank inside") << QByteArray("1 .3\r\nhttp://127.0.0.1:1/x.exe") << none;
        // Blanks and tabs around the version are no part of it.
        QTest::newRow("trailing blank") << QByteArray("1.3 \r\nhttp://127.0.0.1:1/x.exe")
                                        << QStringList{"info: " + kAnnounce + "1.3", failed};
        QTest::newRow("padded 1.2 is the same") << QByteArray("\t1.2 \r\nhttp://127.0.0.1:1/x.exe") << none;
        QTest::newRow("line 1 Latin-1") << QByteArray("1.3\xe9\r") << none;
        QTest::newRow("not-found page") << QByteArray() << none;
    }
    void versionDocuments() {
        QFETCH(QByteArray, document);
        QFETCH(QStringList, dialogs);
        if (!document.isNull()) server_->Serve("/nv.htm", document);
        Run();
        VerifyCheckingFirstAndOnce();
        QCOMPARE(log_.events.mid(1, 2), (QStringList{"GET /nv.htm", "memo"}));
        QCOMPARE(log_.events.mid(3), dialogs);
        const QByteArray served = document.isNull() ? QByteArray("<html><body>Not Found</body></html>\r\n") : document;
        QCOMPARE(log_.memo, QString::fromLatin1(served));
        QVERIFY(started_.isEmpty());
        QCOMPARE(ProgramDirFiles(), QStringList{});
    }

    // The verified installer starts, and a copy is left beside the program (replacing an
    // old one); nothing else stays anywhere.
    void installerAnnouncedVerifiedCopiedAndStarted_data() {
        QTest::addColumn<bool>("hadOld");
        QTest::addColumn<QByteArray>("line1");
        QTest::newRow("new") << false << QByteArray("1.3");
        QTest::newRow("replaces the old one") << true << QByteArray("1.3");
        QTest::newRow("version line with blanks and tabs") << false << QByteArray(" \t1.3\t ");
    }
    void installerAnnouncedVerifiedCopiedAndStarted() {
        QFETCH(bool, hadOld);
        QFETCH(QByteArray, line1);
        if (hadOld) mt::WriteAll(ProgramPath("DrovixInstal.exe"), "old installer");
        const QByteArray installer = Installer("good");
        ServeInstaller(installer, publisher_, "version:1.3");
        server_->Serve("/nv.htm", InstallerDocument(line1));
        Run();
        VerifyCheckingFirstAndOnce();
        QCOMPARE(log_.events.mid(1),
                 (QStringList{"GET /nv.htm", "memo", "info: " + kAnnounce + "1.3", "GET /DrovixInstal-1.3.exe.minisig",
                              "GET /DrovixInstal-1.3.exe", "info: " + kSuccess, "start"}));
        QCOMPARE(started_, QStringList{"started"});
        QCOMPARE(WaitForContent(marker_, 5000), QByteArray("good\n"));
        QCOMPARE(mt::ReadAll(ProgramPath("DrovixInstal.exe")), installer);
        // The copy is the user's alone to change, whatever the umask: 0644.
        struct stat copy {};
        QCOMPARE(::stat(QFile::encodeName(ProgramPath("DrovixInstal.exe")).constData(), &copy), 0);
        QCOMPARE(copy.st_mode & 07777, mode_t(0644));
        QCOMPARE(ProgramDirFiles(), QStringList{"DrovixInstal.exe"});
        QCOMPARE(Files(PrivatePath()), QStringList{});
        QCOMPARE(QFileInfo(PrivatePath()).permissions() & 0x0077, QFileDevice::Permissions());
        QVERIFY(server_->requests[1].headers.contains("Host: 127.0.0.1:" + QByteArray::number(server_->Port())));
    }

    void badDownloadsStartNothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("hadOld");
        for (const char* kind : {"legacy signature", "another key", "another key, its key beside the program",
                                 "tampered installer", "tampered trusted comment", "old version's signature",
                                 "damaged signature", "garbage signature", "no signature", "installer not found",
                                 "installer never answers", "installer drips", "installer over the size limit"}) {
            QTest::newRow(kind) << QString::fromLatin1(kind) << true;
        }
        QTest::newRow("tampered installer, no old one") << QStringLiteral("tampered installer") << false;
        QTest::newRow("no signature, no old one") << QStringLiteral("no signature") << false;
    }
    void badDownloadsStartNothing() {
        QFETCH(QString, kind);
        QFETCH(bool, hadOld);
        if (hadOld) mt::WriteAll(ProgramPath("DrovixInstal.exe"), "old installer");
        const QByteArray installer = Installer("good");
        const QByteArray sig = ServeInstaller(installer, publisher_, "version:1.3");
        QStringList files;
        if (hadOld) files << "DrovixInstal.exe";

        if (kind == "legacy signature") {
            ServeInstaller(installer, publisher_, "version:1.3", true);
        } else if (kind == "another key") {
            ServeInstaller(installer, other_, "version:1.3");
        } else if (kind == "another key, its key beside the program") {
            // Anyone who can write the program folder can put a key there: it is never read.
            ServeInstaller(installer, other_, "version:1.3");
            QVERIFY(QFile::copy(other_.publicKey, ProgramPath("publisher.pub")));
            files << "publisher.pub";
        } else if (kind == "tampered installer") {
            server_->Serve("/DrovixInstal-1.3.exe", Installer("evil"));
        } else if (kind == "tampered trusted comment") {
            const QByteArray old = ServeInstaller(installer, publisher_, "version:1.2");
            server_->Serve("/DrovixInstal-1.3.exe.minisig",
                           QByteArray(old).replace("trusted comment: version:1.2", "trusted comment: version:1.3"));
        } else if (kind == "old version's signature") {
            ServeInstaller(installer, publisher_, "version:1.2");
        } else if (kind == "damaged signature") {
            QList<QByteArray> lines = sig.split('\n');
            lines[1][10] = lines[1][10] == 'A' ? 'B' : 'A';
            server_->Serve("/DrovixInstal-1.3.exe.minisig", lines.join('\n'));
        } else if (kind == "garbage signature") {
            QByteArray garbage;
            for (unsigned seed = 7; garbage.size() < 16 * 1024; seed = seed * 1103515245u + 12345u)
                garbage += static_cast<char>(seed >> 16);
            server_->Serve("/DrovixInstal-1.3.exe.minisig", garbage);
        } else if (kind == "no signature") {
            server_->Serve("/DrovixInstal-1.3.exe.minisig", "<html>Not Found</html>", "404 Not Found");
        } else if (kind == "installer not found") {
            server_->Serve("/DrovixInstal-1.3.exe", "<html>Not Found</html>", "404 Not Found");
        } else if (kind == "installer never answers") {
            TestHttpServer::Route silent;
            silent.behaviour = TestHttpServer::Behaviour::NeverAnswer;
            server_->SetRoute("/DrovixInstal-1.3.exe", silent);
        } else if (kind == "installer drips") {
            // 2 bytes a second: under 1 KiB/s for longer than the test's two seconds.
            TestHttpServer::Route drip;
            drip.behaviour = TestHttpServer::Behaviour::Drip;
            drip.dripMs = 1000;
            drip.dripBytes = 2;
            server_->SetRoute("/DrovixInstal-1.3.exe", drip);
        } else if (kind == "installer over the size limit") {
            services_.installerCap = std::size_t(installer.size() - 1);
        } else {
            QFAIL("unknown case");
        }
        server_->Serve("/nv.htm", InstallerDocument());
        Run();
        VerifyCheckingFirstAndOnce();
        QCOMPARE(log_.events.mid(1, 3), (QStringList{"GET /nv.htm", "memo", "info: " + kAnnounce + "1.3"}));
        QCOMPARE(log_.events.last(), "error: " + kDownloadError);
        QVERIFY(!log_.events.contains("info: " + kSuccess));
        QVERIFY(started_.isEmpty());
        // Only a signature that is the publisher's for 1.3 lets the installer be asked for.
        const bool signatureGood = kind.startsWith("installer") || kind == "tampered installer";
        QCOMPARE(log_.events.mid(4), QStringList{"GET /DrovixInstal-1.3.exe.minisig"} +
                                         (signatureGood ? QStringList{"GET /DrovixInstal-1.3.exe"} : QStringList{}) +
                                         QStringList{"error: " + kDownloadError});
        QCOMPARE(ProgramDirFiles(), files);
        QCOMPARE(Files(PrivatePath()), QStringList{});
        if (hadOld) QCOMPARE(mt::ReadAll(ProgramPath("DrovixInstal.exe")), QByteArray("old installer"));
        QCOMPARE(mt::ReadAll(marker_), QByteArray());  // nothing was started that could write it
    }

    // A server that trickles the installer at 1,100 bytes a second, above the rate a
    // download must keep: the download's time limit (here 3 s for the program's ten
    // minutes) ends it, not sooner, with the check's own error; the signature was fetched
    // first, and nothing of the download stays anywhere.
    void tricklingInstallerEndsAtTheTimeLimit() {
        mt::WriteAll(ProgramPath("DrovixInstal.exe"), "old installer");
        ServeInstaller(Installer("good"), publisher_, "version:1.3");
        TestHttpServer::Route trickle;
        trickle.behaviour = TestHttpServer::Behaviour::Drip;
        trickle.body = QByteArray(1 << 20, 't');  // 16 minutes' worth
        trickle.dripBytes = 110;
        trickle.dripMs = 100;
        server_->SetRoute("/DrovixInstal-1.3.exe", trickle);
        server_->Serve("/nv.htm", InstallerDocument());
        services_.downloadTimeouts = {std::chrono::seconds(5), std::chrono::seconds(3), 1024, 60};
        QElapsedTimer sinceRequest;
        server_->onRequest = [&](const TestHttpServer::Request& r) {
            log_.events << "GET " + QString::fromLatin1(r.requestLine.split(' ').value(1));
            if (r.requestLine.startsWith("GET /DrovixInstal-1.3.exe ")) sinceRequest.start();
        };
        Run();
        const qint64 ms = sinceRequest.isValid() ? sinceRequest.elapsed() : -1;
        QCOMPARE(log_.events.mid(1), (QStringList{"GET /nv.htm", "memo", "info: " + kAnnounce + "1.3",
                                                  "GET /DrovixInstal-1.3.exe.minisig", "GET /DrovixInstal-1.3.exe",
                                                  "error: " + kDownloadError}));
        QVERIFY2(ms >= 2900 && ms < 30000, qPrintable(QString::number(ms)));
        QVERIFY(started_.isEmpty());
        QCOMPARE(Files(PrivatePath()), QStringList{});
        QCOMPARE(ProgramDirFiles(), QStringList{"DrovixInstal.exe"});
        QCOMPARE(mt::ReadAll(ProgramPath("DrovixInstal.exe")), QByteArray("old installer"));
    }

    // The user's proxy, from http_proxy: the whole check goes through it.
    void checkGoesThroughTheUsersProxy() {
        const QByteArray installer = Installer("good");
        ServeInstaller(installer, publisher_, "version:1.3");
        server_->Serve("/nv.htm", InstallerDocument());
        TestHttpProxy proxy;
        qputenv("http_proxy", proxy.Url());
        Run();
        qunsetenv("http_proxy");
        QCOMPARE(log_.events.mid(1),
                 (QStringList{"GET /nv.htm", "memo", "info: " + kAnnounce + "1.3", "GET /DrovixInstal-1.3.exe.minisig",
                              "GET /DrovixInstal-1.3.exe", "info: " + kSuccess, "start"}));
        QCOMPARE(proxy.requestLines.size(), 3);
        for (const QByteArray& line : proxy.requestLines)
            QVERIFY2(line.startsWith("GET " + server_->Url("/")), line.constData());
        QCOMPARE(WaitForContent(marker_, 5000), QByteArray("good\n"));
    }

    // A full disk (a small tmpfs of the test's own) under either write of the check: the
    // download into the user's own directory, or the copy beside the program. The old
    // installer keeps every byte and no scrap stays, not even a nameless one: the disk's
    // free space comes back whole. The copy is only a courtesy, so when it finds no room
    // the verified download still starts.
    void fullDisk_data() {
        QTest::addColumn<QString>("full");       // the folder on the small disk
        QTest::addColumn<QStringList>("after");  // what follows the installer's request
        QTest::addColumn<bool>("starts");
        QTest::newRow("download folder full") << "download" << QStringList{"error: " + kDownloadError} << false;
        QTest::newRow("program folder full") << "program" << QStringList{"info: " + kSuccess, "start"} << true;
    }
    void fullDisk() {
        QFETCH(QString, full);
        QFETCH(QStringList, after);
        QFETCH(bool, starts);
        REQUIRE_ROOT("a full disk");
        const QString disk = full == "download" ? PrivatePath() : programDir_->path();
        if (full == "download") QCOMPARE(::mkdir(QFile::encodeName(disk).constData(), 0700), 0);
        Tmpfs fs(QFile::encodeName(disk), full == "download" ? "size=16k,mode=0700" : "size=64k,mode=0755");
        if (!fs.Mounted()) QFAIL(qPrintable(QString("cannot mount a tmpfs as root: ") + fs.Error()));
        const QByteArray old = "old installer\n" + QByteArray(24 * 1024, 'o');
        mt::WriteAll(ProgramPath("DrovixInstal.exe"), old);
        QCOMPARE(mt::ReadAll(ProgramPath("DrovixInstal.exe")), old);
        const auto room = [&] {
            struct statvfs v {};
            return ::statvfs(QFile::encodeName(disk).constData(), &v) == 0 ? qint64(v.f_bavail) * qint64(v.f_frsize)
                                                                              : qint64(-1);
        };
        const qint64 before = room();
        // Room for part of the installer: the write starts, then fails.
        const QByteArray installer = Installer("good");
        QVERIFY2(before > 0 && before < installer.size(), qPrintable(QString::number(before)));
        ServeInstaller(installer, publisher_, "version:1.3");
        server_->Serve("/nv.htm", InstallerDocument());
        Run();
        VerifyCheckingFirstAndOnce();
        QCOMPARE(log_.events.mid(1), QStringList({"GET /nv.htm", "memo", "info: " + kAnnounce + "1.3",
                                                  "GET /DrovixInstal-1.3.exe.minisig", "GET /DrovixInstal-1.3.exe"}) +
                                         after);
        QCOMPARE(started_, starts ? QStringList{"started"} : QStringList{});
        // Without a start nothing could write the marker, so there is nothing to wait for.
        QCOMPARE(starts ? WaitForContent(marker_, 5000) : mt::ReadAll(marker_), starts ? QByteArray("good\n") : QByteArray());
        QCOMPARE(mt::ReadAll(ProgramPath("DrovixInstal.exe")), old);
        QCOMPARE(ProgramDirFiles(), QStringList{"DrovixInstal.exe"});
        QCOMPARE(Files(PrivatePath()), QStringList{});
        QCOMPARE(room(), before);
    }

    // Another file put at every path the check uses, at every step: only the verified
    // bytes ever run. (The program folder is the one others can write; the private
    // directory and its parent are swapped too, as the same user could.)
    void swapsBetweenStepsStartOnlyTheVerifiedFile_data() {
        QTest::addColumn<QString>("at");
        for (const char* at : {about::step::kSignature, about::step::kDownload, about::step::kSeal,
                               about::step::kVerify, about::step::kCopy, about::step::kStart})
            QTest::newRow(at) << QString::fromLatin1(at);
    }
    void swapsBetweenStepsStartOnlyTheVerifiedFile() {
        QFETCH(QString, at);
        const QByteArray evil = Installer("evil");
        const QString evilFile = keys_.filePath("evil.exe");
        mt::WriteAll(evilFile, evil);
        const QByteArray evilSig = mt::Sign(other_, evilFile, "version:1.3");
        ServeInstaller(Installer("good"), publisher_, "version:1.3");
        server_->Serve("/nv.htm", InstallerDocument());
        QStringList steps;
        services_.betweenSteps = [&](std::string_view step) {
            steps << QString::fromLatin1(step.data(), qsizetype(step.size()));
            if (steps.last() != at) return;
            // Before the signature the private directory may not be there yet: it is made,
            // as the same user could, and then swapped like the rest.
            QVERIFY(QDir().mkpath(PrivatePath()));
            // Every name in both folders, and the names the check could think of.
            QStringList program = ProgramDirFiles(), own = Files(PrivatePath());
            program << "DrovixInstal.exe" << "DrovixInstal.exe.minisig" << "publisher.pub";
            own << "DrovixInstal.exe" << "DrovixInstal.exe.minisig";
            for (const QString& name : program) {
                QFile::remove(ProgramPath(name));
                mt::WriteAll(ProgramPath(name), name == "publisher.pub" ? mt::ReadAll(other_.publicKey) : evil);
                QFile::setPermissions(ProgramPath(name), QFileDevice::ExeOwner | QFileDevice::ReadOwner);
            }
            for (const QString& name : own) {
                QFile::remove(PrivatePath(name));
                mt::WriteAll(PrivatePath(name), name.endsWith(".minisig") ? evilSig : evil);
            }
            // The private directory itself, renamed away and replaced by one full of evil.
            QVERIFY(QDir().rename(PrivatePath(), PrivatePath() + ".away"));
            QVERIFY(QDir().mkdir(PrivatePath()));
            mt::WriteAll(PrivatePath("DrovixInstal.exe"), evil);
        };
        Run();
        QCOMPARE(steps, (QStringList{"signature", "download", "seal", "verify", "copy", "start"}));
        QCOMPARE(log_.events.last(), QStringLiteral("start"));
        QCOMPARE(started_, QStringList{"started"});
        QCOMPARE(WaitForContent(marker_, 5000), QByteArray("good\n"));
        // A second start would go through startInstaller as its posted work ran.
        RunPostedEvents();
        QCOMPARE(started_, QStringList{"started"});
        QCOMPARE(mt::ReadAll(marker_), QByteArray("good\n"));
    }

    // The private directory: only a real directory of the user's own that others cannot
    // enter; else the user's cache directory.
    void privateDownloadDirectory_data() {
        QTest::addColumn<QString>("prepared");
        QTest::addColumn<bool>("runtimeUsed");
        QTest::newRow("made new") << "none" << true;
        QTest::newRow("ours, open to others: closed") << "ours 0777" << true;
        QTest::newRow("another user's") << "other user" << false;
        QTest::newRow("a symbolic link") << "link" << false;
        QTest::newRow("a file") << "file" << false;
        QTest::newRow("no runtime directory") << "unset" << false;
    }
    void privateDownloadDirectory() {
        QFETCH(QString, prepared);
        QFETCH(bool, runtimeUsed);
        QTemporaryDir cache, elsewhere;
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
        const QByteArray own = QFile::encodeName(PrivatePath());
        if (prepared == "ours 0777") {
            QCOMPARE(::mkdir(own.constData(), 0777), 0);
            QCOMPARE(::chmod(own.constData(), 0777), 0);
        } else if (prepared == "other user") {
            QCOMPARE(::mkdir(own.constData(), 0777), 0);
            QCOMPARE(::chown(own.constData(), OtherUser(), OtherUser()), 0);
        } else if (prepared == "link") {
            QCOMPARE(::symlink(QFile::encodeName(elsewhere.path()).constData(), own.constData()), 0);
        } else if (prepared == "file") {
            mt::WriteAll(PrivatePath(), "x");
        } else if (prepared == "unset") {
            qunsetenv("XDG_RUNTIME_DIR");
        }
        const int fd = about::OpenPrivateDownloadDir();
        qunsetenv("XDG_CACHE_HOME");
        QVERIFY(fd >= 0);
        const QString opened = QFile::symLinkTarget("/proc/self/fd/" + QString::number(fd));
        struct stat st {};
        QCOMPARE(::fstat(fd, &st), 0);
        ::close(fd);
        QCOMPARE(opened, runtimeUsed ? PrivatePath() : cache.filePath(about::kPrivateDirName));
        QCOMPARE(st.st_uid, ::geteuid());
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
        QCOMPARE(Files(elsewhere.path()), QStringList{});
    }

    // No program folder known (an empty ProgramDir()): no copy is left and nothing is
    // removed anywhere, the working directory least of all.
    void emptyProgramFolderIsNoFolder() {
        QTemporaryDir cwd;
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(cwd.path()));
        mt::WriteAll(cwd.filePath("DrovixInstal.exe.Ab12Cd"), "x");
        const QString source = keys_.filePath("copied.exe");
        mt::WriteAll(source, "installer");
        const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
        const bool copied = about::LeaveCopyBesideProgram(fd, "");
        about::RemoveStaleCopies("");
        ::close(fd);
        QDir::setCurrent(before);
        QVERIFY(!copied);
        QCOMPARE(Files(cwd.path()), QStringList{"DrovixInstal.exe.Ab12Cd"});
    }

    // A copy interrupted by a crash leaves a temporary file; the next check removes this
    // user's, and leaves other users' and other names alone.
    void staleTemporaryFilesRemoved() {
        const QStringList ours{"DrovixInstal.exe.Ab12Cd", "DrovixInstal.exe.zzzzzz"};
        const QStringList kept{"DrovixInstal.exe", "DrovixInstal.exe.bak", "DrovixInstal.exe.minisig",
                               "other.exe.Ab12Cd", "settings.ini"};
        for (const QString& n : ours + kept) mt::WriteAll(ProgramPath(n), "x");
        mt::WriteAll(ProgramPath("DrovixInstal.exe.Theirs"), "x");
        QCOMPARE(::chown(QFile::encodeName(ProgramPath("DrovixInstal.exe.Theirs")).constData(), OtherUser(),
                         OtherUser()),
                 0);
        services_.isOnline = [] { return false; };
        Run();
        QStringList expected = kept;
        expected << "DrovixInstal.exe.Theirs";
        expected.sort();
        QCOMPARE(ProgramDirFiles(), expected);
    }

    // Ending the program during a slow check, through the real window set in a process of
    // its own: the transfer is abandoned, no dialog follows, nothing starts, and the
    // process is gone within a second.
    void closingTheProgramEndsTheCheck_data() {
        QTest::addColumn<QString>("during");
        QTest::newRow("version document") << "document";
        QTest::newRow("installer download") << "download";
        QTest::newRow("announcement dialog") << "announcement";
    }
    void closingTheProgramEndsTheCheck() {
        QFETCH(QString, during);
        TestHttpServer::Route drip;
        drip.behaviour = TestHttpServer::Behaviour::Drip;
        drip.dripMs = 500;
        drip.dripBytes = 1;
        if (during == "document") {
            server_->SetRoute("/nv.htm", drip);
        } else {
            server_->Serve("/nv.htm", InstallerDocument());
            ServeInstaller(Installer("good"), publisher_, "version:1.3");
            if (during == "download") server_->SetRoute("/DrovixInstal-1.3.exe", drip);
        }
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(DROVIX_WINDOW_CHILD,
                    {QString::number(server_->Port()), during == "announcement" ? "0" : "1"});
        QVERIFY(child.waitForStarted(10000));
        const QByteArray awaited = during == "document"       ? "GET /nv.htm"
                                   : during == "download"     ? "GET /DrovixInstal-1.3.exe\n"
                                                              : "dialog: Je k dispozici";
        QByteArray out;
        QElapsedTimer wait;
        wait.start();
        auto seen = [&] {
            out += child.readAllStandardOutput();
            for (const auto& r : server_->requests) out += "GET " + r.requestLine.split(' ').value(1) + "\n";
            server_->requests.clear();
            return out.contains(awaited);
        };
        while (!seen() && wait.elapsed() < 20000 && child.state() == QProcess::Running) QTest::qWait(10);
        QVERIFY2(out.contains(awaited), out.constData());
        // Well into the transfer: a piece of the body has gone out (the dialog is up already).
        if (during != "announcement") QTRY_VERIFY_WITH_TIMEOUT(server_->drips > 0, 5000);
        QElapsedTimer closing;
        closing.start();
        child.write("close\n");
        QVERIFY(child.waitForFinished(5000));
        const qint64 ms = closing.elapsed();
        out += child.readAllStandardOutput();
        qInfo("exited %lld ms after the close", ms);
        QVERIFY2(ms < 1000, qPrintable(QStringLiteral("exited after %1 ms").arg(ms)));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QByteArray after = out.mid(out.indexOf("closing"));
        QVERIFY2(out.contains("closing") && after.contains("exited"), out.constData());
        QVERIFY2(!after.contains("dialog:"), out.constData());
        QVERIFY2(!out.contains("start"), out.constData());
        // The signature comes before the installer; nothing is fetched after the close.
        QVERIFY2(out.contains("GET /DrovixInstal-1.3.exe.minisig") == (during == "download"), out.constData());
        QVERIFY2(!after.contains("GET "), out.constData());
        if (during == "announcement") {
            // The child has ended: what it sent is here already, read once the server's
            // sockets have had their events.
            RunPostedEvents();
            seen();
            QVERIFY2(!out.contains("GET /DrovixInstal-1.3.exe"), out.constData());
        }
        QCOMPARE(mt::ReadAll(marker_), QByteArray());  // the child ended having started nothing
    }

    void fetchFailureGoesToErrorBox_data() {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QString>("failure");
        QTest::newRow("unresolvable") << QByteArray("drovix-update.invalid") << QStringLiteral("Host Lookup Failed");
        QTest::newRow("refused") << QByteArray() << QStringLiteral("Connection Failed");
    }
    void fetchFailureGoesToErrorBox() {
        QFETCH(QByteArray, host);
        QFETCH(QString, failure);
        if (host.isEmpty()) {
            server_.reset();  // nothing listens on the port any more
        } else {
            services_.host = host.toStdString();
            services_.port = 80;
        }
        QStringList boxes;
        {
            const ErrorBoxHookScope hook([&](const QString& text) { boxes << text; });
            ClickTarget target;
            target.onClick = [this] { Run(); };
            QEvent click(QEvent::User);
            QApplication::sendEvent(&target, &click);
        }
        QCOMPARE(boxes, QStringList{failure + "."});  // the error box's own full stop
        QCOMPARE(log_.events, QStringList{"checking"});
        QCOMPARE(log_.memo, QStringLiteral("\n"));
        QCOMPARE(ProgramDirFiles(), QStringList{});
    }

    void noSecondCheckWhileOneRuns() {
        ServeInstaller(Installer("good"), publisher_, "version:1.3");
        TestHttpServer::Route slow;
        slow.behaviour = TestHttpServer::Behaviour::NeverAnswer;
        server_->SetRoute("/DrovixInstal-1.3.exe", slow);
        server_->Serve("/nv.htm", InstallerDocument());
        Log second;
        bool fired = false;
        server_->onRequest = [&, this](const TestHttpServer::Request& r) {
            log_.events << "GET " + QString::fromLatin1(r.requestLine.split(' ').value(1));
            if (!r.requestLine.contains(".exe ")) return;
            // Arrives while the installer download waits, as a click would.
            QTimer::singleShot(0, [&] {
                fired = true;
                FakeUi ui(second);
                about::RunUpdateCheck(ui, services_);
            });
        };
        Run();
        QVERIFY(fired);
        QVERIFY(second.events.isEmpty());
        QCOMPARE(server_->requests.size(), 3);
        QCOMPARE(log_.events.last(), "error: " + kDownloadError);
    }

    void messageDialogs_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("icon");
        QTest::newRow("information") << int(about::MessageKind::Information) << QStringLiteral("Information")
                                     << int(QMessageBox::Information);
        QTest::newRow("error") << int(about::MessageKind::Error) << QStringLiteral("Error")
                               << int(QMessageBox::Critical);
    }
    void messageDialogs() {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(int, icon);
        // Text from the server must show as it is, never as markup.
        const QString text = kAnnounce + "<html><body>Not Found</body></html>";
        QMessageBox* seen = nullptr;
        QString seenTitle, seenText;
        int seenIcon = -1, buttons = -1;
        Qt::TextFormat format = Qt::AutoText;
        QTimer::singleShot(0, [&] {
            seen = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!seen) return;
            seenTitle = seen->windowTitle();
            seenText = seen->text();
            seenIcon = seen->icon();
            format = seen->textFormat();
            buttons = seen->buttons().size();
            seen->button(QMessageBox::Ok)->click();
        });
        about::ShowMessageDialog(static_cast<about::MessageKind>(kind), text);
        QVERIFY(seen);
        QCOMPARE(seenTitle, title);
        QCOMPARE(seenText, text);
        QCOMPARE(seenIcon, icon);
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(buttons, 1);
    }
};

DROVIX_TEST_MAIN(UpdateCheckTest)
#include "UpdateCheckTest.moc"
