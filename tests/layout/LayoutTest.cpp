// Every window as its layout table has it: places, sizes, pictures, flags, hints, texts
// and the order bottom to top; and every skin picture of the program loads.
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

#include "about/AboutWindow.h"
#include "about/AboutWindowLayout.h"
#include "player/MainWindow.h"
#include "player/MainWindowLayout.h"
#include "playlist/PlaylistWindow.h"
#include "playlist/PlaylistWindowLayout.h"
#include "settings/SettingsWindow.h"
#include "settings/SettingsWindowLayout.h"
#include "support/TestMain.h"
#include "support/WindowSetFixture.h"
#include "ui/Components.h"
#include "ui/Label.h"
#include "ui/Memo.h"
#include "ui/Picture.h"
#include "ui/Skin.h"
#include "ui/SkinButton.h"
#include "video/VideoWindow.h"
#include "video/VideoWindowLayout.h"

namespace {

// The form is a function, not a pointer, because the windows are made anew for each test while
// this table is built once at program start. Calling it inside a test gives the current window.
struct Window {
    const char* name;
    QWidget* (*form)();
    const ui::WindowLayout* layout;
};

const Window kWindows[] = {
    {"Form1", [] { return static_cast<QWidget*>(mainWindow); }, &player::kMainWindowLayout},
    {"Form2", [] { return static_cast<QWidget*>(videoWindow); }, &video::kVideoWindowLayout},
    {"Form3", [] { return static_cast<QWidget*>(playlistWindow); }, &playlist::kPlaylistWindowLayout},
    {"Form4", [] { return static_cast<QWidget*>(aboutWindow); }, &about::kAboutWindowLayout},
    {"Form5", [] { return static_cast<QWidget*>(settingsWindow); }, &settings::kSettingsWindowLayout},
};

// What the windows' creation steps change after building: the about window shows its
// product page and update labels; the settings window's boxes take the stored options.
bool ShownByCreation(const QString& window, const QString& component) {
    // These two rows are hidden in the table but must be visible in the built window, so the
    // hidden check below makes an exception for them.
    return window == "Form4" && (component == "Label9" || component == "Label10");
}
// The settings window's boxes are its toggle rows: creation sets each to the stored option.
bool PictureSetByCreation(const ui::Component& row) {
    return row.kind == ui::Kind::Toggle;
}

// Looks among direct children alone, so a component built under the wrong parent counts as
// missing. A null parent gives null, which lets a nested lookup fail as a missing widget instead
// of a crash.
QWidget* ChildNamed(QWidget* parent, std::string_view name) {
    return parent ? parent->findChild<QWidget*>(ui::Text(name), Qt::FindDirectChildrenOnly) : nullptr;
}

}  // namespace

// Qt Test runs init and cleanup around every test function and every data row, so each row checks
// a freshly created set of windows and no test sees what another changed.
class LayoutTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WindowSetFixture> p_;

