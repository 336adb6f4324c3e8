#include "desktop/SingleInstance.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include "desktop/Mpris.h"

namespace desktop {

HandOver HandOverToRunningPlayer(const QStringList& uris, int deadlineMs) {
    if (!SessionHasBus()) return HandOver::NoPlayer;
    // A connection of its own, closed again: the program's shared session connection may
    // be made only once the real application object stands.
    const QString name = QStringLiteral("drovix-hand-over");
    HandOver result = HandOver::NoPlayer;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        if (bus.isConnected()) {
            QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kMprisService),
                                                               QString::fromLatin1(kMprisPath),
                                                               QString::fromLatin1(kInstanceInterface),
                                                               QStringLiteral("HandOver"));
            call << uris;
            // No player: the bus answers at once that nobody has the name.
            call.setAutoStartService(false);
            const QDBusMessage reply = bus.call(call, QDBus::Block, deadlineMs);
            if (reply.type() == QDBusMessage::ReplyMessage)
                result = HandOver::Taken;
            else if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") &&
                     reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
                result = HandOver::Failed;
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return result;
}

}  // namespace desktop
