#pragma once
#include <QApplication>
#include <QLocale>
#include <QTranslator>

namespace app {

// The application object: catches a command's failure at the event boundary, where
// it cancels a mouse capture and shows the default error box, and then goes on with
// the next event.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

signals:
    // A command failed part-way, just before its box shows; what it did stays done, so
    // watchers of the player's state re-read it.
    void CommandFailed();

private:
    // The toolkit's own texts (standard buttons, the open dialog) in the user's language;
    // the program's own texts are never translated.
    QTranslator toolkit_;
};

// Loads Qt's own translation (qtbase) for `locale` into `translator`; false when the
// system has none for it.
bool LoadToolkitTranslation(QTranslator& translator, const QLocale& locale);

// The program file's name up to its first ".", the first character as it is and the
// rest in lower case: "DROVIX.EXE" gives "Drovix".
QString TitleFromProgramFile(const QString& fileName);

}  // namespace app
