#include "db/fbapi.h"

#include <ibase.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

#if defined(Q_OS_UNIX)
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace lumora::db::fb {

namespace {

#if defined(Q_OS_UNIX)

// The end of the advice for what stands where a folder of the program belongs.
QString recreated() {
    return QStringLiteral("program klasörü bir sonraki açılışında kendisi oluşturur");
}

// A folder of the current user's own, made if missing, that nobody else can enter. A folder
// someone else made, or a link or a file in its place, is never used: the reason is returned.
QString privateFolder(const QString& path) {
    const QByteArray p = QFile::encodeName(path);
    const QString shown = QDir::toNativeSeparators(path);
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST) {
        const QString why = errno == EACCES || errno == EPERM ? QStringLiteral(" (izin yok)")
                            : errno == ENOENT ? QStringLiteral(" (üst klasör yok)")
                            : errno == ENOSPC ? QStringLiteral(" (diskte yer yok)")
                                              : QString();
        return QStringLiteral("%1 klasörü oluşturulamadı%2").arg(shown, why);
    }
    struct stat st {};
    if (::lstat(p.constData(), &st) != 0) return QStringLiteral("%1 klasörü okunamadı").arg(shown);
    if (S_ISLNK(st.st_mode))
        return QStringLiteral(
                   "%1 bir klasör değil, başka bir yere giden bir bağlantı. Bağlantıyı silin; %2")
            .arg(shown, recreated());
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1 bir klasör değil. Bu dosyayı silin; %2").arg(shown, recreated());
    if (st.st_uid != ::getuid())
        return QStringLiteral(
                   "%1 klasörü başka bir kullanıcıya ait. Klasörü sistem yöneticisine sildirin; %2")
            .arg(shown, recreated());
    if ((st.st_mode & 07777) != 0700 && ::chmod(p.constData(), 0700) != 0)
        return QStringLiteral(
                   "%1 klasörünün izinleri yalnızca sahibine açık olacak biçimde ayarlanamadı")
            .arg(shown);
    return {};
}

// Whether a folder exists and belongs to the current user (links are followed).
bool ownFolder(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::getuid();
}

// The session's runtime folder ($XDG_RUNTIME_DIR) when it is what the variable promises: an
// absolute path to a folder of this user. Anything else (unset, or the folder of the user one
// came from with su) counts as none.
QString sessionRuntimeFolder() {
    const QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QDir::isAbsolutePath(dir) || !ownFolder(dir)) return {};
    return QDir::cleanPath(dir);
}

// The engine's character-set module (WIN1254 and every other character set outside the
// built-in ones) as the installed Firebird client carries it: beside the client library in
// firebird/<version>/intl, or in the usual places of the packages.
QString systemIntlModule() {
    QStringList candidates;
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&Firebird::fb_get_master_interface), &info) != 0 &&
        info.dli_fname) {
        const QString client = QFileInfo(QFile::decodeName(info.dli_fname)).canonicalFilePath();
        const QDir libDir = QFileInfo(client).absoluteDir();
        for (const QString& version :
             libDir.entryList({QStringLiteral("3*")}, QDir::Dirs, QDir::Name | QDir::Reversed))
            candidates
                << libDir.filePath(QStringLiteral("firebird/%1/intl/libfbintl.so")).arg(version);
        candidates << libDir.filePath(QStringLiteral("firebird/3.0/intl/libfbintl.so"))
                   << libDir.filePath(QStringLiteral("../intl/libfbintl.so"));
    }
    const QDir usrLib(QStringLiteral("/usr/lib"));
    for (const QString& arch : usrLib.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        candidates << usrLib.filePath(arch + QStringLiteral("/firebird/3.0/intl/libfbintl.so"));
    candidates << QStringLiteral("/opt/firebird/intl/libfbintl.so");
    for (const QString& c : candidates)
        if (QFileInfo(c).isFile()) return QFileInfo(c).canonicalFilePath();
    return {};
}

// Writes the file only when its content differs, in one step (another copy of the program
// may be reading it at the same moment).
bool writeIfChanged(const QString& path, const QByteArray& content) {
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == content) return true;
    current.close();
    QSaveFile f(path);
    // Unbuffered, so a disk that fills shows in the count written.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    if (f.write(content) != content.size()) {
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

// The engine looks for its character-set module under its root folder. A link to the
// installed file does not do (the engine then finds no character set in it), so the module
// is copied, again whenever the installed one has changed.
bool copyIfChanged(const QString& from, const QString& to) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return false;
    return writeIfChanged(to, in.readAll());
}

