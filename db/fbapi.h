#pragma once

// Shared plumbing for the Firebird OO API: the master interface, a status vector that
// turns errors into DbError, and an owning reference for disposable interfaces.

#include <firebird/Interface.h>

#include <QByteArray>
#include <QString>
#include <utility>

#include "db/error.h"

namespace lumora::db::fb {

// How this process runs the embedded engine. Unless the user has set FIREBIRD, the program
// gives the engine a configuration of its own before the first Firebird call: a private folder
// per user (ownEngineFolder(), mode 0700) holding a firebird.conf in SuperClassic mode and the
// engine's character-set module, and the lock area (FIREBIRD_LOCK, ownLockFolder()) that every
// copy of the program of the same user shares, so that several copies can open the same
// database files at once. The system's Firebird configuration is never touched.
struct EngineSetup {
    QString root;      // FIREBIRD as the engine reads it; empty: the system's configuration
    QString lockDir;   // FIREBIRD_LOCK; empty: the engine's default
    bool own = false;  // the program's own configuration is in use
    QString problem;   // why it is not, when the program could not write it
};
// Prepares the configuration on the first call (master() calls it before anything else).
const EngineSetup& engineSetup();
// The folder the program writes its configuration into for the current user: under the
// session's runtime folder ($XDG_RUNTIME_DIR/velmor-lumora-fb) when the environment names one
// of this user's, /tmp/velmor-lumora-fb-<uid> otherwise.
QString ownEngineFolder();
// The lock area of the current user. It never follows the environment (a copy started from
// cron or su sees another one than the desktop session): the runtime folder the system keeps
// for the user's number (/run/user/<uid>/velmor-lumora-fb/lock) while it exists, else
// /tmp/velmor-lumora-fb-<uid>/lock.
QString ownLockFolder();
// The text of the program's firebird.conf.
QByteArray engineConfigText();
// Refuses, with the reason and what to do in Turkish, the use of the embedded engine when the
// program could not give it its own configuration (a folder of another user or a link where
// the program's folder belongs); a database on a server does not need it.
void requireLocalEngine();

// The client library sets two things up for the whole process at its first attachment (a
// database or the service manager), not before: handlers of SIGINT and SIGTERM that shut the
// engine down on their own, and a shutdown of the engine at exit(). Every attachment this layer
// makes calls attachmentMade(); a hook given to onFirstAttachment runs once, right after the
// first one (at once when that has happened already), so that the program can put its own
// handling back on top.
void onFirstAttachment(void (*hook)());
void attachmentMade();

// What the engine does on its own about its shutdown, told to the listener (from an engine
// thread). With a listener set, the engine's shutdown on a signal is refused (the program stops
// in order instead); a shutdown for any other reason but exit() is reported once it is over,
// when every attachment is dead.
enum class EngineShutdown { SignalRefused, Done };
using EngineShutdownListener = void (*)(EngineShutdown);
void setEngineShutdownListener(EngineShutdownListener listener);

Firebird::IMaster* master();
Firebird::IUtil* util();

// Text and error codes of a failed status vector.
DbError errorFrom(Firebird::IStatus* status);

// A status vector owned for one call sequence; check() throws DbError on failure.
class Status {
public:
    Status() : status_(master()->getStatus()), wrapper_(status_) {}
    ~Status() { status_->dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    Firebird::CheckStatusWrapper* operator&() { return &wrapper_; }
    Firebird::CheckStatusWrapper* get() { return &wrapper_; }
    bool failed() const { return (wrapper_.getState() & Firebird::IStatus::STATE_ERRORS) != 0; }
    void check() {
        if (failed()) {
            DbError e = errorFrom(&wrapper_);
            wrapper_.init();
            throw e;
        }
    }

private:
    Firebird::IStatus* status_;
    Firebird::CheckStatusWrapper wrapper_;
};

// Owns one reference of a reference-counted interface (IStatement, IResultSet, ...).
template <typename T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* p) : p_(p) {}
    ~Ref() { reset(); }
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Ref& operator=(Ref&& o) noexcept {
        if (this != &o) {
            reset();
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T* release() { return std::exchange(p_, nullptr); }
    void reset(T* p = nullptr) {
        if (p_) p_->release();
        p_ = p;
    }

private:
    T* p_ = nullptr;
};

// An XPB (DPB/TPB) builder that disposes itself.
class Xpb {
public:
    explicit Xpb(unsigned kind);
    ~Xpb() { builder_->dispose(); }
    Xpb(const Xpb&) = delete;
    Xpb& operator=(const Xpb&) = delete;
    Firebird::IXpbBuilder* operator->() { return builder_; }
    Firebird::CheckStatusWrapper* status() { return status_.get(); }
    void check() { status_.check(); }
    unsigned length();
    const unsigned char* buffer();

private:
    Status status_;
    Firebird::IXpbBuilder* builder_;
};

inline constexpr unsigned kDialect = 3;

// The parameters every attachment of this program uses: user, password, character set
// UTF8, dialect 3, a UTF-8 file name and, when above 0, a connect timeout in seconds.
void fillConnectionDpb(Xpb& dpb, const QString& user, const QString& password, int timeout);

}  // namespace lumora::db::fb
