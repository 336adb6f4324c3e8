#include "desktop/HandOverCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/Background.h"
#include "player/LocalName.h"
#include "ui/Commands.h"

namespace desktop {

namespace {

// How often a finished look checks whether the box in its way has closed.
constexpr int kRetryMs = 30;
// As long as a medium may take to be prepared.
constexpr int kLookDeadlineMs = 10000;

// Why a name cannot be read: 0 when it can, else an errno, or kNotRegular. The file is
// opened without waiting for a writer, so a FIFO put in its place holds nothing up.
constexpr int kNotRegular = -1;
int Unreadable(const QString& name) {
    const int fd = ::open(player::BytesFromName(name).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const bool directory = S_ISDIR(st.st_mode);
    ::close(fd);
    if (regular) return 0;
    return directory ? EISDIR : kNotRegular;
}

QString Reason(int why) {
    return why == kNotRegular ? QStringLiteral("není obyčejný soubor") : QString::fromLocal8Bit(std::strerror(why));
}

// What the look found so far; the thread fills it in order.
struct Look {
    QList<HandedOver> files;
    std::mutex mutex;
    std::vector<int> why;  // under mutex, one per file looked at (Unreadable's answer)
    std::atomic<bool> given_up{false};
};

// Lives on the GUI thread until the look reports or its deadline passes.
class Waiter : public QObject {
public:
    Waiter(QObject* context, std::shared_ptr<Look> look, std::function<void(const QStringList&, const Problems&)> done)
        : QObject(context), look_(std::move(look)), done_(std::move(done)),
          relay_(platform::GuiRelay::Make(this)), hold_(ui::HoldCommands()) {
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, &Waiter::Finish);
        timer_.start(kLookDeadlineMs);
    }
    ~Waiter() override { relay_->Detach(); }
    platform::GuiRelayRef Relay() const { return relay_; }

    // Once the look is done or its deadline passed; never inside a box that is up, where a
    // failure could only wait for it.
    void Finish() {
        if (finished_) return;
        if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
            QTimer::singleShot(kRetryMs, this, &Waiter::Finish);
            return;
        }
        finished_ = true;
        look_->given_up.store(true);
        QStringList readable;
        {
            std::lock_guard lock(look_->mutex);
            for (qsizetype i = 0; i < look_->files.size(); ++i) {
                const HandedOver& f = look_->files[i];
                if (!f.problem.isEmpty()) {
                    problems_.Add(f.problem);
                    continue;
                }
                if (i >= qsizetype(look_->why.size())) {
                    problems_.Add(player::ReadableName(f.name) + QStringLiteral(": neodpovídá"));
                } else if (const int why = look_->why[std::size_t(i)]; why == 0) {
                    readable << f.name;
                } else if (problems_.named.size() < problems_.kNamed) {
                    problems_.Add(player::ReadableName(f.name) + QStringLiteral(": ") + Reason(why));
                } else {
                    ++problems_.more;  // only counted: the box names the first few
                }
            }
        }
        deleteLater();
        // The commands held meanwhile follow what this one does, box included.
        const ui::CommandHold hold = std::move(hold_);
        done_(readable, problems_);
    }

private:
    std::shared_ptr<Look> look_;
    Problems problems_;
    std::function<void(const QStringList&, const Problems&)> done_;
    platform::GuiRelayRef relay_;
    ui::CommandHold hold_;
    QTimer timer_;
    bool finished_ = false;
};

}  // namespace

void Problems::Add(const QString& problem) {
    if (named.size() < kNamed)
        named << problem;
    else
        ++more;
}

QString Problems::Text() const {
    QString text = QStringLiteral("Nelze přečíst:\n") + named.join(QLatin1Char('\n'));
    if (more == 1)
        text += QStringLiteral("\na ještě 1 další soubor");
    else if (more >= 2 && more <= 4)
        text += QStringLiteral("\na ještě %1 další soubory").arg(more);
    else if (more > 4)
        text += QStringLiteral("\na ještě %1 dalších souborů").arg(more);
    return text;
}

void CheckReadable(QObject* context, QList<HandedOver> files,
                   std::function<void(const QStringList& readable, const Problems& problems)> done) {
    auto look = std::make_shared<Look>();
    look->files = std::move(files);
    auto* waiter = new Waiter(context, look, std::move(done));
    platform::RunInBackground([look, relay = waiter->Relay(), waiter] {
        for (const HandedOver& f : look->files) {
            if (look->given_up.load()) return;
            const int why = f.problem.isEmpty() ? Unreadable(f.name) : 0;
            std::lock_guard lock(look->mutex);
            look->why.push_back(why);
        }
        relay->Post([waiter] { waiter->Finish(); });
    });
}

}  // namespace desktop
