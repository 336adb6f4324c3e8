#pragma once
// The whole window set on the scripted device, in a throw-away program directory, with
// the default error box recorded: what every window test starts from.
#include <QTest>
#include <memory>

#include "app/WindowSet.h"
#include "player/Unit1.h"
#include "settings/SettingsStore.h"
#include "support/FakeMediaDevice.h"
#include "support/Helpers.h"
#include "ui/Picture.h"

class FakePlayer {
public:
    FakePlayer() {
        auto device = std::make_unique<FakeMediaDevice>();
        dev = device.get();
        app::CreateWindowSet(std::move(device));
    }
    ~FakePlayer() { app::DestroyWindowSet(); }

    // Declared first: the directory and the recorder outlive the windows.
    TempProgramDir dir;
    ErrorBoxRecorder errors;
    FakeMediaDevice* dev = nullptr;

    // A file the dialog can choose (the scripted device never reads it).
    QString media(const QString& name) {
        dir.write(name, "x");
        return dir.file(name);
    }
    // The Open picture clicked as a user does, the dialog answered with `file` (empty:
    // cancelled), so a failure reaches the error box.
    void open(const QString& file) {
        AnswerFileDialog(file);
        QTest::mouseClick(Form1->Image3, Qt::LeftButton, {}, QPoint(5, 5));
    }
    // The current user's section of the settings file, with the given lines.
    void settings(const QByteArray& lines) {
        dir.write("settings.ini", "[" + QByteArray::fromStdString(settings::CurrentUserName()) + "]\r\n" + lines);
    }
};
