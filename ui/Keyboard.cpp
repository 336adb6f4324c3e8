#include "ui/Keyboard.h"

#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "ui/Accessible.h"
#include "ui/Picture.h"

namespace ui {

namespace {

constexpr char kCuesProperty[] = "uiKeyboardCues";
const QColor kNavy(0, 0, 128);

// The window's controls, in reading order.
std::vector<QWidget*> Controls(QWidget* window) {
    std::vector<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (IsFocusControl(w) && w->window() == window) controls.push_back(w);
    std::stable_sort(controls.begin(), controls.end(), [window](QWidget* a, QWidget* b) {
        const QPoint pa = a->mapTo(window, QPoint(0, 0)), pb = b->mapTo(window, QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return controls;
}

bool TakesFocus(const QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled();
}

// The next (or previous) list item of the focused one in reading order.
bool MoveInList(QWidget* window, bool forward) {
    QWidget* focused = window->focusWidget();
    if (!focused || ControlRole(focused) != Role::ListItem) return false;
    std::vector<QWidget*> items;
    for (QWidget* w : Controls(window))
        if (ControlRole(w) == Role::ListItem && TakesFocus(w)) items.push_back(w);
    auto at = std::find(items.begin(), items.end(), focused);
    if (at == items.end()) return false;
    if (forward && at + 1 != items.end()) (*(at + 1))->setFocus(Qt::TabFocusReason);
    if (!forward && at != items.begin()) (*(at - 1))->setFocus(Qt::BacktabFocusReason);
    return true;  // at the first or last one the key does nothing
}

}  // namespace

bool ShowsFocusLook(const QWidget* w) { return w->hasFocus() && w->window()->property(kCuesProperty).toBool(); }

void DrawFocusLook(QPainter& p, const QRect& r) {
    if (r.width() < 1 || r.height() < 1) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    const auto dot = [&](int x, int y) { p.fillRect(QRect(x, y, 1, 1), (x + y) % 2 ? Qt::white : kNavy); };
    for (int x = r.left(); x <= r.right(); ++x) {
        dot(x, r.top());
        if (r.bottom() != r.top()) dot(x, r.bottom());
    }
    for (int y = r.top() + 1; y < r.bottom(); ++y) {
        dot(r.left(), y);
        if (r.right() != r.left()) dot(r.right(), y);
    }
    p.restore();
}

QRect FocusLookRect(const QWidget* w) {
    const QRect seen = w->visibleRegion().boundingRect();
    return seen.isEmpty() ? w->rect() : seen;
}

void NoteKeyboardUse(QWidget* w) {
    QWidget* window = w->window();
    if (window->property(kCuesProperty).toBool()) return;
    window->setProperty(kCuesProperty, true);
    if (QWidget* f = window->focusWidget()) f->update();
}

bool IsActivationKey(const QKeyEvent* e) {
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    return !e->isAutoRepeat() && mods == Qt::NoModifier &&
           (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter);
}

void PutInReadingOrder(QWidget* window) {
    const std::vector<QWidget*> controls = Controls(window);
    for (std::size_t i = 1; i < controls.size(); ++i) QWidget::setTabOrder(controls[i - 1], controls[i]);
}

namespace {

// The control after (or before) `from` in reading order that takes input; `from` itself
// need not take it any more.
QWidget* NextControl(QWidget* window, QWidget* from, bool next) {
    const std::vector<QWidget*> controls = Controls(window);
    const auto n = std::ptrdiff_t(controls.size());
    const auto at = std::find(controls.begin(), controls.end(), from) - controls.begin();
    const std::ptrdiff_t start = at < n ? at : (next ? -1 : n);  // not a control: from the ends
    for (std::ptrdiff_t step = 1; step <= n; ++step) {
        const std::ptrdiff_t i = ((start + (next ? step : -step)) % n + n) % n;
        if (TakesFocus(controls[std::size_t(i)])) return controls[std::size_t(i)];
    }
    return nullptr;
}

}  // namespace

bool FocusNextControl(QWidget* window, bool next) {
    QWidget* to = NextControl(window, window->focusWidget(), next);
    if (!to) return false;
    to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void MoveFocusOn(QWidget* w) {
    if (!w->hasFocus()) return;
    QWidget* to = NextControl(w->window(), w, true);
    if (to && to != w)
        to->setFocus(Qt::TabFocusReason);
    else
        w->clearFocus();
}

bool OpenMenuFromKeyboard(QWidget* window) {
    QWidget* at = window->focusWidget();
    auto* picture = qobject_cast<Picture*>(at);
    QMenu* menu = picture ? picture->PopupMenu() : nullptr;
    if (!menu) {
        // The focused control carries none: the window's, which its background carries.
        for (Picture* p : window->findChildren<Picture*>())
            if (p->PopupMenu()) {
                menu = p->PopupMenu();
                break;
            }
    }
    if (!menu) return false;
    if (!at) at = window;
    menu->exec(at->mapToGlobal(QPoint(0, at->height())));
    return true;
}

bool HandleWindowKey(QWidget* window, QKeyEvent* e) {
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    if ((e->key() == Qt::Key_Menu && mods == Qt::NoModifier) || (e->key() == Qt::Key_F10 && mods == Qt::ShiftModifier))
        return OpenMenuFromKeyboard(window);
    if (mods == Qt::NoModifier && (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down))
        return MoveInList(window, e->key() == Qt::Key_Down);
    return false;
}

}  // namespace ui
