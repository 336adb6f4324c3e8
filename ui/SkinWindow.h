#pragma once
#include <QWidget>

namespace ui {

// A borderless window at a fixed screen position and size that nothing moves or
// resizes. With an owner it belongs to the owner's taskbar entry. Pictures that are disabled still show their hints (see event()).
class SkinWindow : public QWidget {
    Q_OBJECT
public:
    SkinWindow(int left, int top, int width, int height, QWidget* owner = nullptr);
    // At `place`: its top left corner on the screen and its client size.
    explicit SkinWindow(const QRect& place, QWidget* owner = nullptr)
        : SkinWindow(place.x(), place.y(), place.width(), place.height(), owner) {}

    // Makes the window visible, not modal, and brings it to the front.
    void Show();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;

    // Hooks for the window's FormShow/FormResize handlers.
    virtual void OnShown() {}
    virtual void OnResized() {}

private:
    QPoint home_;
};

// The topmost visible descendant of `root` under `pos` that has a tooltip, whether
// or not it takes mouse input.
QWidget* HintWidgetAt(QWidget* root, const QPoint& pos);

}  // namespace ui
