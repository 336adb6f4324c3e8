#include "app/ErrorBox.h"

#include <QApplication>
#include <QMessageBox>
#include <algorithm>
#include <deque>

namespace app {

namespace {
std::function<void(const QString&)>& Hook() {
    static std::function<void(const QString&)> hook;
    return hook;
}

// The box on screen, and the failures that came while it was up. A box opened inside
// another's loop would nest without end when failures keep coming (a timer tick, a
// flood of commands), so they wait here and show one after another instead.
struct Boxes {
    bool open = false;
    QString shown;
    std::deque<QString> waiting;
};
Boxes& State() {
    static Boxes boxes;
    return boxes;
}

void Exec(const QString& text) {
    QWidget* active = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    if (active) active->activateWindow();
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
    Boxes& boxes = State();
    if (boxes.open) {
        // A repeat says nothing new; the first failures are kept, as the later ones are
        // most often their consequences.
        if (text != boxes.shown && boxes.waiting.size() < kMaxWaitingErrorBoxes &&
            std::find(boxes.waiting.begin(), boxes.waiting.end(), text) == boxes.waiting.end())
            boxes.waiting.push_back(text);
        return;
    }
    boxes.open = true;
    boxes.shown = text;
    struct Closed {
        ~Closed() {
            State().open = false;
            State().shown.clear();
        }
    } closed;
    Exec(text);
    while (!boxes.waiting.empty()) {
        boxes.shown = boxes.waiting.front();
        boxes.waiting.pop_front();
        Exec(boxes.shown);
    }
}

bool ErrorBoxOpen() { return State().open; }

void SetErrorBoxHookForTesting(std::function<void(const QString&)> hook) { Hook() = std::move(hook); }

}  // namespace app
