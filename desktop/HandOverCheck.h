#pragma once
// Whether the files of a hand-over can be read, found out on a thread of its own: a name on
// a share that hangs would hold the windows otherwise. Meanwhile the program's commands wait
// (ui/Commands.h), and the look has a deadline of its own.
#include <QString>
#include <QList>
#include <QStringList>
#include <functional>

class QObject;

namespace desktop {

// Names that cannot be read: the first few in full, the rest counted. The one box that
// tells of them stays small whatever a hand-over holds.
struct Problems {
    static constexpr qsizetype kNamed = 10;  // the rest are counted
    QStringList named;
    qsizetype more = 0;
    void Add(const QString& problem);
    bool Empty() const { return named.isEmpty(); }
    // The box's text, in the program's words.
    QString Text() const;
};

// One file of a hand-over: a name to look at, or what was wrong with it already.
struct HandedOver {
    QString name;
    QString problem;
};

// Looks at the names in order, then runs `done` with those that can be read and the
// problems, in the order they came: on the GUI thread, as an event of `context`, never once
// it is gone.
void CheckReadable(QObject* context, QList<HandedOver> files,
                   std::function<void(const QStringList& readable, const Problems& problems)> done);

}  // namespace desktop
