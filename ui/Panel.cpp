#include "ui/Panel.h"

namespace ui {

Panel::Panel(QWidget* parent, const QColor& color) : QWidget(parent) {
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
    setAutoFillBackground(true);
}

void Panel::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    emit Resized();
}

}  // namespace ui
