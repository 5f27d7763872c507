#include "kit/platform_signals.h"

#include <QtGlobal>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace lumora::kit::platform {

#if defined(Q_OS_UNIX)

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kCount = int(sizeof kSignals / sizeof kSignals[0]);

// Set once before any handler is installed; read by the handlers.
int g_readEnd = -1;
int g_writeEnd = -1;
bool g_handled[kCount] = {};  // false: ignored at the start, left so

void onStopSignal(int signo) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    // A full pipe already holds a request; nothing else can be done in a handler.
    [[maybe_unused]] const ssize_t n = ::write(g_writeEnd, &byte, 1);
    errno = saved;
}

void setHandlers() {
    for (int i = 0; i < kCount; ++i) {
        struct sigaction action {};
        if (g_handled[i]) {
            action.sa_handler = &onStopSignal;
            // Calls the signal interrupts go on; no stop signal cuts into the handler.
            action.sa_flags = SA_RESTART;
            sigemptyset(&action.sa_mask);
            for (int s : kSignals) sigaddset(&action.sa_mask, s);
        } else {
            action.sa_handler = SIG_IGN;
        }
        ::sigaction(kSignals[i], &action, nullptr);
    }
}

bool makePipe() {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    for (int fd : fds) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    g_readEnd = fds[0];
    g_writeEnd = fds[1];
    return true;
}

}  // namespace

int installStopSignals() {
    if (g_readEnd >= 0) return g_readEnd;
    if (!makePipe()) return -1;
    for (int i = 0; i < kCount; ++i) {
        struct sigaction current {};
        ::sigaction(kSignals[i], nullptr, &current);
        g_handled[i] = current.sa_handler != SIG_IGN;
    }
    setHandlers();
    return g_readEnd;
}

void retakeStopSignals() {
    if (g_readEnd >= 0) setHandlers();
}

std::vector<int> takeStopSignals() {
    std::vector<int> numbers;
    unsigned char buffer[64];
    for (;;) {
        const ssize_t n = ::read(g_readEnd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) numbers.push_back(buffer[i]);
    }
    return numbers;
}

#else

int installStopSignals() {
    return -1;
}

void retakeStopSignals() {}

std::vector<int> takeStopSignals() {
    return {};
}

#endif

}  // namespace lumora::kit::platform
