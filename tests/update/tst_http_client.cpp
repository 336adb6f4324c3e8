#include <fcntl.h>
#include <unistd.h>

#include <QTemporaryFile>
#include <QTest>
#include <cstdlib>

#include "TestHttpServer.h"
#include "platform/Failure.h"
#include "platform/HttpClient.h"
#include "support/TestMain.h"

using platform::HttpDownload;
using platform::HttpGet;
using platform::kVersionDocumentCap;

namespace {
// The failure's text, or an empty text when the call succeeded.
QString FailureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Failure& f) {
        return QString::fromUtf8(f.what());
    }
    return {};
}

quint16 ClosedPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();  // nothing listens there once s is gone
}

const platform::HttpTimeouts kShort{5, 1};
}  // namespace

// The server answers on this thread while the client waits, so every answered request
// also shows that events keep flowing during a transfer.
class HttpClientTest : public QObject {
    Q_OBJECT
private slots:
    void sendsHttp10GetWithHost() {
        TestHttpServer server;
        server.Serve("/nv.htm", "1.3\r\nhttp://x/i.exe\r\n");
        QCOMPARE(HttpGet(server.Url("/nv.htm"), kVersionDocumentCap), QByteArray("1.3\r\nhttp://x/i.exe\r\n"));
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(server.requests[0].requestLine, QByteArray("GET /nv.htm HTTP/1.0"));
        const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(server.Port());
        QVERIFY(server.requests[0].headers.contains(host));
    }

    void takesBodyWhateverStatus_data() {
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("404") << QByteArray("404 Not Found");
        QTest::newRow("500") << QByteArray("500 Internal Server Error");
        QTest::newRow("300 without Location") << QByteArray("300 Multiple Choices");
    }
    void takesBodyWhateverStatus() {
        QFETCH(QByteArray, status);
        TestHttpServer server;
        server.Serve("/nv.htm", "<html>\r\nerror page</html>", status);
        QCOMPARE(HttpGet(server.Url("/nv.htm"), kVersionDocumentCap), QByteArray("<html>\r\nerror page</html>"));
    }

    void followsRedirectsUpToTen_data() {
        QTest::addColumn<int>("hops");
        QTest::addColumn<QString>("failure");
        QTest::newRow("one") << 1 << QString();
        QTest::newRow("ten") << 10 << QString();
        QTest::newRow("eleven") << 11 << QStringLiteral("Too Many Redirects");
    }
    void followsRedirectsUpToTen() {
        QFETCH(int, hops);
        QFETCH(QString, failure);
        TestHttpServer server;
        const QList<QByteArray> statuses{"301 Moved Permanently", "302 Found", "303 See Other",
                                         "307 Temporary Redirect"};
        for (int i = 0; i < hops; ++i) {
            // Absolute and relative locations alike.
            const QByteArray next = "/r" + QByteArray::number(i + 1);
            server.Redirect("/r" + QByteArray::number(i), i % 2 ? next : server.Url(next),
                            statuses[i % statuses.size()]);
        }
        server.Serve("/r" + QByteArray::number(hops), "final");
        QByteArray body;
        QCOMPARE(FailureOf([&] { body = HttpGet(server.Url("/r0"), kVersionDocumentCap); }), failure);
        if (failure.isEmpty()) {
            QCOMPARE(body, QByteArray("final"));  // no redirect's own body in it
            QCOMPARE(server.requests.size(), hops + 1);
        }
    }

    void redirectLoopFails() {
        TestHttpServer server;
        server.Redirect("/a", "/b");
        server.Redirect("/b", "/a");
        QCOMPARE(FailureOf([&] { HttpGet(server.Url("/a"), kVersionDocumentCap); }),
                 QStringLiteral("Too Many Redirects"));
        QCOMPARE(server.requests.size(), 11);
    }

    void onlyHttpAndHttps_data() {
        QTest::addColumn<QByteArray>("location");
        QTest::newRow("file") << QByteArray("file:///etc/hostname");
        QTest::newRow("ftp") << QByteArray("ftp://127.0.0.1/x");
        QTest::newRow("gopher") << QByteArray("gopher://127.0.0.1/x");
    }
    void onlyHttpAndHttps() {
        QFETCH(QByteArray, location);
        TestHttpServer server;
        server.Redirect("/nv.htm", location);
        QCOMPARE(FailureOf([&] { HttpGet(server.Url("/nv.htm"), kVersionDocumentCap); }),
                 QStringLiteral("Unsupported Protocol"));
        QCOMPARE(FailureOf([&] { HttpGet(location, kVersionDocumentCap); }),
                 QStringLiteral("Unsupported Protocol"));
    }

