#pragma once
#include <QPointer>
#include <QWidget>

#include "ui/Layout.h"
#include "ui/Picture.h"

namespace ui {

// A borderless window at a fixed screen position and size that nothing moves or
// resizes. With an owner it lives as long as the owner and shares its taskbar entry,
// but it is no window of the owner's: the window manager keeps neither above the other.
// Pictures that are disabled still show their hints (see event()). Its controls are
// reached with Tab in reading order and run with Space or Enter (ui/Keyboard.h).
// It carries the program's icon.
class SkinWindow : public QWidget {
    Q_OBJECT
public:
    SkinWindow(int left, int top, int width, int height, QWidget* owner = nullptr);
    // At `place`: its top left corner on the screen and its client size.
    explicit SkinWindow(const QRect& place, QWidget* owner = nullptr)
        : SkinWindow(place.x(), place.y(), place.width(), place.height(), owner) {}
    // At the layout's place, with its name for a screen reader.
    explicit SkinWindow(const WindowLayout& layout, QWidget* owner = nullptr);

    // Makes the window visible, not modal, and brings it to the front.
    void Show();

    void setVisible(bool visible) override;

    // The picture Escape runs, as a click on it would: the window's close picture.
    void SetEscapeControl(Picture* picture) { escape_ = picture; }

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    bool focusNextPrevChild(bool next) override;

    // Hooks for the window's FormShow/FormResize handlers.
    virtual void OnShown() {}
    virtual void OnResized() {}

private:
    QPoint home_;  // the fixed place
    QPoint spot_;  // where it stands: home_, or as near to it as the screen allows
    QPointer<Picture> escape_;
};

// The top left corner for a window that wants to stand at `wanted` within `area`: the
// same place where it fits, else moved just enough to lie inside (a window larger than
// the area keeps its left or top edge at the area's).
QPoint FitInto(const QRect& wanted, const QRect& area);

// The topmost visible descendant of `root` under `pos` that has a tooltip, whether
// or not it takes mouse input.
QWidget* HintWidgetAt(QWidget* root, const QPoint& pos);

}  // namespace ui
