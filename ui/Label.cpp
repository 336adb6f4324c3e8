#include "ui/Label.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "ui/Accessible.h"
#include "ui/Commands.h"
#include "ui/Keyboard.h"

namespace ui {

Label::Label(QWidget* parent, const QString& text) : QLabel(text, parent) {
    setMouseTracking(true);
    setAutoFillBackground(true);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setMargin(0);
    setIndent(0);
    SetBackground(Qt::white);
    SetFontColor(Qt::black);
}

void Label::SetFontColor(const QColor& color) {
    // The disabled group keeps the platform's colour.
    QPalette p = palette();
    p.setColor(QPalette::Active, QPalette::WindowText, color);
    p.setColor(QPalette::Inactive, QPalette::WindowText, color);
    setPalette(p);
}

QColor Label::FontColor() const { return palette().color(QPalette::Active, QPalette::WindowText); }

void Label::SetBackground(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
}

void Label::SetUnderline(bool on) {
    QFont f = font();
    f.setUnderline(on);
    setFont(f);
    FitText();
}

void Label::SetBold(bool on) {
    QFont f = font();
    f.setBold(on);
    setFont(f);
    FitText();
}

void Label::SetAutoSize(bool on) {
    autoSize_ = on;
    FitText();
}

void Label::SetFitRight(int right) {
    fitRight_ = right;
    FitText();
}

void Label::SetCaption(const QString& t) {
    setText(t);
    FitText();
}

void Label::FitText() {
    if (!autoSize_) return;
    if (!isVisible()) {
        sizeDue_ = true;
        // Otherwise Qt measures a never-resized child itself when it is shown.
        setAttribute(Qt::WA_Resized);
        return;
    }
    sizeDue_ = false;
    adjustSize();
    QFont f = font();
    for (int px = f.pixelSize() - 1; fitRight_ > 0 && px >= 8 && x() + width() > fitRight_; --px) {
        f.setPixelSize(px);
        setFont(f);
        adjustSize();
    }
}

void Label::showEvent(QShowEvent* e) {
    if (sizeDue_) FitText();
    QLabel::showEvent(e);
}

void Label::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) leftDown_ = true;
}

void Label::mouseReleaseEvent(QMouseEvent* e) {
    const bool click = e->button() == Qt::LeftButton && leftDown_ && rect().contains(e->position().toPoint());
    if (e->button() == Qt::LeftButton) leftDown_ = false;
    if (click) Activate();
}

void Label::Activate() {
    if (!CommandsWaiting()) {
        emit Click();
        return;
    }
    RunCommand([self = QPointer<Label>(this)] {
        if (self && self->isEnabled()) emit self->Click();
    });
}

void Label::keyPressEvent(QKeyEvent* e) {
    if (!IsActivationKey(e) || !IsFocusControl(this)) return QLabel::keyPressEvent(e);
    NoteKeyboardUse(this);
    if (isEnabled()) Activate();
}

void Label::paintEvent(QPaintEvent* e) {
    QLabel::paintEvent(e);
    if (!ShowsFocusLook(this)) return;
    QPainter p(this);
    DrawFocusLook(p, FocusLookRect(this));
}

void Label::mouseDoubleClickEvent(QMouseEvent*) {}

void Label::mouseMoveEvent(QMouseEvent* e) { emit MouseMove(e->position().toPoint()); }

}  // namespace ui
