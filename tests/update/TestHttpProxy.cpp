#include "TestHttpProxy.h"

#include <QPointer>
#include <QTcpSocket>
#include <QUrl>

TestHttpProxy::TestHttpProxy() {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, &TestHttpProxy::OnConnection);
}

TestHttpProxy::~TestHttpProxy() {
    for (QTcpSocket* socket : findChildren<QTcpSocket*>()) {
        disconnect(socket, nullptr, this, nullptr);
        delete socket;
    }
}

QByteArray TestHttpProxy::Url() const { return "http://127.0.0.1:" + QByteArray::number(Port()); }

void TestHttpProxy::OnConnection() {
    while (QTcpSocket* client = server_.nextPendingConnection()) {
        client->setParent(this);
        connect(client, &QTcpSocket::readyRead, this, [this, client] { OnReadable(client); });
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    }
}

void TestHttpProxy::OnReadable(QTcpSocket* client) {
    if (client->property("relaying").toBool()) return;
    QByteArray head = client->property("head").toByteArray() + client->readAll();
    client->setProperty("head", head);
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) return;
    client->setProperty("relaying", true);
    const QByteArray requestLine = head.left(head.indexOf("\r\n"));
    requestLines.append(requestLine);
    const QList<QByteArray> parts = requestLine.split(' ');
    const QUrl url(QString::fromLatin1(parts.value(1)));
    if (parts.value(0) != "GET" || url.scheme() != "http") {
        client->write("HTTP/1.0 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
        client->disconnectFromHost();
        return;
    }
    // The request as the server expects it: its path instead of the absolute URL.
    const QByteArray path = url.path(QUrl::FullyEncoded).toLatin1() +
                            (url.hasQuery() ? "?" + url.query(QUrl::FullyEncoded).toLatin1() : QByteArray());
    const QByteArray request = parts.value(0) + ' ' + (path.isEmpty() ? "/" : path) + ' ' + parts.value(2) +
                               head.mid(requestLine.size());
    auto* upstream = new QTcpSocket(client);
    QPointer<QTcpSocket> guard(client);
    connect(upstream, &QTcpSocket::connected, upstream, [upstream, request] { upstream->write(request); });
    connect(upstream, &QTcpSocket::readyRead, upstream, [upstream, guard] {
        if (guard) guard->write(upstream->readAll());
    });
    connect(upstream, &QTcpSocket::disconnected, upstream, [upstream, guard] {
        if (!guard) return;
        guard->write(upstream->readAll());
        guard->disconnectFromHost();
    });
    connect(upstream, &QTcpSocket::errorOccurred, upstream, [upstream, guard](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError || !guard) return;
        if (upstream->state() != QAbstractSocket::ConnectedState) guard->write("HTTP/1.0 502 Bad Gateway\r\n\r\n");
        guard->disconnectFromHost();
    });
    upstream->connectToHost(url.host(), quint16(url.port(80)));
}
