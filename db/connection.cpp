#include "db/connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <optional>

#if defined(Q_OS_LINUX)
#include <fcntl.h>
#include <unistd.h>
#endif

#include "db/fbapi.h"
#include "db/statement.h"
#include "db/transaction.h"

namespace lumora::db {

using namespace Firebird;

namespace {

// gds codes (ibase.h) of a database file that cannot be used.
constexpr long kBadDbFormat = 335544323L;    // not a database file
constexpr long kDbCorrupt = 335544335L;      // database file appears corrupt
constexpr long kIoError = 335544344L;        // I/O error during an operation on the file
constexpr long kIoOpenError = 335544734L;    // error while trying to open the file
constexpr long kIoReadError = 335544736L;    // error while trying to read from the file
constexpr long kAlreadyOpened = 335545107L;  // opened by an engine instance of another mode
constexpr long kAccessDenied = 335544831L;   // the server's configuration refuses the file
// A cancel request with no call of the attachment running in the engine.
constexpr long kNothingToCancel = 335544933L;

constexpr qint64 kUserMarkBase = qint64(1) << 40;
constexpr qint64 kUserMarkSpan = qint64(1) << 32;
constexpr qint64 kAreaMarkBase = kUserMarkBase + kUserMarkSpan;

// A number for an engine lock area (its folder), the same in every process (FNV-1a).
quint32 lockAreaNumber(const QString& lockDir) {
    quint32 h = 2166136261u;
    for (const char c : QFile::encodeName(QDir::cleanPath(lockDir))) {
        h ^= quint8(c);
        h *= 16777619u;
    }
    return h;
}

#if defined(Q_OS_LINUX)
// True when another open file description holds a lock on [start, start + length).
bool markedElsewhere(int fd, qint64 start, qint64 length) {
    if (length <= 0) return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = start;
    probe.l_len = length;
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
    return probe.l_type != F_UNLCK;
}

// Marks a local database file for this user (see userMarkOffset). Returns the descriptor
// that holds the mark, -1 when the file cannot be marked (missing, unreadable: the engine
// then says what is wrong with it); throws when a copy of another user has it open.
int markForThisUser(const QString& databaseName) {
    const int fd = ::open(QFile::encodeName(databaseName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const quint32 uid = ::getuid();
    const qint64 own = userMarkOffset(uid);
    struct flock mark {};
    mark.l_type = F_RDLCK;
    mark.l_whence = SEEK_SET;
    mark.l_start = own;
    mark.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &mark) != 0) {
        ::close(fd);
        return -1;
    }
    // The mark is set before looking, so of two users opening at the same moment neither
    // goes on unseen.
    if (markedElsewhere(fd, kUserMarkBase, own - kUserMarkBase) ||
        markedElsewhere(fd, own + 1, kUserMarkBase + kUserMarkSpan - own - 1)) {
        ::close(fd);
        throw DbError(
            QStringLiteral("Veritabanı dosyası bu bilgisayarda başka bir kullanıcının açtığı "
                           "programda kullanılıyor: %1\n"
                           "Aynı dosyalarla birden çok kullanıcı çalışacaksa veritabanı "
                           "klasörünü bir Firebird sunucusu üzerinden kullanın.")
                .arg(QDir::toNativeSeparators(databaseName)));
    }
    // The same for the engine's lock area: copies of one user share one, but a copy started
    // while the user's runtime folder did not exist yet keeps the other one until it ends.
    const qint64 area = lockAreaMarkOffset(fb::engineSetup().lockDir);
    mark.l_start = area;
    if (::fcntl(fd, F_OFD_SETLK, &mark) != 0) {
        ::close(fd);
        return -1;
    }
    if (markedElsewhere(fd, kAreaMarkBase, area - kAreaMarkBase) ||
        markedElsewhere(fd, area + 1, kAreaMarkBase + kUserMarkSpan - area - 1)) {
        ::close(fd);
        throw DbError(QStringLiteral("Veritabanı dosyası programın başka bir kopyasında, başka "
                                     "bir Firebird kilit alanıyla açık: %1\n"
                                     "Programın bu dosyayı kullanan bütün kopyalarını kapatıp "
                                     "yeniden başlatın.")
                          .arg(QDir::toNativeSeparators(databaseName)));
    }
    return fd;
}
#endif

}  // namespace

bool isRemoteName(const QString& name) {
    const qsizetype colon = name.indexOf(u':');
    return colon > 1;
}

qint64 userMarkOffset(quint32 uid) {
    return kUserMarkBase + qint64(uid);
}

qint64 lockAreaMarkOffset(const QString& lockDir) {
    return kAreaMarkBase + qint64(lockAreaNumber(lockDir));
}

DbError openFailure(const DbError& error, const QString& databaseName) {
    QString text;
    const QString name = QDir::toNativeSeparators(databaseName);
    if (error.hasCode(kAlreadyOpened)) {
        text = QStringLiteral(
                   "Veritabanı dosyası başka bir program tarafından kullanılıyor: %1\n"
                   "Programın başka bir kopyası bu veritabanı klasörünü farklı bir Firebird "
                   "ayarıyla açmış olabilir.")
                   .arg(name);
    } else if (error.hasCode(kAccessDenied)) {
        text = QStringLiteral(
                   "Sunucu bu veritabanı dosyasının kullanılmasına izin vermiyor: %1\n"
                   "Veri Tabani Yol ayarının sunucunun veritabanı klasörünü "
                   "gösterdiğinden emin olunuz.")
                   .arg(name);
    } else if (error.hasCode(kBadDbFormat)) {
        text = QStringLiteral("%1 bir veritabanı dosyası değil.").arg(name);
    } else if (error.hasCode(kIoOpenError) && !isRemoteName(databaseName) &&
               !QFileInfo(databaseName).absoluteDir().exists()) {
        text = QStringLiteral("Veritabanı klasörü bulunamadı: %1")
                   .arg(QDir::toNativeSeparators(QFileInfo(databaseName).absolutePath()));
    } else if (error.isFileMissing() ||
               (error.hasCode(kIoOpenError) && !isRemoteName(databaseName) &&
                !QFileInfo::exists(databaseName))) {
        text = QStringLiteral("Veritabanı dosyası bulunamadı: %1").arg(name);
    } else if (error.hasCode(kIoOpenError)) {
        text = QStringLiteral("Veritabanı dosyası açılamadı: %1").arg(name);
    } else if (error.hasCode(kDbCorrupt) || error.hasCode(kIoReadError) ||
               error.hasCode(kIoError)) {
        text = QStringLiteral("Veritabanı dosyası bozuk ya da eksik: %1").arg(name);
    } else {
        return error;
    }
    // The engine's own text follows, for whoever looks into the cause.
    return error.withMessage(text + QStringLiteral("\n\n") + error.message());
}

Connection::Connection(QObject* parent) : QObject(parent) {}

Connection::~Connection() {
    try {
        close();
    } catch (...) {
        // A destructor cannot report; the handles are released all the same.
    }
}

void Connection::open() {
    if (attachment_) return;
    if (databaseName_.isEmpty())
        throw DbError(QStringLiteral("Veritabanı dosya adı belirtilmemiş"));
    fb::Xpb dpb(IXpbBuilder::DPB);
    fb::fillConnectionDpb(dpb, user_, password_, connectTimeout_);
    if (!databaseTriggers_) {
        dpb->insertInt(dpb.status(), isc_dpb_no_db_triggers, 1);
        dpb.check();
    }
    if (!isRemoteName(databaseName_)) fb::requireLocalEngine();
    fb::Status st;
    fb::Ref<IProvider> provider(fb::master()->getDispatcher());
#if defined(Q_OS_LINUX)
    // Only the program's own engine setup keeps its lock area per user.
    if (fb::engineSetup().own && !isRemoteName(databaseName_))
        userMark_ = markForThisUser(databaseName_);
#endif
    const QByteArray name = databaseName_.toUtf8();
    IAttachment* att = provider->attachDatabase(&st, name.constData(), dpb.length(), dpb.buffer());
    if (st.failed()) {
        releaseUserMark();
        throw openFailure(fb::errorFrom(st.get()), databaseName_);
    }
    attachment_ = att;
    fb::attachmentMade();
    try {
        applySessionContext();
    } catch (...) {
        close(Pending::RollBack);
        throw;
    }
}

void Connection::applySessionContext() {
    if (!attachment_ || sessionContext_.isEmpty()) return;
    Transaction tr(*this);
    // The value goes as UTF-8 whatever the file's character set (a NONE parameter would carry
    // the Windows-1254 bytes of the file's own text).
    Statement set(*this,
                  QStringLiteral("SELECT RDB$SET_CONTEXT('USER_SESSION', :NAME, CAST(:DEGER AS "
                                 "VARCHAR(255) CHARACTER SET UTF8)) FROM RDB$DATABASE"));
    for (const auto& [name, value] : sessionContext_) {
        const Statement::ParamSource params = [&](const QString& param) {
            return Value(param == u"NAME" ? name : value);
        };
        set.fetchAll(tr, params, [](const unsigned char*) {});
    }
    tr.commit();
}

void Connection::openFirstFound(const QStringList& names) {
    if (attachment_) return;
    if (names.isEmpty()) throw DbError(QStringLiteral("Veritabanı dosya adı belirtilmemiş"));
    const QString first = names.front();
    std::optional<DbError> firstError;
    for (const QString& name : names) {
        databaseName_ = name;
        try {
            open();
            return;
        } catch (const DbError& e) {
            if (!e.isFileMissing()) throw;
            if (!firstError) firstError = e;
        }
    }
    databaseName_ = first;
    if (names.size() == 1) throw *firstError;
    QStringList tried;
    for (const QString& name : names) tried << QDir::toNativeSeparators(name);
    // The first error's engine text, under a first line that names every spelling tried.
    const QString message = firstError->message();
    const qsizetype engineText = message.indexOf(QStringLiteral("\n\n"));
    throw firstError->withMessage(
        QStringLiteral("Veritabanı dosyası bulunamadı: %1\nDenenen adlar: %2")
            .arg(QDir::toNativeSeparators(first), tried.join(QStringLiteral(", "))) +
        (engineText >= 0 ? message.mid(engineText) : QStringLiteral("\n\n") + message));
}

void Connection::drop() {
    if (!attachment_) throw DbError(QStringLiteral("Veritabanı bağlantısı açık değil"));
    Q_EMIT aboutToClose();
    // Nothing of this attachment may hold the file: its transactions end without a commit
    // (the database goes), its statements are released.
    std::optional<DbError> ignored;
    endTransactions(false, ignored);
    releaseStatements();
    fb::Status st;
    attachment_->dropDatabase(&st);
    // A refused drop leaves the attachment open.
    st.check();
    attachment_ = nullptr;
    releaseUserMark();
    Q_EMIT closed();
}

void Connection::endTransactions(bool commit, std::optional<DbError>& first) {
    const std::vector<Transaction*> transactions = transactions_;
    for (Transaction* tr : transactions) {
        if (!tr->isActive()) continue;
        try {
            if (commit)
                tr->commit();
            else
                tr->rollback();
            continue;
        } catch (const DbError& e) {
            if (!first) first = e;
        }
        try {
            tr->rollback();
        } catch (const DbError&) {
        }
    }
}

void Connection::releaseStatements() {
    generatorStatements_.clear();
    forgetSaveStatement_.reset();
    const auto hooks = hooks_;
    for (const auto& h : hooks) h.second();
}

void Connection::releaseUserMark() {
#if defined(Q_OS_LINUX)
    if (userMark_ >= 0) ::close(userMark_);
#endif
    userMark_ = -1;
}

void Connection::create(int pageSize) {
    if (attachment_) throw DbError(QStringLiteral("Bağlantı zaten açık"));
    fb::Xpb dpb(IXpbBuilder::DPB);
    fb::fillConnectionDpb(dpb, user_, password_, connectTimeout_);
    dpb->insertInt(dpb.status(), isc_dpb_page_size, pageSize);
    dpb->insertString(dpb.status(), isc_dpb_set_db_charset, "UTF8");
    dpb.check();
    if (!isRemoteName(databaseName_)) fb::requireLocalEngine();
    fb::Status st;
    fb::Ref<IProvider> provider(fb::master()->getDispatcher());
    const QByteArray name = databaseName_.toUtf8();
    IAttachment* att = provider->createDatabase(&st, name.constData(), dpb.length(), dpb.buffer());
    st.check();
    attachment_ = att;
    fb::attachmentMade();
}

void Connection::close(Pending pending) {
    if (!attachment_) return;
    Q_EMIT aboutToClose();
    std::optional<DbError> first;
    // Every transaction still active ends with a commit, or a rollback on a stop.
    endTransactions(pending == Pending::Commit, first);
    releaseStatements();
    fb::Status st;
    attachment_->detach(&st);
    if (st.failed()) {
        if (!first) first = fb::errorFrom(st.get());
        st.get()->init();
        // The attachment is gone from our side either way.
        attachment_->release();
    }
    attachment_ = nullptr;
    releaseUserMark();
    Q_EMIT closed();
    if (first) throw *first;
}

void Connection::executeImmediate(Transaction& tr, const QString& sql) {
    if (!attachment_) throw DbError(QStringLiteral("Veritabanı bağlantısı açık değil"));
    fb::Status st;
    const QByteArray text = sql.toUtf8();
    attachment_->execute(&st, tr.handle(), text.size(), text.constData(), fb::kDialect, nullptr,
                         nullptr, nullptr, nullptr);
    st.check();
}

bool Connection::cancelOperation() {
    if (!attachment_) return false;
    fb::Status st;
    attachment_->cancelOperation(&st, fb_cancel_raise);
    if (!st.failed()) return true;
    const DbError error = fb::errorFrom(st.get());
    if (error.hasCode(kNothingToCancel)) return false;
    throw error;
}

void Connection::clearCancel() {
    if (!attachment_) return;
    // Disabling drops a pending request; enabling makes the attachment stoppable again.
    fb::Status st;
    attachment_->cancelOperation(&st, fb_cancel_disable);
    st.check();
    attachment_->cancelOperation(&st, fb_cancel_enable);
    st.check();
}

int64_t Connection::generatorValue(Transaction& tr, const QString& generator, int step) {
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,62}$"));
    if (!identifier.match(generator).hasMatch())
        throw DbError(QStringLiteral("Geçersiz üreteç adı: %1").arg(generator));
    const QString key = generator.toUpper() + u'/' + QString::number(step);
    auto it = generatorStatements_.find(key);
    if (it == generatorStatements_.end()) {
        const QString sql = QStringLiteral("SELECT GEN_ID(%1, %2) FROM RDB$DATABASE")
                                .arg(generator.toUpper())
                                .arg(step);
        it = generatorStatements_.emplace(key, std::make_unique<Statement>(*this, sql)).first;
    }
    const QList<Value> values = it->second->fetchFirstColumn(tr);
    return values.isEmpty() ? 0 : values.back().toInt();
}

void Connection::forgetSave(Transaction& tr) {
    // Prepared once: it runs at every save.
    if (!forgetSaveStatement_)
        forgetSaveStatement_ = std::make_unique<Statement>(
            *this, QStringLiteral("EXECUTE BLOCK AS BEGIN RDB$SET_CONTEXT('USER_TRANSACTION', "
                                  "'LUMORA_KAYIT', NULL); END"));
    forgetSaveStatement_->execute(tr, {});
}

int Connection::addReleaseHook(ReleaseHook hook) {
    const int id = nextHook_++;
    hooks_.emplace_back(id, std::move(hook));
    return id;
}

void Connection::removeReleaseHook(int id) {
    hooks_.erase(
        std::remove_if(hooks_.begin(), hooks_.end(), [id](const auto& h) { return h.first == id; }),
        hooks_.end());
}

void Connection::registerTransaction(Transaction* tr) {
    transactions_.push_back(tr);
}

void Connection::unregisterTransaction(Transaction* tr) {
    transactions_.erase(std::remove(transactions_.begin(), transactions_.end(), tr),
                        transactions_.end());
}

}  // namespace lumora::db
