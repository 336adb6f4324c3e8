// The reference for the player's start: an empty Qt 6 window of the main window's size.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(275, 165);
    window.show();
    return app.exec();
}
