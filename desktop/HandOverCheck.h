#pragma once
// Whether the files of a hand-over can be read, found out on a thread of its own: a name on
// a share that hangs would hold the windows otherwise. Meanwhile the program's commands wait
// (ui/Commands.h), and the look has a deadline of its own.
#include <QString>
#include <QStringList>
#include <functional>

class QObject;

namespace desktop {

// Names that cannot be read: the first few in full, the rest counted. The one box that
// tells of them stays small whatever a hand-over holds.
struct Problems {
    QStringList named;
    qsizetype more = 0;
    void Add(const QString& problem);
    bool Empty() const { return named.isEmpty(); }
    // The box's text, in the program's words.
    QString Text() const;
};

// Looks at `names` in order, then runs `done` with those that can be read and the problems
// (to the ones given): on the GUI thread, as an event of `context`, never once it is gone.
void CheckReadable(QObject* context, const QStringList& names, Problems problems,
                   std::function<void(const QStringList& readable, const Problems& problems)> done);

}  // namespace desktop
