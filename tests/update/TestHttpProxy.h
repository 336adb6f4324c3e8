#pragma once
// A small forward HTTP proxy of the test's own, on 127.0.0.1 only, served from the test's
// thread like TestHttpServer: a GET of an absolute http URL is passed on to its server
// and the answer relayed back; a CONNECT (the tunnel an https URL asks for) is refused.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

class TestHttpProxy : public QObject {
    Q_OBJECT
public:
    TestHttpProxy();
    ~TestHttpProxy() override;

    quint16 Port() const { return server_.serverPort(); }
    // "http://127.0.0.1:<port>", as http_proxy names it.
    QByteArray Url() const;

    QList<QByteArray> requestLines;  // in the order they arrived

private:
    void OnConnection();
    void OnReadable(QTcpSocket* client);

    QTcpServer server_;
};
