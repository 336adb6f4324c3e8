#pragma once
#include <QRect>
#include <span>
#include <string_view>

#include "ui/SkinPictures.h"

// A window's components as data: what each is, where it is stored and where the
// creation step puts it. The windows build themselves from these tables, the skin tool
// draws its pictures to their sizes, and the layout test checks the one against the other.
namespace ui {

enum class Kind {
    Picture,  // ui::Picture; with looks, a ui::SkinButton
    Label,    // ui::Label
    Button,   // a push button
    Memo,     // a multi-line text box
    Custom,   // made by the window itself (a panel of its own kind)
    Toggle,   // ui::ToggleButton: a check box drawn as a picture
    Look,     // no component: a picture a button shows, named in the button's looks
};

// Component flags.
enum : unsigned {
    kAutoSize = 1u << 0,     // the picture's or text's own size wins over the stored one
    kStretch = 1u << 1,      // the picture is scaled to the component's size
    kTransparent = 1u << 2,  // pixels of the picture's lower-left colour are not drawn
    kHidden = 1u << 3,       // hidden when built
    kInputOff = 1u << 4,     // takes no mouse input when built (disabled button)
    kPopup = 1u << 5,        // carries the window's context menu
    kBold = 1u << 6,
    kUnderline = 1u << 7,
    kEscape = 1u << 8,  // Escape runs it: the close picture of a window other than the main one
};

// What a control is to a screen reader. Auto: a picture with a spoken name is a push
// button, a toggle a check box, anything else no control.
enum class Role { Auto, Button, CheckBox, ListItem, Link, Progress };

struct LookNames {
    std::string_view first, second;
    constexpr bool empty() const { return first.empty(); }
};

struct Component {
    std::string_view name;  // its object name, as the description and tests name it
    Kind kind = Kind::Picture;
    Pic picture = Pic::None;
    QRect stored;             // place and size as stored, in the parent's client area
    QRect placed = QRect();   // where the creation step puts it; null when it does not
    unsigned flags = 0;
    std::string_view hint = {};    // UTF-8
    std::string_view text = {};    // caption of a label or button, UTF-8
    std::string_view parent = {};  // the component it lies in; empty for the window
    // Rows of Kind::Look: a picture button's pressed and released looks, or a toggle's
    // on and off looks, in that order.
    LookNames looks = {};
    // The control's name for a screen reader, in Czech (UTF-8); empty: its text.
    std::string_view spoken = {};
    Role role = Role::Auto;

    // Where the component stands once the window is created.
    constexpr QRect Final() const { return placed.isNull() ? stored : placed; }
    constexpr bool Has(unsigned flag) const { return (flags & flag) != 0; }
};

struct WindowLayout {
    QRect place;  // top left corner on the screen, and client size
    std::span<const Component> components;  // bottom to top
    std::string_view spoken = {};  // the window's name for a screen reader, in Czech (UTF-8)
};

// The row named `name`; a name not in the table stops compilation where it is constant.
constexpr const Component& Find(std::span<const Component> table, std::string_view name) {
    for (const Component& c : table)
        if (c.name == name) return c;
    throw "no such component";
}
constexpr const Component& Find(const WindowLayout& window, std::string_view name) {
    return Find(window.components, name);
}

// Every look a row names is a Look row of the table, every Look row is some button's
// look, and every toggle has its two looks.
constexpr bool LooksResolve(std::span<const Component> table) {
    for (const Component& c : table) {
        for (std::string_view look : {c.looks.first, c.looks.second}) {
            if (look.empty()) continue;
            bool isLook = false;
            for (const Component& l : table)
                if (l.name == look) isLook = l.kind == Kind::Look;
            if (!isLook) return false;
        }
        if (c.kind == Kind::Toggle && (c.looks.first.empty() || c.looks.second.empty())) return false;
        if (c.kind != Kind::Look) continue;
        bool named = false;
        for (const Component& b : table)
            if (b.looks.first == c.name || b.looks.second == c.name) named = true;
        if (!named) return false;
    }
    return true;
}

}  // namespace ui
