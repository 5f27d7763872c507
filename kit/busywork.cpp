#include "kit/busywork.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <exception>

#include "db/connection.h"
#include "db/dataset.h"
#include "db/transaction.h"

namespace lumora::kit {

namespace {
// How long a stop waits for the worker before it asks the engine to cancel again.
constexpr int kAskAgainMs = 10;
}  // namespace

namespace {
// The stop flag of the run whose worker is this thread.
thread_local const std::atomic<bool>* tStopping = nullptr;
}  // namespace

struct BusyWork::Run {
    std::vector<db::Dataset*> held;
    db::Connection* connection = nullptr;  // the held datasets'
    std::unique_ptr<QThread> thread;
    std::exception_ptr error;    // the work's, set by the worker before it ends
    QEventLoop* loop = nullptr;  // while run() waits in it
    bool stopped = false;
    std::atomic<bool> stopping{false};  // read by the worker
};

bool BusyWork::stopRequested() {
    return tStopping && tStopping->load(std::memory_order_relaxed);
}

BusyWork::BusyWork(QWidget* window) : QObject(window), window_(window) {
    setObjectName(QStringLiteral("busyWork"));
    window->installEventFilter(this);
}

BusyWork::~BusyWork() {
    if (!running_) return;
    const std::shared_ptr<Run> run = std::move(running_);
    end(*run);
    showBusy(false, false);
}

void BusyWork::setControls(const QList<QWidget*>& controls) {
    controls_.clear();
    for (QWidget* c : controls) controls_ << c;
}

void BusyWork::setStatus(QLabel* label, const QString& text) {
    status_ = label;
    statusText_ = text;
}

bool BusyWork::eventFilter(QObject* watched, QEvent* event) {
    // A window taken off the screen by the program (closed, Esc) stops its work; one the window
    // system hides (minimised) does not.
    if (watched == window_ && event->type() == QEvent::Hide && !event->spontaneous()) stop();
    return QObject::eventFilter(watched, event);
}

void BusyWork::showBusy(bool busy, bool window) {
    if (busy) {
        wereDisabled_.clear();
        for (const QPointer<QWidget>& c : controls_) {
            wereDisabled_.push_back(c && c->testAttribute(Qt::WA_ForceDisabled));
            if (c) c->setEnabled(false);
        }
        if (status_) status_->setText(statusText_);
        if (waitCursor_) QApplication::setOverrideCursor(Qt::WaitCursor);
        if (onBusy_) onBusy_(true);
        return;
    }
    if (onBusy_ && window) onBusy_(false);
    if (waitCursor_) QApplication::restoreOverrideCursor();
    if (status_) status_->clear();
    for (qsizetype i = 0; i < controls_.size(); ++i)
        if (controls_[i]) controls_[i]->setEnabled(!wereDisabled_.at(size_t(i)));
}

bool BusyWork::run(std::initializer_list<db::Dataset*> held, const std::function<void()>& prepare,
                   const std::function<void()>& work) {
    const auto run = std::make_shared<Run>();
    run->held.assign(held);
    if (!run->held.empty()) run->connection = &run->held.front()->transaction().connection();
    return start(run, prepare, work);
}

bool BusyWork::run(db::Connection& connection, const std::function<void()>& prepare,
                   const std::function<void()>& work) {
    const auto run = std::make_shared<Run>();
    run->connection = &connection;
    return start(run, prepare, work);
}

bool BusyWork::start(const std::shared_ptr<Run>& run, const std::function<void()>& prepare,
                     const std::function<void()>& work) {
    if (running_) {
        // This run takes the place of the one under way: the window stays busy.
        const std::shared_ptr<Run> previous = std::move(running_);
        end(*previous);
    } else {
        showBusy(true);
    }
    try {
        if (prepare) prepare();
    } catch (...) {
        showBusy(false);
        throw;
    }
    for (db::Dataset* d : run->held) d->lend();
    Run* r = run.get();
    // The worker is waited for before run() returns, however it returns: `work` outlives it.
    run->thread.reset(QThread::create([r, &work] {
        tStopping = &r->stopping;
        try {
            work();
        } catch (...) {
            r->error = std::current_exception();
        }
    }));
    QEventLoop loop;
    run->loop = &loop;
    // Queued to this thread: the loop ends even when the work ends before the loop starts.
    connect(run->thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    running_ = run;
    run->thread->start();
    loop.exec();
    run->loop = nullptr;
    // Stopped: the helper, and the window with it, may be gone by now.
    if (run->stopped) return false;
    if (!run->thread->isFinished()) {
        // Every event loop was told to end (the program stops): so does the run.
        stop();
        return false;
    }
    run->thread->wait();
    running_.reset();
    for (db::Dataset* d : run->held) d->takeBack();
    showBusy(false);
    if (run->error) std::rethrow_exception(run->error);
    return true;
}

void BusyWork::stop() {
    if (!running_) return;
    const std::shared_ptr<Run> run = std::move(running_);
    end(*run);
    showBusy(false);
}

void BusyWork::end(Run& run) {
    run.stopped = true;
    run.stopping = true;
    // The engine takes the request only while the worker is inside one of its calls, not
    // between two of them: it is asked again until the worker has ended.
    for (;;) {
        if (run.connection) {
            try {
                run.connection->cancelOperation();
            } catch (const db::DbError&) {
                // Refused: the worker ends when its statement does.
            }
        }
        if (run.thread->wait(QDeadlineTimer(kAskAgainMs))) break;
    }
    for (db::Dataset* d : run.held) d->takeBack();
    if (run.connection) {
        try {
            // The request may have come after the worker's last call.
            run.connection->clearCancel();
        } catch (const db::DbError&) {
            // Then the next call may end as cancelled: an error box, nothing worse.
        }
    }
    if (run.loop) run.loop->quit();
}

namespace {

// Ends a modal wait when its dialog is hidden.
class HideWatch : public QObject {
public:
    HideWatch(QWidget* dialog, QEventLoop* loop) : QObject(dialog), loop_(loop) {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Hide && !event->spontaneous())
            loop_->exit();
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop* loop_;
};

}  // namespace

int execDialog(QDialog* dialog) {
    QPointer<QDialog> guard(dialog);
    const bool wasModal = dialog->testAttribute(Qt::WA_ShowModal);
    dialog->setAttribute(Qt::WA_ShowModal, true);
    dialog->setResult(0);
    dialog->show();
    if (guard && dialog->isVisible()) {
        QEventLoop loop;
        auto* watch = new HideWatch(dialog, &loop);
        QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::DialogExec);
        if (guard) delete watch;
    }
    if (!guard) return QDialog::Rejected;
    dialog->setAttribute(Qt::WA_ShowModal, wasModal);
    return dialog->result();
}

}  // namespace lumora::kit
