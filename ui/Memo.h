#pragma once
#include <QWidget>

class QPlainTextEdit;
class QTextDocument;

namespace ui {

// A multi-line text box. The editor behind it is built when its text is first set or
// read, or when it is shown: a text editor lays out its font as it is built, which would
// load the fonts at start-up for a box that is usually never shown.
class Memo : public QWidget {
    Q_OBJECT
public:
    explicit Memo(QWidget* parent);

    void setPlainText(const QString& text);
    QString toPlainText() const;
    QTextDocument* document() const;

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QPlainTextEdit* Editor() const;

    mutable QPlainTextEdit* editor_ = nullptr;
};

}  // namespace ui
