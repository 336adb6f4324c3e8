#include "app/ErrorBox.h"

#include <QApplication>
#include <QMessageBox>

namespace app {

namespace {
std::function<void(const QString&)>& Hook() {
    static std::function<void(const QString&)> hook;
    return hook;
}
}  // namespace

QString ErrorBoxText(const QString& message) {
    // Compared as the 8-bit text it was: every non-ASCII character lies above ".".
    if (!message.isEmpty() && message.back().unicode() > u'.') return message + QLatin1Char('.');
    return message;
}

void ShowErrorBox(const QString& message) {
    const QString text = ErrorBoxText(message);
    if (Hook()) {
        Hook()(text);
        return;
    }
    QWidget* active = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    if (active) active->activateWindow();
}

void SetErrorBoxHookForTesting(std::function<void(const QString&)> hook) { Hook() = std::move(hook); }

}  // namespace app
