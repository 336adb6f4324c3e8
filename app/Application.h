#pragma once
#include <QApplication>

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
};

// The program file's name up to its first ".", the first character as it is and the
// rest in lower case: "DROVIX.EXE" gives "Drovix".
QString TitleFromProgramFile(const QString& fileName);

}  // namespace app
