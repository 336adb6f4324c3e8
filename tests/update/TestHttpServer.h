#pragma once
// A small HTTP server of the test's own, on 127.0.0.1 only, served from the test's
// thread: the client under test transfers on a worker while the test thread waits in
// an event loop, which is where this server answers.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <functional>

class QTcpSocket;

class TestHttpServer : public QObject {
    Q_OBJECT
public:
    enum class Behaviour {
        Answer,       // status line, headers, body, then close
        NeverAnswer,  // reads the request and sends nothing, ever
        EndlessBody,  // a header, then body without end
        Drip,         // a header, then dripBytes of the body every dripMs (without end if empty)
    };
    struct Route {
        QByteArray status = "200 OK";
        QList<QByteArray> headers;  // "Name: value"
        QByteArray body;
        Behaviour behaviour = Behaviour::Answer;
        int delayMs = 0;  // silence before the answer
        int dripBytes = 1;
        int dripMs = 500;
    };
    struct Request {
        QByteArray requestLine;
        QList<QByteArray> headers;
    };

    TestHttpServer();
    ~TestHttpServer() override;

    quint16 Port() const { return server_.serverPort(); }
    // "http://127.0.0.1:<port>" followed by path.
    QByteArray Url(const QByteArray& path) const;

    void Serve(const QByteArray& path, const QByteArray& body, const QByteArray& status = "200 OK");
    void Redirect(const QByteArray& path, const QByteArray& location,
                  const QByteArray& status = "302 Found");
    void SetRoute(const QByteArray& path, const Route& route) { routes_[path] = route; }
    // Every connection is closed as soon as it is accepted.
    void SetCloseAtOnce(bool on) { closeAtOnce_ = on; }

    QList<Request> requests;  // in the order they arrived
    int drips = 0;            // pieces of body a Drip route has sent, over all connections
    // Called as each request arrives (before it is answered).
    std::function<void(const Request&)> onRequest;

private:
    void OnConnection();
    void OnReadable(QTcpSocket* socket);
    void Answer(QTcpSocket* socket, const QByteArray& path);
    void Respond(QTcpSocket* socket, const Route& route);
    void FeedEndless(QTcpSocket* socket);
    void Drip(QTcpSocket* socket, const Route& route);

    QTcpServer server_;
    QHash<QByteArray, Route> routes_;
    QHash<QTcpSocket*, QByteArray> pending_;
    bool closeAtOnce_ = false;
};
