#include "ui/SkinWindow.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QHelpEvent>
#include <QScreen>
#include <QToolTip>
#include <QWindow>
#include <algorithm>

#include "platform/DesktopWindow.h"
#include "ui/Accessible.h"
#include "ui/Components.h"
#include "ui/Keyboard.h"
#include "ui/Picture.h"
#include "ui/ProgramIcon.h"

namespace ui {

namespace {
// The available area of the screen the place lies on (window managers keep panels off it).
QRect AvailableArea(const QRect& place) {
    QScreen* screen = QGuiApplication::screenAt(place.center());
    if (!screen) screen = QGuiApplication::screenAt(place.topLeft());
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : place;
}
}  // namespace

// A plain window even with an owner: a tool or transient window would be kept above the
// owner, covering its buttons, and the owner could never come forward.
SkinWindow::SkinWindow(int left, int top, int width, int height, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint), home_(left, top), spot_(home_) {
    InstallAccessibility();
    setWindowTitle(QApplication::applicationName());
    setWindowIcon(ProgramIcon());
    setFixedSize(width, height);
    move(home_);
}

SkinWindow::SkinWindow(const WindowLayout& layout, QWidget* owner) : SkinWindow(layout.place, owner) {
    setAccessibleName(Text(layout.spoken));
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

void SkinWindow::setVisible(bool visible) {
    // Placed before the native window is made: some window managers (weston's for X
    // clients) take a new window's first position, not a later move before it maps.
    if (visible && !isVisible()) {
        spot_ = FitInto(QRect(home_, size()), AvailableArea(QRect(home_, size())));
        if (pos() != spot_) move(spot_);
    }
    QWidget::setVisible(visible);
}

void SkinWindow::showEvent(QShowEvent* e) {
    if (!e->spontaneous()) {
        // Before the window maps: what the window manager is told.
        if (parentWidget()) {
            // Qt makes a window with a parent transient for it.
            if (QWindow* w = windowHandle()) w->setTransientParent(nullptr);
            platform::KeepOffTaskbar(this);
        }
    }
    if (!e->spontaneous()) PutInReadingOrder(this);  // the creation step has placed everything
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
    if (pos() != spot_ && !isMinimized()) move(spot_);
}

void SkinWindow::keyPressEvent(QKeyEvent* e) {
    NoteKeyboardUse(this);
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    if (e->key() == Qt::Key_Escape && mods == Qt::NoModifier && escape_) {
        escape_->Activate();
        return;
    }
    if (HandleWindowKey(this, e)) return;
    QWidget::keyPressEvent(e);
}

void SkinWindow::contextMenuEvent(QContextMenuEvent* e) {
    // The Menu key's own event, when the platform sends one; the key itself already opened it.
    if (e->reason() == QContextMenuEvent::Keyboard) return e->accept();
    QWidget::contextMenuEvent(e);
}

bool SkinWindow::focusNextPrevChild(bool next) {
    NoteKeyboardUse(this);
    return FocusNextControl(this, next) || QWidget::focusNextPrevChild(next);
}

QPoint FitInto(const QRect& wanted, const QRect& area) {
    const auto fit = [](int at, int size, int low, int high) {
        if (at + size - 1 > high) at = high - size + 1;
        return std::max(at, low);
    };
    return {fit(wanted.x(), wanted.width(), area.left(), area.right()),
            fit(wanted.y(), wanted.height(), area.top(), area.bottom())};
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
