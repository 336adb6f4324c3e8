#pragma once
#include <QWidget>

namespace ui {

// A plain child window in one colour, without bevel or caption; it clips what lies in it.
class Panel : public QWidget {
    Q_OBJECT
public:
    explicit Panel(QWidget* parent, const QColor& color = Qt::white);

signals:
    void Resized();

protected:
    void resizeEvent(QResizeEvent* e) override;
};

}  // namespace ui
