// On a Czech desktop the toolkit's standard dialogs speak Czech, as the desktop's other
// programs do; the program's own texts are its own.
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>

#include "about/AboutWindow.h"
#include "app/Application.h"
#include "support/WindowSetFixture.h"
#include "ui/Label.h"

class ToolkitLanguageTest : public QObject {
    Q_OBJECT
    static QString Shown(QString text) { return text.remove(QLatin1Char('&')); }

private slots:
    void standardButtonsAreCzech_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("czech");
        QTest::newRow("Cancel") << int(QDialogButtonBox::Cancel) << QStringLiteral("Zrušit");
        QTest::newRow("Open") << int(QDialogButtonBox::Open) << QStringLiteral("Otevřít");
        QTest::newRow("Yes") << int(QDialogButtonBox::Yes) << QStringLiteral("Ano");
        QTest::newRow("No") << int(QDialogButtonBox::No) << QStringLiteral("Ne");
    }
    void standardButtonsAreCzech() {
        QFETCH(int, button);
        QFETCH(QString, czech);
        const auto which = static_cast<QDialogButtonBox::StandardButton>(button);
        QDialogButtonBox box(which);
        QCOMPARE(Shown(box.button(which)->text()), czech);
    }

    void openDialogIsCzech() {
        QFileDialog dialog(nullptr, QString(), QDir::tempPath());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(buttons);
        QCOMPARE(Shown(buttons->button(QDialogButtonBox::Cancel)->text()), QStringLiteral("Zrušit"));
        QCOMPARE(Shown(buttons->button(QDialogButtonBox::Open)->text()), QStringLiteral("Otevřít"));
    }

    void programTextsStayAsTheyAre() {
        WindowSetFixture p;
        QCOMPARE(aboutWindow->updateLink->text(), QStringLiteral("Aktualizace"));
        // An English desktop finds no Czech; a language without a translation finds none.
        QTranslator t;
        QVERIFY(app::LoadToolkitTranslation(t, QLocale(QLocale::Czech)));
        QVERIFY(!app::LoadToolkitTranslation(t, QLocale(QLocale::Tongan)));
    }
};

int main(int argc, char** argv) {
    // The user's desktop language, as a Czech session sets it.
    qputenv("LANG", "cs_CZ.UTF-8");
    qputenv("LC_ALL", "cs_CZ.UTF-8");
    qunsetenv("LANGUAGE");
    app::Application app(argc, argv);
    ToolkitLanguageTest tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "ToolkitLanguageTest.moc"
