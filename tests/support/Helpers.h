#pragma once
// Shared test helpers: a throw-away program directory, answers for modal dialogs, and
// a recorder for the default error box.
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QLineEdit>
#include <QMenu>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

#include "support/HookScope.h"
#include "ui/Commands.h"

// Points the program directory at a new empty folder for the life of the object.
class TempProgramDir {
public:
    TempProgramDir() : scope_(path().toStdString()) {}
    // The program directory elsewhere (a mount inside this folder, say) until the object
    // goes; empty: the program's own.
    void pointAt(const std::string& dirWithSeparator) { scope_.set(dirWithSeparator); }
    bool isValid() const { return dir_.isValid(); }
    // With its trailing separator, as the program directory is given.
    QString path() const { return dir_.path() + QLatin1Char('/'); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    void write(const QString& name, const QByteArray& bytes) const {
        QFile f(file(name));
        QDir().mkpath(QFileInfo(f).path());
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    }
    QByteArray read(const QString& name) const {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir dir_;
    ProgramDirScope scope_;
};

// A file's bytes, or "<missing>" where there is none to read.
inline QByteArray BytesOrMissing(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
// Replaces a file's bytes; false when not all were written.
inline bool PutBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Collects what the default error box would show.
class ErrorBoxRecorder {
public:
    QStringList texts;

private:
    ErrorBoxHookScope scope_{[this](const QString& text) { texts << text; }};
};

// Runs what is already queued in the event loop, and what that queues in turn: a
// command's posted work has then happened. No time passes here; a test that needs a
// later event waits for that event, with a deadline.
inline void RunPostedEvents() {
    for (int round = 0; round < 8; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Waits, running the event loop, until the commands under way are done (a medium
// prepared, files looked at) and none waits for its turn; false at the deadline. With
// nothing under way it returns at once, running nothing.
inline bool CommandsDone(int timeoutMs = 20000) {
    QElapsedTimer t;
    t.start();
    while (ui::CommandsWaiting() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return !ui::CommandsWaiting();
}

// Runs `answer` on the next modal widget or popup that appears (polling the event loop),
// so a test can reply to a dialog that a command opens and waits for.
inline void WhenModalAppears(std::function<void(QWidget*)> answer, int timeoutMs = 5000) {
    auto* timer = new QTimer(qApp);
    auto elapsed = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, answer, elapsed, timeoutMs] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) w = QApplication::activePopupWidget();
        if (w) {
            timer->stop();
            timer->deleteLater();
            answer(w);
        } else if ((*elapsed += 10) > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

// Answers the next open dialog with a file, or cancels it when the file is empty.
inline void AnswerFileDialog(const QString& file) {
    WhenModalAppears([file](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog) return;
        if (file.isEmpty()) {
            dialog->reject();
            return;
        }
        // The dialog reads its folder in the background and may turn the first answer
        // down; answer again until it takes it. The timer goes with the dialog.
        auto* retry = new QTimer(dialog);
        QObject::connect(retry, &QTimer::timeout, dialog, [dialog, file, retry, tries = 0]() mutable {
            retry->setInterval(20);
            // A file still selected in the folder view would win over the typed name.
            for (auto* view : dialog->findChildren<QAbstractItemView*>())
                if (view->selectionModel()) view->selectionModel()->clearSelection();
            // Typed as a user would: selectFile() ignores a name the folder view has not read yet.
            if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                edit->setText(file);
            else
                dialog->selectFile(file);
            static_cast<QDialog*>(dialog)->accept();
            if (!dialog->isVisible()) {
                retry->stop();
            } else if (++tries >= 100) {
                qWarning("file dialog refused %s", qPrintable(file));
                retry->stop();
                dialog->reject();
            }
        });
        retry->start(0);
    });
}
