#include "desktop/FileDrops.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "desktop/FileArguments.h"
#include "player/MainWindow.h"
#include "ui/Commands.h"

namespace desktop {
namespace {

// The local files a drop carries, in order; empty when it carries anything else.
QStringList DroppedFiles(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    QStringList names;
    for (const QUrl& url : data->urls()) {
        const UriName n = NameFromUri(QString::fromLatin1(url.toEncoded()));
        // One foreign URL refuses the whole drop: two local files and an http link give an empty
        // list.
        if (n.kind != UriName::Kind::LocalFile) return {};
        names << n.name;
    }
    return names;
}

class DropTarget : public QObject {
public:
    DropTarget(QWidget* window, MainWindow& player) : QObject(window), player_(&player) {}

    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(e);
            if (DroppedFiles(drag->mimeData()).isEmpty()) {
                drag->ignore();
            } else {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(e);
            const QStringList names = DroppedFiles(drop->mimeData());
            if (names.isEmpty() || !player_) {
                drop->ignore();
                return true;
            }
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            // After the drop has been answered: the source waits for that answer, and an
            // error box must not keep it waiting.
            QPointer<MainWindow> player = player_;
            QMetaObject::invokeMethod(
                player_,
                [player, names] {
                    // A drop is a command like a click: it takes its turn.
                    ui::RunCommand([player, names] {
                        if (player) OpenHandedOverFiles(*player, names);
                    });
                },
                Qt::QueuedConnection);
            return true;
        }
        default: return false;
        }
    }

private:
    // Null once the player window is destroyed; a drop after that is ignored.
    QPointer<MainWindow> player_;
};

}  // namespace

void AcceptFileDrops(QWidget* window, MainWindow& player) {
    window->setAcceptDrops(true);
    // The window owns the filter as its QObject parent, so the filter goes when the window does.
    window->installEventFilter(new DropTarget(window, player));
}

}  // namespace desktop
