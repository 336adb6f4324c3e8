/*
 * Checks the HTTP client against local servers and proxies that answer properly, slowly, wrongly
 * or not at all. A typical case sets up a route, runs HttpGet or HttpDownload inside FailureOf,
 * and compares the failure text, the received bytes and the requests the server recorded. HttpGet
 * returns a small document whatever its status, while HttpDownload writes to an open descriptor
 * and accepts only success. Later cases cover time limits, the wording of failures, and a program
 * that ends during a lookup or transfer. Proxy settings live in the process environment, so a case
 * that sets them has to clear them for the next.
 */
#include <fcntl.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <curl/curl.h>
#include <QTest>
#include <chrono>
#include <cstdlib>

#include "TestHttpProxy.h"
#include "TestHttpServer.h"
#include "platform/Failure.h"
#include "platform/HttpClient.h"
#include "support/TestMain.h"

using platform::HttpDownload;
using platform::HttpGet;
using platform::kVersionDocumentCap;

namespace {
// The resolver is told to wait 30 seconds and try once. That outlasts the limits of the lookup
// tests, so a lookup that ends sooner was ended by the client and not by the resolver giving up.
void mt_WriteResolvConf(const QString& path) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write("nameserver 127.0.0.1\noptions timeout:30 attempts:1\n");
}

// The failure's text, or an empty text when the call succeeded.
QString FailureOf(const std::function<void()>& call) {
    // Only Failure is turned into text; an exception of an unrelated type passes through to the
    // caller. An empty result stands for success, so tests compare it with an empty QString.
    try {
        call();
    } catch (const Failure& f) {
        return QString::fromUtf8(f.what());
    }
    return {};
}

// Port 0 lets the system pick a free port. Its number is read while s still listens, and s closes
// on return, so a connection to it is refused.
quint16 ClosedPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();  // nothing listens there once s is gone
}

using namespace std::chrono_literals;
// With no overall deadline (0ms), a silent server is cut off by the low-rate limit in the last two
// values, so the cases using this end quickly.
const platform::HttpTimeouts kShort{5s, 0ms, 1, 1};

