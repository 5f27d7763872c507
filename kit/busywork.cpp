#include "kit/busywork.h"

#include <QEventLoop>
#include <QThread>
#include <exception>
#include <memory>

namespace lumora::kit {

void runWhileAnswering(const std::function<void()>& work) {
    std::exception_ptr error;
    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create([&work, &error] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
    }));
    // Queued to this thread: the loop ends even when the work ends before the loop starts.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    thread->start();
    loop.exec();
    thread->wait();
    if (error) std::rethrow_exception(error);
}

}  // namespace lumora::kit
