#include "ui/SkinWindow.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

#include "platform/DesktopWindow.h"

namespace ui {

// A window with an owner is a tool window of it: transient for it (it stays above it and
// goes with it), and no taskbar entry of its own.
SkinWindow::SkinWindow(int left, int top, int width, int height, QWidget* owner)
    : QWidget(owner, (owner ? Qt::Tool : Qt::Window) | Qt::FramelessWindowHint), home_(left, top) {
    setWindowTitle(QApplication::applicationName());
    setFixedSize(width, height);
    move(home_);
}

void SkinWindow::Show() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

bool SkinWindow::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        if (QWidget* w = HintWidgetAt(this, help->pos())) {
            QToolTip::showText(help->globalPos(), w->toolTip(), w);
        } else {
            QToolTip::hideText();
            e->ignore();
        }
        return true;
    }
    return QWidget::event(e);
}

void SkinWindow::showEvent(QShowEvent* e) {
    if (parentWidget() && !e->spontaneous()) platform::KeepOffTaskbar(this);
    QWidget::showEvent(e);
    if (!e->spontaneous()) OnShown();
}

void SkinWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    OnResized();
}

void SkinWindow::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    // A window manager may place a new window where it likes; ours stand where they were put.
    if (pos() != home_ && !isMinimized()) move(home_);
}

QWidget* HintWidgetAt(QWidget* root, const QPoint& pos) {
    const auto kids = root->children();
    for (auto it = kids.crbegin(); it != kids.crend(); ++it) {
        auto* w = qobject_cast<QWidget*>(*it);
        if (!w || w->isWindow() || !w->isVisible() || !w->geometry().contains(pos)) continue;
        if (QWidget* inner = HintWidgetAt(w, pos - w->pos())) return inner;
        if (!w->toolTip().isEmpty()) return w;
        // A picture that covers the point hides what lies beneath it, hint or not,
        // unless it lets the mouse through and has no hint of its own.
        if (!w->testAttribute(Qt::WA_TransparentForMouseEvents)) return nullptr;
    }
    return nullptr;
}

}  // namespace ui
