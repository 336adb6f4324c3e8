#include "about/MessageDialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>

#include "platform/HttpClient.h"

namespace about {
namespace {

// Sees the application's quit arrive. Quitting closes every window before the event loops
// stop, so a dialog the program's end closed would otherwise pass for one the user closed.
class QuitWatch : public QObject {
public:
    QuitWatch() { qApp->installEventFilter(this); }
    ~QuitWatch() override { qApp->removeEventFilter(this); }
    bool quitting = false;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (receiver == qApp && event->type() == QEvent::Quit) quitting = true;
        return false;
    }
};

std::function<void(MessageKind, const QString&)>& Hook() {
    static std::function<void(MessageKind, const QString&)> hook;
    return hook;
}
}  // namespace

void ShowMessageDialog(MessageKind kind, const QString& text) {
    if (Hook()) {
        Hook()(kind, text);
        return;
    }
    const bool info = kind == MessageKind::Information;
    QWidget* active = QApplication::activeWindow();
    QMessageBox box(info ? QMessageBox::Information : QMessageBox::Critical,
                    info ? QStringLiteral("Information") : QStringLiteral("Error"), text,
                    QMessageBox::Ok);
    // Parts of the text come from the server: never read them as rich text.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    // Waits in a loop of its own, to tell a closed dialog from the program's end, which
    // stops every event loop at once.
    QuitWatch quit;
    QEventLoop loop;
    bool closed = false;
    QObject::connect(&box, &QDialog::finished, &loop, [&] {
        closed = true;
        loop.quit();
    });
    box.show();
    if (!closed) loop.exec();
    if (!closed || quit.quitting) throw platform::ProgramEnding();
    if (active) active->activateWindow();
}

void SetMessageDialogHookForTesting(std::function<void(MessageKind, const QString&)> hook) {
    Hook() = std::move(hook);
}

}  // namespace about
