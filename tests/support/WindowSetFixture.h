#pragma once
// The whole window set in a throw-away program directory, with the default error box
// recorded: what every window test starts from. On the scripted device unless the test
// brings another (the real one, to hear or see what plays).
#include <QTest>
#include <memory>

#include "app/WindowSet.h"
#include "player/MainWindow.h"
#include "settings/SettingsStore.h"
#include "support/FakeMediaDevice.h"
#include "support/Helpers.h"
#include "ui/Picture.h"

class WindowSetFixture {
public:
    WindowSetFixture() : WindowSetFixture(std::make_unique<FakeMediaDevice>()) {}
    explicit WindowSetFixture(std::unique_ptr<media::MediaDevice> device) { start(std::move(device)); }
    // The directory and the recorder only, for a test that puts files where the windows
    // will look before it calls start().
    struct Later {};
    explicit WindowSetFixture(Later) {}
    ~WindowSetFixture() { stop(); }

    // Creates the window set as the program does; stop() destroys it again.
    void start(std::unique_ptr<media::MediaDevice> device = std::make_unique<FakeMediaDevice>()) {
        stop();
        dev = dynamic_cast<FakeMediaDevice*>(device.get());
        app::CreateWindowSet(std::move(device));
        started_ = true;
    }
    void stop() {
        if (!started_) return;
        app::DestroyWindowSet();
        started_ = false;
        dev = nullptr;
    }
    WindowSetFixture(const WindowSetFixture&) = delete;
    WindowSetFixture& operator=(const WindowSetFixture&) = delete;

    // Declared first: the directory and the recorder outlive the windows.
    TempProgramDir dir;
    ErrorBoxRecorder errors;
    FakeMediaDevice* dev = nullptr;  // the scripted device, when it is the one in use

    // The main window shown, and exposed as a window system shows it.
    bool showMain() {
        mainWindow->show();
        return QTest::qWaitForWindowExposed(mainWindow);
    }
    // A file the dialog can choose (the scripted device never reads it).
    QString media(const QString& name) {
        dir.write(name, "x");
        return dir.file(name);
    }
    // The Open picture clicked as a user does, the dialog answered with `file` (empty:
    // cancelled), so a failure reaches the error box.
    void open(const QString& file) {
        AnswerFileDialog(file);
        QTest::mouseClick(mainWindow->openButton, Qt::LeftButton, {}, QPoint(5, 5));
        CommandsDone();
    }
    // The current user's section of the settings file, with the given lines.
    void settings(const QByteArray& lines) {
        dir.write("settings.ini", "[" + QByteArray::fromStdString(settings::CurrentUserName()) + "]\r\n" + lines);
    }

private:
    bool started_ = false;
};
