// The player's window set in a process of its own, for a test that ends the program
// during an update check: it runs the check from the about window's command label
// against the test's server, answers every message dialog (unless told to leave them
// open) and reports on stdout. "close" on stdin clicks the main window's close picture.
//   window_child <port> <answer-dialogs: 0|1>
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

#include "about/AboutWindow.h"
#include "about/UpdateCheck.h"
#include "app/Application.h"
#include "app/WindowSet.h"
#include "player/MainWindow.h"
#include "support/FakeMediaDevice.h"
#include "ui/Label.h"
#include "ui/Picture.h"

namespace {
void Report(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    app::Application app(argc, argv);
    const int port = std::atoi(argv[1]);
    const bool answer = std::atoi(argv[2]) != 0;

    about::UpdateServices services;
    services.isOnline = [] { return true; };
    services.host = "127.0.0.1";
    services.port = port;
    services.startInstaller = [](int fd) {
        Report(QStringLiteral("start"));
        (void)platform::StartProgramFromDescriptor(fd);
    };
    about::SetDefaultUpdateServicesForTesting(services);

    app::CreateWindowSet(std::make_unique<FakeMediaDevice>());
    mainWindow->show();

    QWidget* seen = nullptr;
    QTimer dialogs;
    QObject::connect(&dialogs, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == seen) return;
        seen = box;
        Report("dialog: " + box->text());
        if (answer) box->button(QMessageBox::Ok)->click();
    });
    dialogs.start(10);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[64];
        if (::read(STDIN_FILENO, buf, sizeof buf) <= 0) input.setEnabled(false);
        Report(QStringLiteral("closing"));
        // While a dialog holds the input, the main window is closed as the window
        // manager (or the end of the session) closes it.
        if (QApplication::activeModalWidget())
            mainWindow->close();
        else
            QTest::mouseClick(mainWindow->closeButton, Qt::LeftButton, {}, QPoint(3, 3));
    });

    QTimer::singleShot(0, [] {
        mainWindow->AboutClick();
        Report(QStringLiteral("checking"));
        QTest::mouseClick(aboutWindow->updateLink, Qt::LeftButton, {}, QPoint(3, 3));
        Report(QStringLiteral("check ended"));
    });
    const int rc = app.exec();
    app::DestroyWindowSet();
    Report(QStringLiteral("exited"));
    return rc;
}
