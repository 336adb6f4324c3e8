// A build without the update check (DROVIX_UPDATE_CHECK=OFF, as distributions build it):
// the update label leads to the product page like "Web produktu", and nothing is
// asked, fetched, downloaded or started. This test links the switch compiled OFF.
#include <QDir>
#include <QTcpServer>
#include <QTest>

#include "about/AboutWindow.h"
#include "about/MessageDialog.h"
#include "about/UpdateCheck.h"
#include "about/UpdateSwitch.h"
#include "player/MainWindow.h"
#include "support/Helpers.h"
#include "support/TestMain.h"
#include "support/WindowSetFixture.h"
#include "ui/Label.h"

class PackagedBuildTest : public QObject {
    Q_OBJECT

    static void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(2, 2)); }

private slots:
    void updateLabelOpensTheProductPage() {
        QVERIFY(!about::UpdateCheckBuiltIn());
        WindowSetFixture p(WindowSetFixture::Later{});
        std::vector<std::string> opened;
        const WebOpenerScope web([&](const std::string& a) { opened.push_back(a); });
        int dialogs = 0;
        const MessageDialogHookScope dialogHook([&](about::MessageKind, const QString&) { ++dialogs; });
        // A product server of the test's own that would see any request.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        int connections = 0;
        connect(&server, &QTcpServer::newConnection, [&] { ++connections; });
        int onlineAsked = 0, started = 0;
        about::UpdateServices services;
        services.isOnline = [&] { ++onlineAsked; return true; };
        services.startInstaller = [&](int) { ++started; };
        services.host = "127.0.0.1";
        services.port = server.serverPort();
        const UpdateServicesScope servicesScope(services);
        p.start();
        mainWindow->AboutClick();
        QVERIFY(aboutWindow->isVisible());

        for (int click = 1; click <= 2; ++click) {
            Click(aboutWindow->updateLink);
            QCOMPARE(opened, std::vector<std::string>(size_t(click), "http://WWW.DROVIX.EXAMPLE"));
            QCOMPARE(aboutWindow->updateLink->text(), QStringLiteral("Aktualizace"));
            QVERIFY(aboutWindow->updateLink->isEnabled());
        }
        Click(aboutWindow->productLink);
        QCOMPARE(opened.back(), opened.front());  // the very page "Web produktu" opens
        QCoreApplication::processEvents();
        QCOMPARE(onlineAsked, 0);
        QCOMPARE(connections, 0);
        QCOMPARE(started, 0);
        QCOMPARE(dialogs, 0);
        QVERIFY(p.errors.texts.isEmpty());
        QCOMPARE(QDir(p.dir.path()).entryList({"DrovixInstal*"}, QDir::Files), QStringList{});
        p.stop();
    }
};

DROVIX_TEST_MAIN(PackagedBuildTest)
#include "PackagedBuildTest.moc"
