#pragma once
// Watches the program's message boxes as a user would see them: how many were on screen
// at once, and how deep the event loops went (a box opened inside another's loop nests).
#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <algorithm>

class BoxWatch : public QObject {
public:
    BoxWatch() {
        baseLevel = QThread::currentThread()->loopLevel();
        deepestLevel = baseLevel;
        qApp->installEventFilter(this);
    }
    ~BoxWatch() override { qApp->removeEventFilter(this); }

    int shown = 0;       // boxes shown so far
    int mostAtOnce = 0;  // most boxes on screen at the same time
    int baseLevel = 0;   // the loop depth the watch began at
    int deepestLevel = 0;
    QStringList texts;   // every box's text, in the order they showed

    static QMessageBox* Up() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }
    static int OnScreen() {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w) && w->isVisible()) ++n;
        return n;
    }
    // Presses the OK of the box that is up, as a user does; false when none is.
    static bool AnswerOk() {
        QMessageBox* box = Up();
        if (!box) return false;
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        if (!ok) return false;
        QTest::mouseClick(ok, Qt::LeftButton);
        return true;
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        deepestLevel = std::max(deepestLevel, QThread::currentThread()->loopLevel());
        if (event->type() == QEvent::Show)
            if (auto* box = qobject_cast<QMessageBox*>(receiver)) {
                ++shown;
                texts << box->text();
                int others = 0;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w != box && qobject_cast<QMessageBox*>(w) && w->isVisible()) ++others;
                mostAtOnce = std::max(mostAtOnce, others + 1);
            }
        return false;
    }
};
