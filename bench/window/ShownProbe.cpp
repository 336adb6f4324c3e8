// Preloaded (LD_PRELOAD) into a program that opens a window: when the program's first
// window is exposed, it prints "shown objects=N" (the shared objects loaded by then) and
// ends the process on the spot, so a profiler's count stops there too.
#include <link.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>
#include <cstdio>

namespace {

int LoadedObjects() {
    int n = 0;
    dl_iterate_phdr([](dl_phdr_info*, size_t, void* count) { return ++*static_cast<int*>(count), 0; }, &n);
    return n;
}

class ShownWatch : public QObject {
protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Expose) return false;
        auto* window = qobject_cast<QWindow*>(o);
        if (!window || !window->isExposed()) return false;
        char line[64];
        const int n = std::snprintf(line, sizeof line, "shown objects=%d\n", LoadedObjects());
        (void)!::write(1, line, size_t(n));
        ::_exit(0);
    }
};

// A program may make a bare core application first (the player asks the session bus
// before it connects to the display): only a GUI application shows windows.
void Watch() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app && app->inherits("QGuiApplication")) app->installEventFilter(new ShownWatch);
}

__attribute__((constructor)) void Register() { qAddPreRoutine(Watch); }

}  // namespace
