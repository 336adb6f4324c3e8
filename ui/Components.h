#pragma once
#include <QString>
#include <QWidget>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/Layout.h"

class QMenu;

namespace ui {

// The widgets a window built from its layout table, found by their names.
class Components {
public:
    void Add(std::string_view name, QWidget* widget) { widgets_.emplace_back(name, widget); }
    QWidget* Find(std::string_view name) const;

    // The component `name` as a T; a name or kind the table does not have is a fault of
    // the program, not of its input.
    template <class T>
    T* Get(std::string_view name) const {
        T* w = qobject_cast<T*>(Find(name));
        if (!w) throw std::logic_error("layout has no component " + std::string(name) + " of that kind");
        return w;
    }

private:
    std::vector<std::pair<std::string_view, QWidget*>> widgets_;
};

// Makes a component of Kind::Custom, unplaced; the builder names and places it.
using MakeCustomComponent = std::function<QWidget*(const Component& row, QWidget* parent)>;

// Builds the table's components bottom to top at their stored places, each named after
// its row (objectName), with its picture, flags, hint and text. Rows with kPopup carry
// `popup`. A picture row with looks is a ui::SkinButton, a Toggle row a ui::ToggleButton;
// Look rows build nothing, their pictures go to the buttons that name them.
Components BuildComponents(QWidget* window, std::span<const Component> table, QMenu* popup = nullptr,
                           const MakeCustomComponent& custom = {});

// The creation step's placing: every row with a `placed` place goes there; a component
// that sizes itself to its picture is only moved.
void PlaceComponents(QWidget* window, std::span<const Component> table);

inline QString Text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace ui