    void capsTheBody_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("declared");
        QTest::addColumn<QString>("failure");
        QTest::newRow("at the cap") << int(kVersionDocumentCap) << false << QString();
        QTest::newRow("one over") << int(kVersionDocumentCap) + 1 << false
                                  << QStringLiteral("Response Too Large");
        QTest::newRow("one over, length declared") << int(kVersionDocumentCap) + 1 << true
                                                   << QStringLiteral("Response Too Large");
    }
    void capsTheBody() {
        QFETCH(int, size);
        QFETCH(bool, declared);
        QFETCH(QString, failure);
        TestHttpServer server;
        TestHttpServer::Route route;
        route.body = QByteArray(size, 'v');
        if (declared) route.headers = {"Content-Length: " + QByteArray::number(size)};
        server.SetRoute("/nv.htm", route);
        QByteArray body;
        QCOMPARE(FailureOf([&] { body = HttpGet(server.Url("/nv.htm"), kVersionDocumentCap); }), failure);
        if (failure.isEmpty()) QCOMPARE(body.size(), size);
    }

    void hostileServers_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("failure");
        QTest::newRow("never answers") << 0 << QStringLiteral("Transfer Timed Out");
        QTest::newRow("endless body") << 1 << QStringLiteral("Response Too Large");
    }
    void hostileServers() {
        QFETCH(int, kind);
        QFETCH(QString, failure);
        TestHttpServer server;
        TestHttpServer::Route route;
        route.behaviour = kind == 0 ? TestHttpServer::Behaviour::NeverAnswer
                                    : TestHttpServer::Behaviour::EndlessBody;
        server.SetRoute("/nv.htm", route);
        QCOMPARE(FailureOf([&] { HttpGet(server.Url("/nv.htm"), kVersionDocumentCap, kShort); }), failure);
    }

    void serverClosingAtOnceFails() {
        TestHttpServer server;
        server.SetCloseAtOnce(true);
        const QString failure = FailureOf([&] { HttpGet(server.Url("/nv.htm"), kVersionDocumentCap); });
        QVERIFY2(!failure.isEmpty(), "a connection closed unanswered must not read as an empty document");
    }

    void connectionRefused() {
        const QByteArray url = "http://127.0.0.1:" + QByteArray::number(ClosedPort()) + "/nv.htm";
        QCOMPARE(FailureOf([&] { HttpGet(url, kVersionDocumentCap); }), QStringLiteral("Connection Failed"));
    }

    void unresolvableHost() {
        QCOMPARE(FailureOf([] { HttpGet("http://drovix-update.invalid/nv.htm", kVersionDocumentCap); }),
                 QStringLiteral("Host Lookup Failed"));
    }

    void badUrls_data() {
        QTest::addColumn<QByteArray>("url");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("NUL inside") << QByteArray("http://127.0.0.1:1/a\0.exe", 25);
        QTest::newRow("blank") << QByteArray("http://127.0.0.1 :1/a");
    }
    void badUrls() {
        QFETCH(QByteArray, url);
        QVERIFY(!FailureOf([&] { HttpGet(url, kVersionDocumentCap); }).isEmpty());
    }

    void ignoresProxyFromEnvironment() {
        TestHttpServer server;
        server.Serve("/nv.htm", "direct");
        const QByteArray proxy = "http://127.0.0.1:" + QByteArray::number(ClosedPort());
        const char* names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"};
        for (const char* n : names) ::setenv(n, proxy.constData(), 1);
        QByteArray body;
        const QString failure = FailureOf([&] { body = HttpGet(server.Url("/nv.htm"), kVersionDocumentCap); });
        for (const char* n : names) ::unsetenv(n);
        QCOMPARE(failure, QString());
        QCOMPARE(body, QByteArray("direct"));
    }

    void downloadsIntoDescriptor() {
        TestHttpServer server;
        const QByteArray payload = QByteArray(300000, 'i') + "end";
        server.Serve("/i.exe", payload);
        server.Redirect("/moved.exe", "/i.exe");
        QTemporaryFile file;
        QVERIFY(file.open());
        QCOMPARE(FailureOf([&] { HttpDownload(server.Url("/moved.exe"), file.handle(), 1 << 20); }), QString());
        file.seek(0);
        QCOMPARE(file.readAll(), payload);
    }

    void downloadTakesOnlySuccess_data() {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QString>("failure");
        QTest::newRow("404") << QByteArray("404 Not Found") << QStringLiteral("HTTP Error 404");
        QTest::newRow("500") << QByteArray("500 Internal Server Error") << QStringLiteral("HTTP Error 500");
        QTest::newRow("304") << QByteArray("304 Not Modified") << QStringLiteral("HTTP Error 304");
    }
    void downloadTakesOnlySuccess() {
        QFETCH(QByteArray, status);
        QFETCH(QString, failure);
        TestHttpServer server;
        server.Serve("/i.exe", "error page", status);
        QTemporaryFile file;
        QVERIFY(file.open());
        QCOMPARE(FailureOf([&] { HttpDownload(server.Url("/i.exe"), file.handle(), 1 << 20); }), failure);
    }

    void downloadCapped() {
        TestHttpServer server;
        TestHttpServer::Route route;
        route.behaviour = TestHttpServer::Behaviour::EndlessBody;
        server.SetRoute("/i.exe", route);
        QTemporaryFile file;
        QVERIFY(file.open());
        QCOMPARE(FailureOf([&] { HttpDownload(server.Url("/i.exe"), file.handle(), 1 << 20, kShort); }),
                 QStringLiteral("Response Too Large"));
        QVERIFY(file.size() <= (1 << 20));
    }
};

DROVIX_TEST_MAIN(HttpClientTest)
#include "tst_http_client.moc"
