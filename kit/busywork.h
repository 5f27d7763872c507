#pragma once

// A window's long work (a read of many rows) on a worker thread while the window stays on the
// screen and answers: what may not be used meanwhile is disabled and a text says to wait.
// Closing the window stops the work at once, and so does the same command given again, which
// then starts anew with what the window shows by then.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QDialog;
class QLabel;
class QWidget;

namespace lumora::db {
class Connection;
class Dataset;
}  // namespace lumora::db

namespace lumora::kit {

// The busy state of one window, a child of it. A run of work:
// - begins on the window's thread: the controls given are disabled, the status text is shown,
//   the wait cursor set, and onBusy(true) is called (when no run is under way already);
// - runs the work on a worker thread, which holds the datasets the run names for its whole
//   length (db::Dataset's thread rules: lent before the worker starts, taken back on the
//   window's thread after it has ended) while the window's event loop keeps turning;
// - ends back on the window's thread: onBusy(false), the cursor, the status text cleared, the
//   controls as they were; then run() returns, and raises whatever the work raised. The caller's
//   command ends such an error in the error box at its edge (kit::handler, kit::runHandler).
//
// A run is stopped by stop(), by a new run, by the window being hidden (closed, Esc) and by the
// helper's end (the window's destruction). A stop asks the engine to cancel the call the worker
// is running on the held datasets' connection (db::Connection::cancelOperation), again while
// the worker is between two calls, and waits for the worker to end, which happens at the
// engine's next check, not when the read would have finished; the datasets are taken back and
// a request left over in the engine is dropped.
// The stopped run's result and its error (the engine's "operation was cancelled" or any other)
// are dropped: its run() returns false, and the command that called it returns without
// touching anything more. The worker never runs past the stop, so it never outlives what its
// work uses (the window, the command's locals); as the helper, a child of the window, goes
// only after the window's own members, a window calls stop() first thing in its destructor.
class BusyWork : public QObject {
    Q_OBJECT
public:
    explicit BusyWork(QWidget* window);
    ~BusyWork() override;
    BusyWork(const BusyWork&) = delete;
    BusyWork& operator=(const BusyWork&) = delete;

    // How the window shows a run; set up once, before the first run. Controls are disabled
    // while it runs and then put back as they were (one disabled beforehand stays disabled).
    // The label reads `text` while it runs and is empty after it. The wait cursor is shown over
    // the whole program. `show` is called with true as a run begins and with false as the last
    // one ends, however it ends.
    void setControls(const QList<QWidget*>& controls);
    void setStatus(QLabel* label, const QString& text);
    void setWaitCursor(bool on) { waitCursor_ = on; }
    void setOnBusy(std::function<void(bool busy)> show) { onBusy_ = std::move(show); }

    bool isRunning() const { return running_ != nullptr; }

    // Runs `work` on a worker thread and returns when it has ended, turning this thread's event
    // loop meanwhile. A run still under way is stopped first (the window stays busy); then
    // `prepare`, here, sets up what the work reads from the window and the held datasets (their
    // statement and parameters; a dataset the work fills is closed, so the views show none of
    // its rows); then the worker runs `work` holding `held`. The datasets held must not be
    // touched here until run() returns, and the work touches nothing else of the window.
    // Returns true when the work ended by itself (its error raised here), false when the run
    // was stopped. With no dataset held, a stop can only wait for the work to end.
    bool run(std::initializer_list<db::Dataset*> held, const std::function<void()>& prepare,
             const std::function<void()>& work);
    // The same for work that reads through a connection itself, with statements and a
    // transaction of its own and no dataset held: a stop asks the engine to cancel the call
    // the worker is running on `connection`. Nothing else of the connection may be used here
    // until run() returns.
    bool run(db::Connection& connection, const std::function<void()>& prepare,
             const std::function<void()>& work);

    // Stops the run under way, if any, and waits for its worker to end (see above); the window
    // shows no run any more. A command calls it before it touches what the run holds.
    void stop();

    // Asked by a run's work on its worker between two steps that read nothing from the engine
    // (building in memory): true once the run is being stopped, when the work should end at
    // once by raising any error (it is dropped). False on any other thread.
    static bool stopRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Run;
    bool start(const std::shared_ptr<Run>& run, const std::function<void()>& prepare,
               const std::function<void()>& work);
    // `window`: whether onBusy may be called (not while the window is being destroyed).
    void showBusy(bool busy, bool window = true);
    // Ends a run that has not finished: the engine cancels, the worker is waited for, the
    // datasets are taken back, the run's event loop told to end.
    void end(Run& run);

    QPointer<QWidget> window_;
    QList<QPointer<QWidget>> controls_;
    std::vector<bool> wereDisabled_;
    QPointer<QLabel> status_;
    QString statusText_;
    bool waitCursor_ = false;
    std::function<void(bool)> onBusy_;
    std::shared_ptr<Run> running_;
};

// Shows a dialog modally and returns its result once it is hidden, as QDialog::exec() does,
// also when it was closed while it was being shown: a window that reads from its show event
// and is closed during that read is hidden before exec() would begin to wait for it, and
// exec() would then wait for ever.
int execDialog(QDialog* dialog);

}  // namespace lumora::kit
