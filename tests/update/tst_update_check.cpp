#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "MinisignTool.h"
#include "TestHttpServer.h"
#include "about/MessageDialog.h"
#include "about/UpdateCheck.h"
#include "app/ErrorBox.h"
#include "platform/Failure.h"
#include "platform/ProgramDir.h"
#include "support/TestMain.h"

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

class UpdateCheckTest : public QObject {
    Q_OBJECT
    QTemporaryDir keys_;
    mt::KeyPair publisher_, other_;

    std::unique_ptr<QTemporaryDir> programDir_;
    std::unique_ptr<TestHttpServer> server_;
    Log log_;
    QStringList started_;
    about::UpdateServices services_;

    QString ProgramPath(const QString& name) const { return programDir_->filePath(name); }
    QStringList ProgramDirFiles() const {
        return QDir(programDir_->path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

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
    QByteArray InstallerDocument() const {
        return "1.3\r\n" + server_->Url("/DrovixInstal-1.3.exe") + "\r\nnotes\r\n";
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
        publisher_ = mt::Generate(keys_.path(), "publisher");
        other_ = mt::Generate(keys_.path(), "other");
    }

    void init() {
        programDir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(programDir_->isValid());
        platform::SetProgramDirForTesting(QFile::encodeName(programDir_->path()).toStdString() + "/");
        QVERIFY(QFile::copy(publisher_.publicKey, ProgramPath("publisher.pub")));
        server_ = std::make_unique<TestHttpServer>();
        server_->onRequest = [this](const TestHttpServer::Request& r) {
            log_.events << "GET " + QString::fromLatin1(r.requestLine.split(' ').value(1));
        };
        log_ = Log{};
        started_.clear();
        services_ = about::UpdateServices{};
        services_.isOnline = [] { return true; };
        services_.startProgram = [this](const std::string& path) {
            started_ << QString::fromStdString(path);
            log_.events << "start";
        };
        services_.host = "127.0.0.1";
        services_.port = server_->Port();
        services_.timeouts = {5, 2};
    }

    void cleanup() {
        server_.reset();
        programDir_.reset();
        platform::SetProgramDirForTesting({});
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
        platform::SetOnlineCheckForTesting([] { return false; });
        about::RunUpdateCheck(ui, about::UpdateServices{});
        platform::SetOnlineCheckForTesting({});
        QCOMPARE(log_.events, QStringList{"info: " + kOffline});

        log_ = Log{};
        server_->Serve("/nv.htm", "0.9");
        about::SetDefaultUpdateServicesForTesting(services_);
        about::RunUpdateCheck(ui);
        about::SetDefaultUpdateServicesForTesting(std::nullopt);
        QCOMPARE(log_.events, (QStringList{"checking", "GET /nv.htm", "memo", "info: " + kNoNewVersion}));
        const auto real = about::DefaultUpdateServices();
        QCOMPARE(real.host, std::string("WWW.DROVIX.EXAMPLE"));
        QCOMPARE(real.port, 80);
    }

    void versionDocuments_data() {
        QTest::addColumn<QByteArray>("document");  // empty: the server has no /nv.htm
        QTest::addColumn<QStringList>("dialogs");
        QTest::newRow("empty document") << QByteArray("") << QStringList{"info: " + kNoNewVersion};
        QTest::newRow("same version") << QByteArray("1.2\r\nhttp://127.0.0.1:1/x.exe\r\n")
                                      << QStringList{"info: " + kNoNewVersion};
        QTest::newRow("1.10 is older") << QByteArray("1.10\r\nhttp://127.0.0.1:1/x.exe\r\n")
                                       << QStringList{"info: " + kNoNewVersion};
        QTest::newRow("no line 2") << QByteArray("1.3")
                                   << QStringList{"info: " + kAnnounce + "1.3", "error: " + kDownloadError};
        QTest::newRow("empty line 2") << QByteArray("1.3\r\n\r\nhttp://127.0.0.1:1/x.exe")
                                      << QStringList{"info: " + kAnnounce + "1.3", "error: " + kDownloadError};
        QTest::newRow("line 2 not http") << QByteArray("1.3\nfile:///etc/hostname\n")
                                         << QStringList{"info: " + kAnnounce + "1.3", "error: " + kDownloadError};
        QTest::newRow("line 1 Latin-1") << QByteArray("1.3\xe9\r")
                                        << QStringList{"info: " + kAnnounce + "1.3\u00e9",
                                                       "error: " + kDownloadError};
        // The server's not-found page: its first line is announced, its (missing) line 2 fails.
        QTest::newRow("not-found page") << QByteArray()
                                        << QStringList{"info: " + kAnnounce + "<html><body>Not Found</body></html>",
                                                       "error: " + kDownloadError};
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
        QCOMPARE(ProgramDirFiles(), QStringList{"publisher.pub"});
    }

    void installerAnnouncedVerifiedSavedAndStarted_data() {
        QTest::addColumn<bool>("hadOld");
        QTest::newRow("new") << false;
        QTest::newRow("replaces the old one") << true;
    }
    void installerAnnouncedVerifiedSavedAndStarted() {
        QFETCH(bool, hadOld);
        if (hadOld) mt::WriteAll(ProgramPath("DrovixInstal.exe"), "old installer");
        const QByteArray installer = "#!/bin/sh\necho 1.3\n" + QByteArray(200000, '#');
        ServeInstaller(installer, publisher_, "version:1.3");
        server_->Serve("/nv.htm", InstallerDocument());
        Run();
        VerifyCheckingFirstAndOnce();
        QCOMPARE(log_.events.mid(1),
                 (QStringList{"GET /nv.htm", "memo", "info: " + kAnnounce + "1.3", "GET /DrovixInstal-1.3.exe",
                              "GET /DrovixInstal-1.3.exe.minisig", "info: " + kSuccess, "start"}));
        QCOMPARE(started_, QStringList{ProgramPath("DrovixInstal.exe")});
        QCOMPARE(mt::ReadAll(ProgramPath("DrovixInstal.exe")), installer);
        QVERIFY(QFileInfo(ProgramPath("DrovixInstal.exe")).isExecutable());
        QCOMPARE(ProgramDirFiles(), (QStringList{"DrovixInstal.exe", "publisher.pub"}));
        QVERIFY(server_->requests[1].headers.contains("Host: 127.0.0.1:" + QByteArray::number(server_->Port())));
    }

    void badDownloadsChangeNothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("hadOld");
        for (const char* kind : {"legacy signature", "another key", "tampered installer",
                                 "tampered trusted comment", "old version's signature",
                                 "damaged signature", "no signature", "missing key file",
                                 "malformed key file", "installer not found", "installer never ends"}) {
            QTest::newRow(kind) << QString::fromLatin1(kind) << true;
        }
        QTest::newRow("tampered installer, no old one") << QStringLiteral("tampered installer") << false;
        QTest::newRow("no signature, no old one") << QStringLiteral("no signature") << false;
    }
    void badDownloadsChangeNothing() {
        QFETCH(QString, kind);
        QFETCH(bool, hadOld);
        if (hadOld) mt::WriteAll(ProgramPath("DrovixInstal.exe"), "old installer");
        const QByteArray installer = "#!/bin/sh\necho 1.3\n";
        const QByteArray sig = ServeInstaller(installer, publisher_, "version:1.3");
        QStringList files{"publisher.pub"};
        if (hadOld) files.prepend("DrovixInstal.exe");

        if (kind == "legacy signature") {
            ServeInstaller(installer, publisher_, "version:1.3", true);
        } else if (kind == "another key") {
            ServeInstaller(installer, other_, "version:1.3");
        } else if (kind == "tampered installer") {
            server_->Serve("/DrovixInstal-1.3.exe", "#!/bin/sh\necho evil\n");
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
        } else if (kind == "no signature") {
            server_->Serve("/DrovixInstal-1.3.exe.minisig", "<html>Not Found</html>", "404 Not Found");
        } else if (kind == "missing key file") {
            QVERIFY(QFile::remove(ProgramPath("publisher.pub")));
            files.removeAll("publisher.pub");
        } else if (kind == "malformed key file") {
            mt::WriteAll(ProgramPath("publisher.pub"), "untrusted comment: key\nRWQ=\n");
        } else if (kind == "installer not found") {
            server_->Serve("/DrovixInstal-1.3.exe", "<html>Not Found</html>", "404 Not Found");
        } else if (kind == "installer never ends") {
            TestHttpServer::Route endless;
            endless.behaviour = TestHttpServer::Behaviour::NeverAnswer;
            server_->SetRoute("/DrovixInstal-1.3.exe", endless);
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
        QCOMPARE(ProgramDirFiles(), files);
        if (hadOld) QCOMPARE(mt::ReadAll(ProgramPath("DrovixInstal.exe")), QByteArray("old installer"));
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
        SetErrorBoxHookForTesting([&](const QString& text) { boxes << text; });
        ClickTarget target;
        target.onClick = [this] { Run(); };
        QEvent click(QEvent::User);
        QApplication::sendEvent(&target, &click);
        SetErrorBoxHookForTesting({});
        QCOMPARE(boxes, QStringList{failure + "."});  // the error box's own full stop
        QCOMPARE(log_.events, QStringList{"checking"});
        QCOMPARE(log_.memo, QStringLiteral("\n"));
        QCOMPARE(ProgramDirFiles(), QStringList{"publisher.pub"});
    }

    void noSecondCheckWhileOneRuns() {
        TestHttpServer::Route slow;
        slow.behaviour = TestHttpServer::Behaviour::NeverAnswer;
        server_->SetRoute("/DrovixInstal-1.3.exe", slow);
        server_->Serve("/nv.htm", InstallerDocument());
        Log second;
        bool fired = false;
        server_->onRequest = [&, this](const TestHttpServer::Request& r) {
            log_.events << "GET " + QString::fromLatin1(r.requestLine.split(' ').value(1));
            if (!r.requestLine.contains(".exe")) return;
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
        QCOMPARE(server_->requests.size(), 2);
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
#include "tst_update_check.moc"