private slots:
    void init() { p_ = std::make_unique<WindowSetFixture>(); }
    void cleanup() { p_.reset(); }

    // Each picture of the enum loads, and the program holds no picture the enum lacks.
    void everyPictureLoads() {
        // Two lists are gathered, the names from the enum and the files in the resources, and
        // compared after sorting. Duplicates survive the sort, so two enum entries that share one
        // file fail as well.
        QStringList named;
        for (const auto& [pic, name] : ui::kPicNames) {
            QVERIFY2(!ui::Skin(pic).isNull(), name.data());
            QVERIFY2(!ui::SkinSize(ui::SkinName(pic)).isEmpty(), name.data());
            named << ui::SkinName(pic);
        }
        QStringList stored;
        for (const QString& f : QDir(QStringLiteral(":/skins")).entryList({QStringLiteral("*.bmp")}))
            stored << f.chopped(4);
        // Neither list comes in a promised common order, and only the contents matter.
        named.sort();
        stored.sort();
        QCOMPARE(named, stored);
    }

    void windowFollowsItsTable_data() {
        QTest::addColumn<int>("index");
        // The row carries an index because Qt Test calls the data function before init, when this
        // row's windows do not exist yet.
        for (int i = 0; i < int(std::size(kWindows)); ++i) QTest::newRow(kWindows[i].name) << i;
    }
    void windowFollowsItsTable() {
        QFETCH(int, index);
        const Window& window = kWindows[index];
        QWidget* form = window.form();
        QVERIFY(form);
        QCOMPARE(form->geometry(), window.layout->place);

        QStringList builtOrder, tableOrder;
        // Qt keeps child widgets in stacking order, the bottom one first, so this list is the
        // order on screen. Children that are windows themselves, such as menus, do not take part.
        for (QObject* o : form->children())
            if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow()) builtOrder << w->objectName();
        for (const ui::Component& row : window.layout->components) {
            const QString name = ui::Text(row.name);
            // A look row describes a picture that buttons refer to by name; it is read through
            // lookPicture further down.
            if (row.kind == ui::Kind::Look) {
                // A button's look: nothing of that name is built.
                QVERIFY2(!ChildNamed(form, row.name), qPrintable(name));
                continue;
            }
            // Rows inside another component are left out, since builtOrder holds the form's direct
            // children alone.
            if (row.parent.empty()) tableOrder << name;
            QWidget* w = ChildNamed(row.parent.empty() ? form : ChildNamed(form, row.parent), row.name);
            QVERIFY2(w, qPrintable(name));

            // The width and height of such a label depend on the font of the machine, so only its
            // corner can be compared.
            if (row.kind == ui::Kind::Label && row.Has(ui::kAutoSize))
                QCOMPARE(w->pos(), row.Final().topLeft());  // its text gives the size
            else
                QCOMPARE(w->geometry(), row.Final());
            // isHidden reports an explicit hide, so the check works whether or not the form itself
            // is on screen.
            QCOMPARE(w->isHidden(), row.Has(ui::kHidden) && !ShownByCreation(window.name, name));
            QCOMPARE(w->toolTip(), ui::Text(row.hint));

            switch (row.kind) {
            case ui::Kind::Picture:
            case ui::Kind::Toggle: {
                auto* p = qobject_cast<ui::Picture*>(w);
                QVERIFY2(p, qPrintable(name));
                QCOMPARE(p->InputEnabled(), !row.Has(ui::kInputOff));
                // Gives the picture of the row's first look for 0 and of its second for any other
                // number. The looks are names of other rows in the same table.
                const auto lookPicture = [&](int i) {
                    return ui::Skin(ui::Find(*window.layout, i == 0 ? row.looks.first : row.looks.second).picture);
                };
                if (PictureSetByCreation(row))  // on or off, as the stored option says
                    QVERIFY2(p->picture() == lookPicture(0) || p->picture() == lookPicture(1), qPrintable(name));
                else
                    QCOMPARE(p->picture(), ui::Skin(row.picture));
                // For a toggle the first look is on and the second off; for a skin button the
                // first is pressed and the second released. A plain picture without looks skips
                // both branches.
                if (row.kind == ui::Kind::Toggle) {
                    auto* t = qobject_cast<ui::ToggleButton*>(w);
                    QVERIFY2(t, qPrintable(name));
                    QCOMPARE(t->OnLook(), lookPicture(0));
                    QCOMPARE(t->OffLook(), lookPicture(1));
                } else if (!row.looks.empty()) {
                    auto* b = qobject_cast<ui::SkinButton*>(w);
                    QVERIFY2(b, qPrintable(name));
                    QCOMPARE(b->PressedLook(), lookPicture(0));
                    QCOMPARE(b->ReleasedLook(), lookPicture(1));
                }
                break;
            }
            case ui::Kind::Label: {
                auto* l = qobject_cast<ui::Label*>(w);
                QVERIFY2(l, qPrintable(name));
                QCOMPARE(l->text(), ui::Text(row.text));
                QCOMPARE(l->font().bold(), row.Has(ui::kBold));
                QCOMPARE(l->font().underline(), row.Has(ui::kUnderline));
                break;
            }
            case ui::Kind::Button:
                QVERIFY(qobject_cast<QPushButton*>(w));
                // The cast is sound because the line above has just checked the type, and a failed
                // check leaves the test.
                QCOMPARE(static_cast<QPushButton*>(w)->text(), ui::Text(row.text));
                break;
            case ui::Kind::Memo:
                QVERIFY(qobject_cast<ui::Memo*>(w));
                // An empty text document already has one block, so this holds for an empty memo or
                // one paragraph and fails once a second is added.
                QCOMPARE(static_cast<ui::Memo*>(w)->document()->blockCount(), 1);
                break;
            // These have no checks of their own kind; place, visibility and hint were compared
            // above. Look rows have already been skipped and are named here to complete the
            // switch.
            case ui::Kind::Custom:
            case ui::Kind::Look:
                break;
            }
        }
        // Built bottom to top in the table's order.
        QCOMPARE(builtOrder, tableOrder);
    }

    // The main window's pictures that carry its context menu are the table's.
    void popupMenuOnTheTablesPictures() {
        // The search goes through all levels here, so pictures inside other components are found
        // too. Toggles are skipped, and a picture without the flag must have no menu at all.
        for (const ui::Component& row : player::kMainWindowLayout.components) {
            if (row.kind != ui::Kind::Picture) continue;
            auto* p = mainWindow->findChild<ui::Picture*>(ui::Text(row.name));
            QVERIFY(p);
            QCOMPARE(p->PopupMenu(), row.Has(ui::kPopup) ? mainWindow->contextMenu : nullptr);
        }
    }
};

DROVIX_TEST_MAIN(LayoutTest)
#include "LayoutTest.moc"
