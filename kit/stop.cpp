#include "kit/stop.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "data/datamodules.h"
#include "db/fbapi.h"
#include "kit/platform_signals.h"

namespace lumora::kit::stop {

namespace {

using Clock = std::chrono::steady_clock;

// How long the database work of a stop may take, and how long the process may go on after it.
constexpr auto kDatabaseBound = std::chrono::seconds(10);
constexpr auto kAfterDatabaseBound = std::chrono::seconds(3);

// Plain atomics only: they are read by an exit() handler, after other statics may be gone.
std::atomic<bool> g_requested{false};
std::atomic<int> g_exitCode{0};
std::atomic<bool> g_databaseDone{false};

// Ends the process at its deadline unless it has ended by itself. Made when a stop begins and
// never freed: its thread may still wait while the process runs its exit handlers.
struct Deadline {
    std::mutex mutex;
    std::condition_variable changed;
    Clock::time_point at;
};
std::atomic<Deadline*> g_deadline{nullptr};

void startDeadline(int code) {
    auto* d = new Deadline;
    d->at = Clock::now() + kDatabaseBound;
    g_deadline = d;
    std::thread([d, code] {
        std::unique_lock lock(d->mutex);
        while (Clock::now() < d->at) d->changed.wait_until(lock, d->at);
        // Nothing is committed from here on; what the database work did not finish, the
        // engine (or the server) undoes as for any ended process.
        std::fputs("Velmor Lumora: program zamanında kapanmadı, sonlandırılıyor.\n", stderr);
        std::_Exit(code);
    }).detach();
}

void shortenDeadline(Clock::duration fromNow) {
    Deadline* d = g_deadline;
    if (!d) return;
    {
        std::lock_guard lock(d->mutex);
        d->at = std::min(d->at, Clock::now() + fromNow);
    }
    d->changed.notify_all();
}

// Once per process, whoever comes first: the stop, or an exit() handler.
void closeDatabases() {
    if (g_databaseDone.exchange(true)) return;
    data::rollBackAndCloseAll();
}

// exit() called while the program runs: the X11 connection broke (the display went away with
// the session) and Qt ended the process from inside its event dispatcher, or another library
// did the same. main() never returns, so the stop's database work is done here. Registered
// after the first attachment, so it runs before the database client's own exit handlers shut
// the engine down. Once the application object is gone, the program's normal end has closed
// everything already.
void atExit() {
    if (!QCoreApplication::instance()) return;
    if (!g_requested.exchange(true)) {
        std::fputs(
            "Velmor Lumora: program beklenmedik biçimde sonlanıyor; kaydedilmemiş "
            "işler geri alınıyor.\n",
            stderr);
        g_exitCode = 1;
        startDeadline(1);
    }
    closeDatabases();
}

void afterFirstAttachment() {
    platform::retakeStopSignals();
    std::atexit(&atExit);
}

// From an engine thread.
void onEngineShutdown(db::fb::EngineShutdown what) {
    const int code = what == db::fb::EngineShutdown::SignalRefused ? 128 + SIGTERM : 1;
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [code] { begin(code); }, Qt::QueuedConnection);
}

}  // namespace

void install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    const int fd = platform::installStopSignals();
    if (fd >= 0) {
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, qApp);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
            for (int signo : platform::takeStopSignals()) begin(128 + signo);
        });
    }
    db::fb::setEngineShutdownListener(&onEngineShutdown);
    db::fb::onFirstAttachment(&afterFirstAttachment);
}

bool requested() {
    return g_requested;
}

int exitCode() {
    return g_exitCode;
}

void begin(int code) {
    if (g_requested.exchange(true)) return;
    g_exitCode = code;
    std::fputs(
        "Velmor Lumora: kapatma isteği alındı; kaydedilmemiş işler geri alınıp program "
        "kapatılıyor.\n",
        stderr);
    startDeadline(code);
    closeDatabases();
    shortenDeadline(kAfterDatabaseBound);
    // Ends every event loop running now; Qt keeps the request until the main loop has been
    // left, so a loop started meanwhile (a modal window opened by code that goes on after its
    // message box returned) ends at once as well.
    QCoreApplication::exit(code);
}

}  // namespace lumora::kit::stop
