#include "ui/Components.h"

#include <QMenu>
#include <QPushButton>

#include "ui/Accessible.h"
#include "ui/Label.h"
#include "ui/Memo.h"
#include "ui/Picture.h"
#include "ui/Skin.h"
#include "ui/SkinButton.h"
#include "ui/SkinWindow.h"

namespace ui {

QWidget* Components::Find(std::string_view name) const {
    for (const auto& [n, w] : widgets_)
        if (n == name) return w;
    return nullptr;
}

namespace {

template <class P>
P* MakePicture(QWidget* parent, const Component& row, QMenu* popup) {
    auto* p = new P(parent);
    p->setGeometry(row.stored);
    p->SetAutoSize(row.Has(kAutoSize));
    p->SetSkinPicture(SkinName(row.picture));
    p->SetStretch(row.Has(kStretch));
    p->SetTransparent(row.Has(kTransparent));
    if (row.Has(kInputOff)) p->SetInputEnabled(false);
    if (row.Has(kPopup)) p->SetPopupMenu(popup);
    return p;
}

// A row's role, Auto made what it stands for.
Role RoleOf(const Component& row) {
    if (row.role != Role::Auto) return row.role;
    if (row.kind == Kind::Toggle) return Role::CheckBox;
    if (!row.spoken.empty() && (row.kind == Kind::Picture || row.kind == Kind::Button)) return Role::Button;
    return Role::Auto;
}

Label* MakeLabel(QWidget* parent, const Component& row) {
    auto* l = new Label(parent, Text(row.text));
    l->setGeometry(row.stored);
    l->SetAutoSize(row.Has(kAutoSize));
    if (row.Has(kBold)) l->SetBold(true);
    if (row.Has(kUnderline)) l->SetUnderline(true);
    return l;
}

}  // namespace

Components BuildComponents(QWidget* window, std::span<const Component> table, QMenu* popup,
                           const MakeCustomComponent& custom) {
    Components built;
    for (const Component& row : table) {
        if (row.kind == Kind::Look) continue;  // part of its button
        QWidget* parent = row.parent.empty() ? window : built.Find(row.parent);
        if (!parent) throw std::logic_error("component " + std::string(row.name) + " lies in one built after it");
        QWidget* w = nullptr;
        switch (row.kind) {
        case Kind::Picture:
            if (row.looks.empty()) {
                w = MakePicture<Picture>(parent, row, popup);
            } else {
                auto* b = MakePicture<SkinButton>(parent, row, popup);
                b->SetLooks(Look(ui::Find(table, row.looks.first).picture), Look(ui::Find(table, row.looks.second).picture));
                w = b;
            }
            break;
        case Kind::Toggle: {
            auto* t = MakePicture<ToggleButton>(parent, row, popup);
            t->SetLooks(Look(ui::Find(table, row.looks.first).picture), Look(ui::Find(table, row.looks.second).picture));
            w = t;
            break;
        }
        case Kind::Look:
            break;
        case Kind::Label:
            w = MakeLabel(parent, row);
            break;
        case Kind::Button: {
            auto* b = new QPushButton(Text(row.text), parent);
            b->setGeometry(row.stored);
            b->setFocusPolicy(Qt::NoFocus);
            w = b;
            break;
        }
        case Kind::Memo: {
            auto* m = new Memo(parent);  // starts with one empty line
            m->setGeometry(row.stored);
            w = m;
            break;
        }
        case Kind::Custom:
            if (!custom) throw std::logic_error("no maker for component " + std::string(row.name));
            w = custom(row, parent);
            w->setGeometry(row.stored);
            break;
        }
        w->setObjectName(Text(row.name));
        if (!row.hint.empty()) w->setToolTip(Text(row.hint));
        if (row.Has(kHidden)) w->hide();
        if (!row.spoken.empty()) w->setAccessibleName(Text(row.spoken));
        if (const Role role = RoleOf(row); role != Role::Auto) SetControlRole(w, role);
        if (auto* skinWindow = qobject_cast<SkinWindow*>(window); skinWindow && row.Has(kEscape))
            skinWindow->SetEscapeControl(qobject_cast<Picture*>(w));
        built.Add(row.name, w);
    }
    // Its band picture is built after it.
    for (const Component& row : table)
        if (row.role == Role::Progress) WatchBands(built.Find(row.name));
    return built;
}

void PlaceComponents(QWidget* window, std::span<const Component> table) {
    for (const Component& row : table) {
        if (row.placed.isNull()) continue;
        QWidget* parent =
            row.parent.empty() ? window : window->findChild<QWidget*>(Text(row.parent), Qt::FindDirectChildrenOnly);
        QWidget* w = parent ? parent->findChild<QWidget*>(Text(row.name), Qt::FindDirectChildrenOnly) : nullptr;
        if (!w) continue;
        if (row.Has(kAutoSize))
            w->move(row.placed.topLeft());
        else
            w->setGeometry(row.placed);
    }
}

}  // namespace ui
