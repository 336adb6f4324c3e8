#include "ui/Accessible.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QVariant>
#include <QWidget>

#include "ui/Label.h"
#include "ui/Panel.h"
#include "ui/Picture.h"
#include "ui/SkinButton.h"
#include "ui/SkinWindow.h"

namespace ui {

namespace {

constexpr char kRoleProperty[] = "uiControlRole";

QAccessible::Role QtRole(Role role) {
    switch (role) {
    case Role::Button: return QAccessible::Button;
    case Role::CheckBox: return QAccessible::CheckBox;
    case Role::ListItem: return QAccessible::ListItem;
    case Role::Link: return QAccessible::Link;
    case Role::Progress: return QAccessible::ProgressBar;
    case Role::Auto: break;
    }
    return QAccessible::Graphic;
}

// A picture, label or panel of the kit. Its role is read at every question: Qt makes the
// interface at the first event, which may come before the window has made it a control.
// A picture that is no control is a graphic, a label plain text, a panel a filler.
class ControlAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ControlAccessible(QWidget* w) : QAccessibleWidget(w) {}

    Role KitRole() const { return ControlRole(widget()); }
    QAccessible::Role role() const override {
        if (KitRole() != Role::Auto) return QtRole(KitRole());
        if (qobject_cast<const QLabel*>(widget())) return QAccessible::StaticText;
        if (qobject_cast<const Picture*>(widget())) return QAccessible::Graphic;
        return QAccessible::Client;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            if (auto* label = qobject_cast<const QLabel*>(widget())) return label->text();
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty()) return widget()->toolTip();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (auto* p = qobject_cast<const Picture*>(widget()); p && !p->InputEnabled()) {
            s.disabled = true;
            s.focusable = false;
        }
        if (auto* t = qobject_cast<const ToggleButton*>(widget())) {
            s.checkable = true;
            s.checked = t->IsOn();
        }
        return s;
    }

    QStringList actionNames() const override {
        switch (KitRole()) {
        case Role::Auto:
        case Role::Progress: return {};
        case Role::CheckBox: return {toggleAction()};
        default: return {pressAction()};
        }
    }
    void doAction(const QString& name) override {
        if (actionNames().contains(name)) Activate(widget());
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        return actionNames().contains(name) ? QStringList{QStringLiteral("space")} : QStringList{};
    }

    // The strip: its value is the band shown, and the band picture is part of it.
    bool IsBands() const { return KitRole() == Role::Progress; }
    int childCount() const override { return IsBands() ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int i) const override { return IsBands() ? nullptr : QAccessibleWidget::child(i); }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface && IsBands()) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QVariant currentValue() const override { return BandShown(widget()); }
    void setCurrentValue(const QVariant&) override {}  // only playback moves it
    QVariant maximumValue() const override { return BandCount(widget()); }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }
};

class WindowAccessible : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Window) {}
};

QAccessibleInterface* KitInterface(const QString&, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    if (!w) return nullptr;
    if (qobject_cast<SkinWindow*>(w)) return new WindowAccessible(w);
    if (qobject_cast<Picture*>(w) || qobject_cast<Label*>(w) || qobject_cast<Panel*>(w)) return new ControlAccessible(w);
    return nullptr;  // Qt's own
}

QWidget* BandPicture(const QWidget* viewport) {
    return viewport->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

// Tells a screen reader the strip's new value whenever its band picture moves.
class BandWatch : public QObject {
public:
    explicit BandWatch(QWidget* viewport) : QObject(viewport), viewport_(viewport) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Move && QAccessible::isActive()) {
            QAccessibleValueChangeEvent change(viewport_, BandShown(viewport_));
            QAccessible::updateAccessibility(&change);
        }
        return false;
    }

private:
    QWidget* viewport_;
};

}  // namespace

void InstallAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(KitInterface);
        return true;
    }();
    (void)installed;
}

void SetControlRole(QWidget* w, Role role) {
    w->setProperty(kRoleProperty, int(role));
    const auto* p = qobject_cast<const Picture*>(w);
    const bool takesInput = !p || p->InputEnabled();
    w->setFocusPolicy(IsFocusControl(w) && takesInput ? Qt::TabFocus : Qt::NoFocus);
}

Role ControlRole(const QWidget* w) {
    const QVariant v = w->property(kRoleProperty);
    return v.isValid() ? Role(v.toInt()) : Role::Auto;
}

bool IsFocusControl(const QWidget* w) {
    const Role r = ControlRole(w);
    return r != Role::Auto && r != Role::Progress;
}

void Activate(QWidget* control) {
    if (!control->isEnabled()) return;
    if (auto* p = qobject_cast<Picture*>(control)) {
        if (p->InputEnabled()) p->Activate();
    } else if (auto* l = qobject_cast<Label*>(control)) {
        l->Activate();
    } else if (auto* b = qobject_cast<QAbstractButton*>(control)) {
        b->click();
    }
}

void NoteDisabledChanged(QWidget* w) {
    if (!QAccessible::isActive()) return;
    QAccessible::State changed;
    changed.disabled = true;
    changed.focusable = true;
    QAccessibleStateChangeEvent e(w, changed);
    QAccessible::updateAccessibility(&e);
}

void NoteCheckedChanged(QWidget* w) {
    if (!QAccessible::isActive()) return;
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent e(w, changed);
    QAccessible::updateAccessibility(&e);
}

void WatchBands(QWidget* viewport) {
    if (QWidget* bands = BandPicture(viewport)) bands->installEventFilter(new BandWatch(viewport));
}

int BandShown(const QWidget* viewport) {
    const QWidget* bands = BandPicture(viewport);
    const int h = viewport->height();
    return bands && h > 0 ? 1 + (-bands->y()) / h : 0;
}

int BandCount(const QWidget* viewport) {
    const QWidget* bands = BandPicture(viewport);
    const int h = viewport->height();
    return bands && h > 0 ? bands->height() / h : 0;
}

}  // namespace ui