EngineSetup prepareEngine() {
    EngineSetup setup;
    if (!qEnvironmentVariableIsEmpty("FIREBIRD")) {
        // The user's own choice of configuration stands.
        setup.root = qEnvironmentVariable("FIREBIRD");
        setup.lockDir = qEnvironmentVariable("FIREBIRD_LOCK");
        return setup;
    }
    const QString folder = ownEngineFolder();
    const QString intlFolder = folder + QStringLiteral("/intl");
    // A lock area the user has chosen stands; the program's own is made otherwise.
    const bool ownLock = qEnvironmentVariableIsEmpty("FIREBIRD_LOCK");
    const QString lockFolder = ownLockFolder();
    QStringList folders = {folder, intlFolder};
    if (ownLock) {
        const QString lockParent = QFileInfo(lockFolder).path();
        if (lockParent != folder) folders << lockParent;
        folders << lockFolder;
    }
    for (const QString& f : folders) {
        setup.problem = privateFolder(f);
        if (!setup.problem.isEmpty()) return setup;
    }
    const QString intl = systemIntlModule();
    if (intl.isEmpty()) {
        setup.problem = QStringLiteral("Firebird karakter kümesi modülü (libfbintl.so) bulunamadı");
        return setup;
    }
    if (!copyIfChanged(intl, intlFolder + QStringLiteral("/libfbintl.so")) ||
        !writeIfChanged(folder + QStringLiteral("/firebird.conf"), engineConfigText())) {
        setup.problem = QStringLiteral("%1 klasörüne yazılamadı").arg(folder);
        return setup;
    }
    qputenv("FIREBIRD", QFile::encodeName(folder));
    if (ownLock) qputenv("FIREBIRD_LOCK", QFile::encodeName(lockFolder));
    setup.root = folder;
    setup.lockDir = qEnvironmentVariable("FIREBIRD_LOCK");
    setup.own = true;
    return setup;
}

#else

EngineSetup prepareEngine() {
    EngineSetup setup;
    setup.root = qEnvironmentVariable("FIREBIRD");
    setup.lockDir = qEnvironmentVariable("FIREBIRD_LOCK");
    return setup;
}

#endif

}  // namespace

QString ownEngineFolder() {
#if defined(Q_OS_UNIX)
    const QString runtime = sessionRuntimeFolder();
    if (!runtime.isEmpty()) return runtime + QStringLiteral("/velmor-lumora-fb");
    return QStringLiteral("/tmp/velmor-lumora-fb-%1").arg(::getuid());
#else
    return {};
#endif
}

QString ownLockFolder() {
#if defined(Q_OS_UNIX)
    // The same for every copy of the program one user starts, however it is started (a
    // desktop session, a terminal, su, cron): two engines with separate lock areas on one file
    // would damage it.
    const QString perUser = QStringLiteral("/run/user/%1").arg(::getuid());
    if (ownFolder(perUser)) return perUser + QStringLiteral("/velmor-lumora-fb/lock");
    return QStringLiteral("/tmp/velmor-lumora-fb-%1/lock").arg(::getuid());
#else
    return {};
#endif
}

QByteArray engineConfigText() {
    return QByteArrayLiteral(
        "# Written by Velmor Lumora at every start; changes here are overwritten.\n"
        "# Every copy of the program shares the database files through one lock area.\n"
        "ServerMode = SuperClassic\n"
        "# Each attachment has a page cache of its own in this mode, 256 pages unless set; the\n"
        "# reading of long lists and reports keeps the 2048 pages the default mode gives.\n"
        "DefaultDbCachePages = 2048\n");
}

const EngineSetup& engineSetup() {
    static const EngineSetup setup = prepareEngine();
    return setup;
}

void requireLocalEngine() {
    const EngineSetup& setup = engineSetup();
    if (setup.problem.isEmpty()) return;
    throw DbError(QStringLiteral("Firebird veritabanı motoru bu program için hazırlanamadı: %1")
                      .arg(setup.problem));
}

Firebird::IMaster* master() {
    static Firebird::IMaster* m = [] {
        // The engine reads its configuration once, at the first call.
        (void)engineSetup();
        return Firebird::fb_get_master_interface();
    }();
    return m;
}

namespace {

struct FirstAttachment {
    std::mutex mutex;
    bool made = false;
    std::vector<void (*)()> hooks;
};

FirstAttachment& firstAttachment() {
    static FirstAttachment f;
    return f;
}

std::atomic<EngineShutdownListener> g_shutdownListener{nullptr};

int engineShutdownCallback(const int reason, const int mask, void*) {
    const EngineShutdownListener listener = g_shutdownListener.load();
    if (!listener) return 0;
    if (mask & fb_shut_confirmation) {
        if (reason != fb_shutrsn_signal) return 0;
        listener(EngineShutdown::SignalRefused);
        return 1;  // refused
    }
    if ((mask & fb_shut_finish) && reason != fb_shutrsn_exit_called) listener(EngineShutdown::Done);
    return 0;
}

}  // namespace

