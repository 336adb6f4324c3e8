#include "ui/Memo.h"

#include <QPlainTextEdit>

namespace ui {

Memo::Memo(QWidget* parent) : QWidget(parent) {}

QPlainTextEdit* Memo::Editor() const {
    if (!editor_) {
        auto* self = const_cast<Memo*>(this);
        editor_ = new QPlainTextEdit(self);
        editor_->setGeometry(self->rect());
        editor_->show();
    }
    return editor_;
}

void Memo::setPlainText(const QString& text) { Editor()->setPlainText(text); }

QString Memo::toPlainText() const { return Editor()->toPlainText(); }

QTextDocument* Memo::document() const { return Editor()->document(); }

void Memo::showEvent(QShowEvent* e) {
    Editor();
    QWidget::showEvent(e);
}

void Memo::resizeEvent(QResizeEvent* e) {
    if (editor_) editor_->setGeometry(rect());
    QWidget::resizeEvent(e);
}

}  // namespace ui
