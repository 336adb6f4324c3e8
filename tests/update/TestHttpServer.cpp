#include "TestHttpServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

TestHttpServer::TestHttpServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, &TestHttpServer::OnConnection);
}

// Connections still open (a drip, a silent route) go before the members their
// handlers use.
TestHttpServer::~TestHttpServer() {
    for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) {
        disconnect(socket, nullptr, this, nullptr);
        delete socket;
    }
}

QByteArray TestHttpServer::Url(const QByteArray& path) const {
    return "http://127.0.0.1:" + QByteArray::number(Port()) + path;
}

void TestHttpServer::Serve(const QByteArray& path, const QByteArray& body, const QByteArray& status) {
    Route r;
    r.status = status;
    r.body = body;
    routes_[path] = r;
}

void TestHttpServer::Redirect(const QByteArray& path, const QByteArray& location,
                              const QByteArray& status) {
    Route r;
    r.status = status;
    r.headers = {"Location: " + location};
    r.body = "moved";
    routes_[path] = r;
}

void TestHttpServer::OnConnection() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        if (closeAtOnce_) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        pending_[socket] = {};
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            pending_.remove(socket);
            socket->deleteLater();
        });
    }
}

void TestHttpServer::OnReadable(QTcpSocket* socket) {
    if (!pending_.contains(socket)) return;
    QByteArray& buf = pending_[socket];
    buf += socket->readAll();
    const qsizetype end = buf.indexOf("\r\n\r\n");
    if (end < 0) return;
    QList<QByteArray> lines = buf.left(end).split('\n');
    for (QByteArray& l : lines) l = l.trimmed();
    Request req;
    req.requestLine = lines.value(0);
    req.headers = lines.mid(1);
    pending_.remove(socket);  // later bytes on this connection are ignored
    requests.append(req);
    if (onRequest) onRequest(req);
    const QList<QByteArray> parts = req.requestLine.split(' ');
    Answer(socket, parts.value(1));
}

void TestHttpServer::Answer(QTcpSocket* socket, const QByteArray& path) {
    const auto it = routes_.constFind(path);
    Route route;
    if (it == routes_.constEnd()) {
        route.status = "404 Not Found";
        route.body = "<html><body>Not Found</body></html>\r\n";
    } else {
        route = *it;
    }
    if (route.behaviour == Behaviour::NeverAnswer) return;
    if (route.delayMs > 0) {
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(route.delayMs, this, [this, guard, route] {
            if (guard) Respond(guard, route);
        });
        return;
    }
    Respond(socket, route);
}

void TestHttpServer::Respond(QTcpSocket* socket, const Route& route) {
    QByteArray head = "HTTP/1.0 " + route.status + "\r\n";
    for (const QByteArray& h : route.headers) head += h + "\r\n";
    head += "\r\n";
    socket->write(head);
    if (route.behaviour == Behaviour::EndlessBody) {
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { FeedEndless(socket); });
        FeedEndless(socket);
        return;
    }
    if (route.behaviour == Behaviour::Drip) {
        Drip(socket, route);
        return;
    }
    socket->write(route.body);
    socket->disconnectFromHost();
}

void TestHttpServer::Drip(QTcpSocket* socket, const Route& route) {
    auto* timer = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    connect(timer, &QTimer::timeout, socket, [this, socket, timer, route, sent] {
        if (socket->state() != QAbstractSocket::ConnectedState) {
            timer->stop();
            return;
        }
        ++drips;
        if (route.body.isEmpty()) {
            socket->write(QByteArray(route.dripBytes, 'x'));
            return;
        }
        socket->write(route.body.mid(*sent, route.dripBytes));
        *sent += route.dripBytes;
        if (*sent >= route.body.size()) {
            timer->stop();
            socket->disconnectFromHost();
        }
    });
    timer->start(route.dripMs);
}

void TestHttpServer::FeedEndless(QTcpSocket* socket) {
    if (socket->state() != QAbstractSocket::ConnectedState) return;
    if (socket->bytesToWrite() < 64 * 1024) socket->write(QByteArray(16 * 1024, 'x'));
}