void onFirstAttachment(void (*hook)()) {
    FirstAttachment& f = firstAttachment();
    {
        std::lock_guard lock(f.mutex);
        if (!f.made) {
            f.hooks.push_back(hook);
            return;
        }
    }
    hook();
}

void attachmentMade() {
    FirstAttachment& f = firstAttachment();
    std::vector<void (*)()> hooks;
    {
        std::lock_guard lock(f.mutex);
        if (f.made) return;
        f.made = true;
        hooks.swap(f.hooks);
    }
    for (void (*hook)() : hooks) hook();
}

void setEngineShutdownListener(EngineShutdownListener listener) {
    g_shutdownListener = listener;
    // Registered once, before any attachment exists: the client library's own signal handling
    // starts only with the first one.
    static const bool registered = [] {
        (void)master();
        ISC_STATUS_ARRAY status{};
        return fb_shutdown_callback(status, &engineShutdownCallback,
                                    fb_shut_confirmation | fb_shut_finish, nullptr) == 0;
    }();
    (void)registered;
}

Firebird::IUtil* util() {
    static Firebird::IUtil* u = master()->getUtilInterface();
    return u;
}

namespace {

// The operating system's word on a file, from an argument of a status vector: an error number
// of the engine's own machine (POSIX or Windows), or the text a server sends in its place.
DbError::FileCondition fileCondition(intptr_t kind, intptr_t value) {
    using FC = DbError::FileCondition;
    if (kind == isc_arg_unix) {
        if (value == ENOENT || value == ENOTDIR) return FC::Missing;
        if (value == EEXIST) return FC::Existing;
    } else if (kind == isc_arg_win32) {
        // ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND; ERROR_FILE_EXISTS, ERROR_ALREADY_EXISTS.
        if (value == 2 || value == 3) return FC::Missing;
        if (value == 80 || value == 183) return FC::Existing;
    } else if (kind == isc_arg_interpreted && value) {
        // A server's own words: those of a Linux and of a Windows server.
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(value)).trimmed();
        static const QStringList missing = {
            QStringLiteral("No such file or directory"), QStringLiteral("Not a directory"),
            QStringLiteral("The system cannot find the file specified."),
            QStringLiteral("The system cannot find the path specified.")};
        static const QStringList existing = {QStringLiteral("File exists"),
                                             QStringLiteral("The file exists."),
                                             QStringLiteral("Cannot create a file when that "
                                                            "file already exists.")};
        if (missing.contains(text, Qt::CaseInsensitive)) return FC::Missing;
        if (existing.contains(text, Qt::CaseInsensitive)) return FC::Existing;
    }
    return FC::Unknown;
}

}  // namespace

DbError errorFrom(Firebird::IStatus* status) {
    char text[2048];
    const unsigned len = util()->formatStatus(text, sizeof text - 1, status);
    text[std::min<unsigned>(len, sizeof text - 1)] = '\0';
    std::vector<long> codes;
    auto condition = DbError::FileCondition::Unknown;
    const intptr_t* v = status->getErrors();
    while (v && *v != isc_arg_end) {
        const intptr_t kind = v[0];
        if (kind == isc_arg_gds) codes.push_back(static_cast<long>(v[1]));
        if (kind != isc_arg_cstring && condition == DbError::FileCondition::Unknown)
            condition = fileCondition(kind, v[1]);
        v += (kind == isc_arg_cstring) ? 3 : 2;
    }
    QString message = QString::fromUtf8(text).trimmed();
    message.replace(QStringLiteral("\n-"), QStringLiteral("\n"));
    if (message.startsWith(u'-')) message.remove(0, 1);
    DbError error(message, std::move(codes));
    error.setFileCondition(condition);
    return error;
}

Xpb::Xpb(unsigned kind) : builder_(util()->getXpbBuilder(status_.get(), kind, nullptr, 0)) {
    status_.check();
}

unsigned Xpb::length() {
    const unsigned n = builder_->getBufferLength(status_.get());
    status_.check();
    return n;
}

const unsigned char* Xpb::buffer() {
    const unsigned char* b = builder_->getBuffer(status_.get());
    status_.check();
    return b;
}

void fillConnectionDpb(Xpb& dpb, const QString& user, const QString& password, int timeout) {
    dpb->insertString(dpb.status(), isc_dpb_user_name, user.toUtf8().constData());
    dpb->insertString(dpb.status(), isc_dpb_password, password.toUtf8().constData());
    dpb->insertString(dpb.status(), isc_dpb_lc_ctype, "UTF8");
    dpb->insertInt(dpb.status(), isc_dpb_sql_dialect, int(kDialect));
    dpb->insertTag(dpb.status(), isc_dpb_utf8_filename);
    if (timeout > 0) dpb->insertInt(dpb.status(), isc_dpb_connect_timeout, timeout);
    dpb.check();
}

}  // namespace lumora::db::fb
