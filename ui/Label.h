#pragma once
#include <QLabel>

namespace ui {

// A one-line text label on an opaque background. Fixed-size labels cut a longer text
// off at their right edge; auto-sized ones take the size of their text. That size is
// measured while the label shows, not in a hidden window: measuring a text loads the
// fonts, which would hold up the main window's first showing.
// Its text is always plain text. A disabled label draws its text in the platform's
// disabled colour, whatever its font colour; the second press of a double-click is no click.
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
    // An auto-sized label whose text would pass `right` (in its parent) takes a smaller
    // pixel size, down to 8, so that a wider substitute face still fits.
    void SetFitRight(int right);
    void SetCaption(const QString& text);
    // What a completed left click does: the label's command, in its turn (ui/Commands.h).
    // Space, Enter and a screen reader's action run it too, while the label is enabled.
    void Activate();

signals:
    void Click();
    void MouseMove(QPoint pos);

protected:
    void showEvent(QShowEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void FitText();  // the text's size now, or when the label next shows

    bool autoSize_ = false;
    bool sizeDue_ = false;
    int fitRight_ = 0;
    bool leftDown_ = false;
};

}  // namespace ui
