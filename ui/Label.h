#pragma once
#include <QLabel>

namespace ui {

// A one-line text label on an opaque background. Fixed-size labels cut a longer text
// off at their right edge; auto-sized ones take the size of their text.
class Label : public QLabel {
    Q_OBJECT
public:
    Label(QWidget* parent, const QString& text = {});

    void SetFontColor(const QColor& color);
    QColor FontColor() const;
    void SetBackground(const QColor& color);
    void SetUnderline(bool on);
    void SetBold(bool on);
    void SetAutoSize(bool on);
    void SetCaption(const QString& text);

signals:
    void Click();
    void MouseMove(QPoint pos);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    bool autoSize_ = false;
    bool leftDown_ = false;
};

}  // namespace ui
