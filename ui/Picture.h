#pragma once
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include "ui/SkinPictures.h"

class QMenu;

namespace ui {

// A bitmap picture that can act as a button. Presses and releases of any mouse
// button are reported; a click is a left press and release over the picture, and it
// is reported before the release, so a command runs before the released look is
// copied in. The second press of a double-click is a press but no click. A picture whose input is disabled lets the mouse through to whatever
// lies beneath it, but keeps its hint.
class Picture : public QWidget {
    Q_OBJECT
public:
    explicit Picture(QWidget* parent);

    // Copies a picture in. With auto-size on the component takes the picture's size.
    void SetPicture(const QImage& image);
    // The skin picture `name` (see Skin), decoded only when it is first drawn or asked
    // for: most windows start hidden. Its size is known at once.
    void SetSkinPicture(const QString& name);
    const QImage& picture() const;

    void SetAutoSize(bool on);
    void SetStretch(bool on);
    // Pixels of the colour of the picture's lower-left pixel are not drawn.
    void SetTransparent(bool on);
    void SetInputEnabled(bool on);
    bool InputEnabled() const { return inputEnabled_; }
    void SetHint(const QString& hint) { setToolTip(hint); }
    // The context menu that opens on a right-button release over the picture.
    void SetPopupMenu(QMenu* menu) { popup_ = menu; }
    QMenu* PopupMenu() const { return popup_; }
    // What a completed left click does: the picture's command, in its turn (ui/Commands.h).
    // Space, Enter and a screen reader's action run it too, while the picture takes input.
    void Activate();
    // The command runs at once, never held (the one that ends the program).
    void SetActsAtOnce(bool on) { actsAtOnce_ = on; }

signals:
    void MouseDown(Qt::MouseButton button, QPoint pos);
    void MouseUp(Qt::MouseButton button, QPoint pos);
    void MouseMove(QPoint pos);
    void Click();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void Rebuild();
    void KeyOut() const;
    void Decode() const;

    QString pending_;  // skin picture not yet decoded into image_
    QSize pendingSize_;
    mutable QImage image_;
    mutable QImage shown_;  // image_ with its transparent colour keyed out
    bool autoSize_ = false;
    bool stretch_ = false;
    bool transparent_ = false;
    bool inputEnabled_ = true;
    bool leftDown_ = false;
    bool actsAtOnce_ = false;
    QPointer<QMenu> popup_;
};

// A skin picture (by name, see Skin) placed at `where`; with autoSize the picture's own
// size wins over the stored one.
Picture* MakeSkinPicture(QWidget* parent, const QString& skin, const QRect& where, bool autoSize = false);
Picture* MakeSkinPicture(QWidget* parent, Pic skin, const QRect& where, bool autoSize = false);

}  // namespace ui