// A route that sends size bytes, dripBytes every dripMs.
TestHttpServer::Route Dripping(int size, int dripBytes, int dripMs) {
    TestHttpServer::Route r;
    r.behaviour = TestHttpServer::Behaviour::Drip;
    // Size 0 leaves the body empty, which makes the drip go on without end. With a real size the
    // duration is size / dripBytes * dripMs: 10 bytes by 2 every 100 ms take about half a second.
    r.body = size > 0 ? QByteArray(size, 'd') : QByteArray();
    r.dripBytes = dripBytes;
    r.dripMs = dripMs;
    return r;
}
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
        // The whole request line is compared, so a change of HTTP version or an absolute URL sent
        // to the server directly would show here.
        QCOMPARE(server.requests[0].requestLine, QByteArray("GET /nv.htm HTTP/1.0"));
        // The port belongs in the Host header because it is not the default port of http.
        const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(server.Port());
        QVERIFY(server.requests[0].headers.contains(host));
    }

    // For the version document the status is not a failure: an error page comes back as the body,
    // and judging its content is left to the caller. A 300 with no Location has nowhere to lead,
    // so it too is returned as it is.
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
        // Routes /r0 to /r(hops-1) each lead to the next. Even steps use a full URL and odd ones a
        // bare path, and the four statuses take turns, so ten hops use each status at least twice.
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
            // One request for the first address and one for each redirect followed: ten hops make
            // 11 requests.
            QCOMPARE(server.requests.size(), hops + 1);
        }
    }

    void redirectLoopFails() {
        TestHttpServer server;
        server.Redirect("/a", "/b");
        server.Redirect("/b", "/a");
        QCOMPARE(FailureOf([&] { HttpGet(server.Url("/a"), kVersionDocumentCap); }),
                 QStringLiteral("Too Many Redirects"));
        // The first request plus ten followed redirects. The eleventh answer is a redirect as
        // well, and it fails without a twelfth request being sent.
        QCOMPARE(server.requests.size(), 11);
    }

    void onlyHttpAndHttps_data() {
        QTest::addColumn<QByteArray>("location");
        QTest::newRow("file") << QByteArray("file:///etc/hostname");
        QTest::newRow("ftp") << QByteArray("ftp://127.0.0.1/x");
        QTest::newRow("gopher") << QByteArray("gopher://127.0.0.1/x");
    }
    // The scheme is checked both on the address passed in and on the target of a redirect.
    // Otherwise a server could lead the client to a local file, since libcurl itself can handle
    // schemes other than http and https.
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
        // The cap is inclusive: a body of exactly kVersionDocumentCap bytes is returned whole, and
        // a single byte more fails the call instead of giving a shortened document.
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
        // The declared case announces its size in advance; the failure text must be the same as
        // when the excess is found without this header.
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
        // kShort matters for the silent server, which sends nothing that could end the wait. The
        // endless body ends at the cap instead.
        QCOMPARE(FailureOf([&] { HttpGet(server.Url("/nv.htm"), kVersionDocumentCap, kShort); }), failure);
    }

    void serverClosingAtOnceFails() {
        TestHttpServer server;
        server.SetCloseAtOnce(true);
        // Which text is reported is left open here; what counts is that there is one, as an empty
        // text would mean success.
        const QString failure = FailureOf([&] { HttpGet(server.Url("/nv.htm"), kVersionDocumentCap); });
        QVERIFY2(!failure.isEmpty(), "a connection closed unanswered must not read as an empty document");
    }

    void connectionRefused() {
        const QByteArray url = "http://127.0.0.1:" + QByteArray::number(ClosedPort()) + "/nv.htm";
        QCOMPARE(FailureOf([&] { HttpGet(url, kVersionDocumentCap); }), QStringLiteral("Connection Failed"));
    }

    void unresolvableHost() {
        // The .invalid top-level domain is reserved and never resolves, so this needs no
        // particular network setup.
        QCOMPARE(FailureOf([] { HttpGet("http://drovix-update.invalid/nv.htm", kVersionDocumentCap); }),
                 QStringLiteral("Host Lookup Failed"));
    }

    void badUrls_data() {
        QTest::addColumn<QByteArray>("url");
        QTest::newRow("empty") << QByteArray();
        // The explicit length of 25 keeps the bytes behind the NUL. Without it the array would end
        // after the 20 characters before the NUL, and the URL would look well formed.
        QTest::newRow("NUL inside") << QByteArray("http://127.0.0.1:1/a\0.exe", 25);
        QTest::newRow("blank") << QByteArray("http://127.0.0.1 :1/a");
    }
    void badUrls() {
        QFETCH(QByteArray, url);
        QVERIFY(!FailureOf([&] { HttpGet(url, kVersionDocumentCap); }).isEmpty());
    }

    // The user's proxy, named in the environment as curl reads it: a transfer goes through
    // it, unless no_proxy exempts the server; a proxy that cannot be reached or refuses
    // the tunnel of an https URL fails with the client's own text.
    void usesProxyFromEnvironment_data() {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QString>("proxy");  // "ours", "closed" or none
        QTest::addColumn<QByteArray>("noProxy");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("failure");
        // Empty means that our proxy must not be contacted at all.
        QTest::addColumn<QByteArray>("proxySees");  // the start of the request line it gets
        QTest::newRow("http_proxy") << QByteArray("http_proxy") << "ours" << QByteArray() << "http" << QString()
                                    << QByteArray("GET http://127.0.0.1:");
        // The proxy named here is a closed port, so success shows that it was passed by: had it
        // been used, the connection would have failed as in the next rows.
        QTest::newRow("no_proxy names the server") << QByteArray("http_proxy") << "closed" << QByteArray("127.0.0.1")
                                                   << "http" << QString() << QByteArray();
        QTest::newRow("no_proxy names another") << QByteArray("http_proxy") << "closed" << QByteArray("example.org")
                                                << "http" << "Connection Failed" << QByteArray();
        QTest::newRow("proxy not listening") << QByteArray("http_proxy") << "closed" << QByteArray() << "http"
                                             << "Connection Failed" << QByteArray();
        QTest::newRow("https_proxy refuses the tunnel") << QByteArray("https_proxy") << "ours" << QByteArray()
                                                        << "https" << "Proxy Refused"
                                                        << QByteArray("CONNECT 127.0.0.1:");
        // curl reads the https variable in upper case too, while for plain http it takes only the
        // lower-case name.
        QTest::newRow("HTTPS_PROXY refuses the tunnel") << QByteArray("HTTPS_PROXY") << "ours" << QByteArray()
                                                        << "https" << "Proxy Refused"
                                                        << QByteArray("CONNECT 127.0.0.1:");
        QTest::newRow("https_proxy is not for http") << QByteArray("https_proxy") << "closed" << QByteArray()
                                                     << "http" << QString() << QByteArray();
    }
    void usesProxyFromEnvironment() {
        QFETCH(QByteArray, variable);
        QFETCH(QString, proxy);
        QFETCH(QByteArray, noProxy);
        QFETCH(QString, scheme);
        QFETCH(QString, failure);
        QFETCH(QByteArray, proxySees);
        TestHttpServer server;
        server.Serve("/nv.htm", "1.3\r\nfrom the server");
        TestHttpProxy ours;
        const QByteArray proxyUrl =
            proxy == "ours" ? ours.Url() : "http://127.0.0.1:" + QByteArray::number(ClosedPort());
        // The destructor removes the variables on every way out of the test. QCOMPARE and QVERIFY
        // return from the method when they fail, and a proxy left behind would affect the tests
        // that follow.
        struct Environment {
            QList<QByteArray> set;
            ~Environment() {
                for (const QByteArray& n : set) ::unsetenv(n.constData());
            }
            void put(const QByteArray& name, const QByteArray& value) {
                ::setenv(name.constData(), value.constData(), 1);
                set << name;
            }
        } env;
        env.put(variable, proxyUrl);
        if (!noProxy.isEmpty()) env.put("no_proxy", noProxy);
        QByteArray url = server.Url("/nv.htm");
        // The test server speaks plain HTTP, but that does not matter: in the https rows the proxy
        // refuses the tunnel, so no TLS handshake with the server takes place.
        if (scheme == "https") url.replace("http://", "https://");
        QByteArray body;
        QCOMPARE(FailureOf([&] { body = HttpGet(url, kVersionDocumentCap, kShort); }), failure);
        if (failure.isEmpty()) {
            QCOMPARE(body, QByteArray("1.3\r\nfrom the server"));
            QCOMPARE(server.requests.size(), 1);
            // The server gets the bare path even in the proxied row, while the proxy itself is
            // sent a request line with the full URL.
            QVERIFY(server.requests[0].requestLine.startsWith("GET /nv.htm HTTP/1.0"));
        }
        if (proxySees.isEmpty()) {
            QVERIFY(ours.requestLines.isEmpty());
        } else {
            QCOMPARE(ours.requestLines.size(), 1);
            QVERIFY2(ours.requestLines[0].startsWith(proxySees), ours.requestLines[0].constData());
        }
    }

    // A download goes through the proxy as well.
    void downloadsThroughProxy() {
        TestHttpServer server;
        // The tail marks the end of the payload, so the comparison below also notices a transfer
        // whose last part is lost. The 200003 bytes stay well under the limit of 1 << 20.
        const QByteArray payload = QByteArray(200000, 'p') + "end";
        server.Serve("/i.exe", payload);
        TestHttpProxy proxy;
        ::setenv("http_proxy", proxy.Url().constData(), 1);
        QTemporaryFile file;
        QVERIFY(file.open());
        // The outcome is kept first and compared only after unsetenv, because a failing QCOMPARE
        // would return with the proxy still set.
        const QString failure = FailureOf([&] { HttpDownload(server.Url("/i.exe"), file.handle(), 1 << 20); });
        ::unsetenv("http_proxy");
        QCOMPARE(failure, QString());
        file.seek(0);
        QCOMPARE(file.readAll(), payload);
        // Without this count, a download that went directly to the server would pass as well.
        QCOMPARE(proxy.requestLines.size(), 1);
    }

    void downloadsIntoDescriptor() {
        TestHttpServer server;
        const QByteArray payload = QByteArray(300000, 'i') + "end";
        server.Serve("/i.exe", payload);
        server.Redirect("/moved.exe", "/i.exe");
        QTemporaryFile file;
        QVERIFY(file.open());
        // The file must hold only the final payload: anything written from the redirect's answer
        // would come before it and break the comparison.
        QCOMPARE(FailureOf([&] { HttpDownload(server.Url("/moved.exe"), file.handle(), 1 << 20); }), QString());
        file.seek(0);
        QCOMPARE(file.readAll(), payload);
    }

    // Unlike HttpGet, a download fails on an error status, so that an error page is not taken for
    // the wanted file. A 304 fails too, as it brings no file. The status number ends the text.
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
        // The cap also holds for what reaches the file: the block that would cross 1 MiB must not
        // leave the file larger than that.
        QVERIFY(file.size() <= (1 << 20));
    }

    // The version document's deadline covers the whole transfer, redirects included; a
    // download only fails when its rate stays low. Each case ends on time, none too soon.
    void timeLimits_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("failure");
        QTest::newRow("document drips past its deadline") << "document drips" << "Transfer Timed Out";
        QTest::newRow("document slow but in time") << "document in time" << QString();
        QTest::newRow("deadline spans redirects") << "slow redirects" << "Transfer Timed Out";
        QTest::newRow("download under the rate") << "download drips" << "Transfer Timed Out";
        QTest::newRow("download slow but over the rate") << "download steady" << QString();
    }
    void timeLimits() {
        QFETCH(QString, kind);
        QFETCH(QString, failure);
        TestHttpServer server;
        // The second value is the deadline for the whole call, 1.5 seconds. The low-rate window of
        // 60 seconds is far longer, so a timeout in these cases comes from the deadline.
        const platform::HttpTimeouts document{5s, 1500ms, 1, 60};
        // No deadline here (0ms); the transfer fails once it stays below 1024 bytes a second for 2
        // seconds. A large file may therefore take as long as it needs while data keeps coming.
        const platform::HttpTimeouts download{5s, 0ms, 1024, 2};
        QElapsedTimer t;
        t.start();
        QString got;
        qint64 lower = 0;  // the failure must not come sooner
        if (kind == "document drips") {
            server.SetRoute("/nv.htm", Dripping(0, 2, 100));  // 20 bytes a second, without end
            got = FailureOf([&] { HttpGet(server.Url("/nv.htm"), kVersionDocumentCap, document); });
            lower = 1400;
        } else if (kind == "document in time") {
            // Five drips of 2 bytes, 100 ms apart, take about half a second, well inside the 1.5
            // seconds.
            server.SetRoute("/nv.htm", Dripping(10, 2, 100));
            got = FailureOf([&] { HttpGet(server.Url("/nv.htm"), kVersionDocumentCap, document); });
        } else if (kind == "slow redirects") {
            // Four redirects delayed by 500 ms each add up to 2 seconds. Each one alone stays
            // under the 1.5 second deadline, so a deadline restarted at every hop would let the
            // chain succeed.
            for (int i = 0; i < 4; ++i) {
                server.Redirect("/r" + QByteArray::number(i), "/r" + QByteArray::number(i + 1));
                // Dripping only supplies a route with an empty body here; the behaviour is
                // switched to Answer on the next line, so delayMs alone sets the pace.
                TestHttpServer::Route hop = Dripping(0, 1, 1);
                hop.behaviour = TestHttpServer::Behaviour::Answer;
                hop.status = "302 Found";
                hop.headers = {"Location: /r" + QByteArray::number(i + 1)};
                hop.delayMs = 500;
                server.SetRoute("/r" + QByteArray::number(i), hop);
            }
            server.Serve("/r4", "final");
            got = FailureOf([&] { HttpGet(server.Url("/r0"), kVersionDocumentCap, document); });
            lower = 1400;
        } else {
            // 2 bytes every half second, or 2 KiB every 100 ms (20 KiB/s) for 3 s: far
            // enough above the limit that a loaded machine's pauses do not reach it.
            server.SetRoute("/i.exe", kind == "download drips" ? Dripping(0, 2, 500) : Dripping(60 * 1024, 2048, 100));
            QTemporaryFile file;
            QVERIFY(file.open());
            got = FailureOf([&] { HttpDownload(server.Url("/i.exe"), file.handle(), 1 << 20, download); });
            QCOMPARE(got, failure);
            // 60 KiB in pieces of 2 KiB are 30 drips and take about 3 seconds, longer than the 2
            // second low-rate window, so that window had time to trip if it wrongly counted this
            // rate as low.
            if (failure.isEmpty()) QCOMPARE(file.size(), qint64(60 * 1024));
            // The lower bounds lie 100 ms under the limits they check (2000 and 1500 ms), which
            // leaves room for differences between timers.
            lower = 1900;
        }
        const qint64 ms = t.elapsed();
        QCOMPARE(got, failure);
        if (!failure.isEmpty()) {
            QVERIFY2(ms >= lower, qPrintable(QString::number(ms)));
            QVERIFY2(ms < 10000, qPrintable(QString::number(ms)));
        }
    }

    // Servers that lie or misbehave get the client's short texts, never libcurl's.
    void misbehavingServers_data() {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure");
        QTest::newRow("100 KB header") << "X-Big: " + QByteArray(100 * 1024, 'h') << QByteArray("1.3")
                                       << "Response Too Large";
        // 8000 lines of 11 bytes each, so the bulk comes from their number and not from one long
        // line. The last CRLF is chopped off because route headers are given without a line end.
        QTest::newRow("many headers") << QByteArray("X-Many: m\r\n").repeated(8000).chopped(2) << QByteArray("1.3")
                                      << "Response Too Large";
        // Only 3 of the promised 1000 bytes arrive. The body must be rejected and not returned as
        // a short document.
        QTest::newRow("Content-Length longer than the body") << QByteArray("Content-Length: 1000")
                                                             << QByteArray("1.3") << "Incomplete Response";
        QTest::newRow("Content-Length not a number") << QByteArray("Content-Length: lots") << QByteArray("1.3")
                                                     << "Bad Response";
    }
    void misbehavingServers() {
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        TestHttpServer server;
        TestHttpServer::Route route;
        route.headers = {header};
        route.body = body;
        server.SetRoute("/nv.htm", route);
        QCOMPARE(FailureOf([&] { HttpGet(server.Url("/nv.htm"), kVersionDocumentCap, kShort); }), failure);
    }

    // Every result libcurl can give has a text of the client's own: short, in its style,
    // and never libcurl's wording. A timeout names the step it cut short.
    void failureTextsAreTheClientsOwn() {
        const QStringList texts{"Host Lookup Failed", "Connection Failed", "Transfer Timed Out",
                                "Response Too Large", "Too Many Redirects", "Unsupported Protocol",
                                "Bad URL", "No Response From Server", "HTTP Error", "Incomplete Response",
                                "Connection Lost", "Bad Response", "Out Of Memory", "Write Failed",
                                "Secure Connection Failed", "Transfer Failed"};
        // Code 0 is CURLE_OK and has no failure text; CURL_LAST is the end marker of the enum.
        // Codes added by a newer libcurl header are thus covered here without a change to this
        // test.
        for (int code = 1; code < CURL_LAST; ++code) {
            for (auto phase : {platform::HttpPhase::Start, platform::HttpPhase::Lookup,
                               platform::HttpPhase::Connecting, platform::HttpPhase::Transferring}) {
                // Each code is tried in every phase, so a text that depends on the phase must also
                // come from the list above.
                const QString text = QString::fromStdString(platform::HttpFailureText(code, phase));
                QVERIFY2(texts.contains(text), qPrintable(QString("%1: %2").arg(code).arg(text)));
                QVERIFY(text != QString::fromUtf8(curl_easy_strerror(static_cast<CURLcode>(code))));
            }
        }
        using P = platform::HttpPhase;
        // libcurl reports the same code whichever step ran out of time. The phase is what tells a
        // slow name server from an unreachable host or a stalled transfer.
        QCOMPARE(platform::HttpFailureText(CURLE_OPERATION_TIMEDOUT, P::Lookup), std::string("Host Lookup Failed"));
        QCOMPARE(platform::HttpFailureText(CURLE_OPERATION_TIMEDOUT, P::Connecting), std::string("Connection Failed"));
        QCOMPARE(platform::HttpFailureText(CURLE_OPERATION_TIMEDOUT, P::Transferring), std::string("Transfer Timed Out"));
    }

    // A name server that never answers, for real: the lookup runs in a network of its own
    // (a new user, network and mount namespace) whose resolv.conf names a silent server.
    void lookupThatTimesOut() {
        QTemporaryDir dir;
        mt_WriteResolvConf(dir.filePath("resolv.conf"));
        QProcess child;
        QElapsedTimer t;
        t.start();
        // The flags map the user to root inside the new user namespace and add separate network
        // and mount namespaces. Mounts and network changes made by the child therefore stay out of
        // the machine's own setup.
        child.start("unshare", {"-rnm", DROVIX_LOOKUP_CHILD, dir.filePath("resolv.conf"), "1000"});
        QVERIFY(child.waitForFinished(20000));
        const qint64 ms = t.elapsed();
        QVERIFY2(child.exitCode() == 0, qPrintable(QString("unshare or the child failed: exit %1 %2")
                                                       .arg(child.exitCode())
                                                       .arg(QString::fromLocal8Bit(child.readAllStandardError()))));
        QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("Host Lookup Failed"));
        // The lower bound shows that the lookup really waited and did not fail at once. The upper
        // bound lies far below the resolver's own 30 seconds, so the client's limit must have
        // ended it.
        QVERIFY2(ms >= 900 && ms < 8000, qPrintable(QString::number(ms)));
    }

    // The program ending while the name lookup still waits: the lookup is not waited for.
    void programEndDuringLookup() {
        QTemporaryDir dir;
        mt_WriteResolvConf(dir.filePath("resolv.conf"));
        QProcess child;
        // The limit of 20000 given here is far above the 1000 of the test before, so a quick end
        // cannot come from a lookup timeout.
        child.start("unshare", {"-rnm", DROVIX_LOOKUP_CHILD, dir.filePath("resolv.conf"), "20000", "300"});
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitCode(), 0);
        const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
        QCOMPARE(lines.value(0), QByteArray("Program Ending"));
        QVERIFY2(lines.value(1).toInt() < 1000, lines.value(1).constData());
    }

    // Ending the wait without the transfer: only the program's end does that. The
    // transfer is abandoned at once and nothing of it is taken as a result.
    void programEndAbandonsTheTransfer() {
        TestHttpServer server;
        // One byte every 100 ms without end: the transfer cannot complete before the program's end
        // is triggered at 300 ms.
        server.SetRoute("/nv.htm", Dripping(0, 1, 100));
        bool ending = false;
        QElapsedTimer t;
        // As in the program: the transfer waited for inside the main loop, which ends.
        QTimer::singleShot(0, [&] {
            // The exception is caught inside the slot because Qt does not support exceptions
            // passing through its event loop.
            try {
                HttpGet(server.Url("/nv.htm"), kVersionDocumentCap);
            } catch (const platform::ProgramEnding&) {
                ending = true;
            }
        });
        // This timer fires while HttpGet is still waiting inside the first one, which works only
        // because that wait keeps handling events. The clock starts here, so it measures just the
        // abandoning.
        QTimer::singleShot(300, [&] {
            t.start();
            QCoreApplication::exit(0);
        });
        // exec can return only after the first slot has returned, that is, after HttpGet has given
        // up. The elapsed time below therefore includes the whole way out, and the locals captured
        // by reference are still alive.
        QCoreApplication::exec();
        QVERIFY(ending);
        QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
    }
};

// The event loop, sockets and child processes used above need an application object, so an appless
// main would not do here.
DROVIX_TEST_MAIN(HttpClientTest)
#include "HttpClientTest.moc"
