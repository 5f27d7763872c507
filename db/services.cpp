#include "db/services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>
#include <QThread>
#include <algorithm>

#include "db/connection.h"
#include "db/error.h"
#include "db/fbapi.h"

namespace lumora::db {

using namespace Firebird;

namespace {

// One answer of the service carries at most this many bytes of the backup (a 2-byte length).
constexpr unsigned kChunk = 60000;
// Longest wait of one query for the service, in seconds: the caller is asked whether to go on
// at least this often.
constexpr int kQueryTimeout = 1;

// Error codes of the backup reader (facility 12 of the engine's messages).
constexpr long kBackupCodesFirst = 336330752L;
constexpr long kBackupCodesEnd = kBackupCodesFirst + 16384L;

bool isBackupReaderError(const DbError& error) {
    return std::any_of(error.codes().begin(), error.codes().end(), [](long code) {
        return code >= kBackupCodesFirst && code < kBackupCodesEnd;
    });
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

void putInt32(std::vector<unsigned char>& v, int value) {
    const auto u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<unsigned char>((u >> (8 * i)) & 0xFF));
}

unsigned readUInt16(const unsigned char* p) {
    return unsigned(p[0]) | (unsigned(p[1]) << 8);
}

uint32_t readUInt32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// What one answer of a running service held.
struct Answer {
    std::vector<std::pair<const unsigned char*, unsigned>> data;  // to_eof / line items
    QStringList lines;                                            // text lines (restore)
    unsigned stdinRequest = 0;                                    // bytes the service wants
    bool notReady = false;                                        // nothing yet, ask again
    bool gotOutput = false;
};

Answer parse(const std::vector<unsigned char>& buffer) {
    Answer a;
    const unsigned char* p = buffer.data();
    const unsigned char* end = p + buffer.size();
    while (p < end) {
        const unsigned char tag = *p++;
        switch (tag) {
            case isc_info_end:
                return a;
            case isc_info_svc_to_eof:
            case isc_info_svc_line: {
                if (end - p < 2) throw DbError(QStringLiteral("Servis yanıtı okunamadı"));
                const unsigned len = readUInt16(p);
                p += 2;
                if (unsigned(end - p) < len)
                    throw DbError(QStringLiteral("Servis yanıtı okunamadı"));
                if (len > 0) {
                    a.gotOutput = true;
                    if (tag == isc_info_svc_to_eof)
                        a.data.emplace_back(p, len);
                    else
                        a.lines << QString::fromUtf8(reinterpret_cast<const char*>(p), int(len));
                }
                p += len;
                break;
            }
            case isc_info_svc_stdin:
                if (end - p < 4) throw DbError(QStringLiteral("Servis yanıtı okunamadı"));
                a.stdinRequest = readUInt32(p);
                p += 4;
                break;
            case isc_info_truncated:
            case isc_info_data_not_ready:
            case isc_info_svc_timeout:
                a.notReady = true;
                break;
            default:
                throw DbError(QStringLiteral("Servis yanıtında beklenmeyen bilgi: %1").arg(tag));
        }
    }
    return a;
}

// The send block of a query: a time limit, and the bytes for the service's standard input.
std::vector<unsigned char> sendBlock(const char* data = nullptr, qint64 length = -1) {
    std::vector<unsigned char> send{isc_info_svc_timeout, 4, 0};
    putInt32(send, kQueryTimeout);
    if (length >= 0) {
        send.push_back(isc_info_svc_line);
        send.push_back(static_cast<unsigned char>(length & 0xFF));
        send.push_back(static_cast<unsigned char>((length >> 8) & 0xFF));
        send.insert(send.end(), data, data + length);
    }
    send.push_back(isc_info_end);
    return send;
}

bool isRemote(const QString& databaseName) {
    return serviceTarget(databaseName).manager != QLatin1String("service_mgr");
}

// Throws DbError with a Turkish first line and the engine's text below it.
[[noreturn]] void failWith(const QString& text, const DbError& cause) {
    throw cause.withMessage(text + QStringLiteral("\n\n") + cause.message());
}

}  // namespace

ServiceTarget serviceTarget(const QString& databaseName) {
    const qsizetype scheme = databaseName.indexOf(QLatin1String("://"));
    if (scheme > 0) {
        const qsizetype slash = databaseName.indexOf(u'/', scheme + 3);
        if (slash < 0) return {databaseName + QStringLiteral("/service_mgr"), QString()};
        return {databaseName.left(slash + 1) + QStringLiteral("service_mgr"),
                databaseName.mid(slash + 1)};
    }
    const qsizetype colon = databaseName.indexOf(u':');
    // "C:" is a drive, not a host; a path starting with "/" or "." has no host either.
    if (colon > 1 && !databaseName.startsWith(u'/') && !databaseName.startsWith(u'.') &&
        !databaseName.left(colon).contains(u'\\')) {
        return {databaseName.left(colon + 1) + QStringLiteral("service_mgr"),
                databaseName.mid(colon + 1)};
    }
    return {QStringLiteral("service_mgr"), databaseName};
}

// ---------------------------------------------------------------------------------------------

ServiceManager::ServiceManager(const QString& manager, const QString& user,
                               const QString& password) {
    fb::Xpb spb(IXpbBuilder::SPB_ATTACH);
    spb->insertString(spb.status(), isc_spb_user_name, user.toUtf8().constData());
    spb->insertString(spb.status(), isc_spb_password, password.toUtf8().constData());
    spb->insertTag(spb.status(), isc_spb_utf8_filename);
    spb->insertInt(spb.status(), isc_spb_connect_timeout, 15);
    spb.check();
    // The local service manager runs in the embedded engine.
    if (manager == QLatin1String("service_mgr")) fb::requireLocalEngine();
    fb::Status st;
    fb::Ref<IProvider> provider(fb::master()->getDispatcher());
    const QByteArray name = manager.toUtf8();
    IService* service =
        provider->attachServiceManager(&st, name.constData(), spb.length(), spb.buffer());
    st.check();
    service_ = service;
    fb::attachmentMade();
}

ServiceManager::~ServiceManager() {
    try {
        detach();
    } catch (...) {
        // A destructor cannot report; the handle is released all the same.
    }
}

void ServiceManager::detach() {
    if (!service_) return;
    fb::Status st;
    service_->detach(&st);
    if (st.failed()) {
        service_->release();
        service_ = nullptr;
        st.check();
    }
    service_ = nullptr;
}

void ServiceManager::waitUntilStopped() {
    const std::vector<unsigned char> send = sendBlock();
    const std::vector<unsigned char> receive{isc_info_svc_running};
    std::vector<unsigned char> buffer(64);
    for (int i = 0; i < 300 && service_; ++i) {
        fb::Status st;
        std::fill(buffer.begin(), buffer.end(), 0);
        service_->query(&st, unsigned(send.size()), send.data(), unsigned(receive.size()),
                        receive.data(), unsigned(buffer.size()), buffer.data());
        if (st.failed()) return;
        if (buffer[0] != isc_info_svc_running || readUInt32(buffer.data() + 1) == 0) return;
        QThread::msleep(100);
    }
}

void ServiceManager::start(const unsigned char* spb, unsigned length) {
    fb::Status st;
    service_->start(&st, length, spb);
    st.check();
}

void ServiceManager::query(const std::vector<unsigned char>& send,
                           const std::vector<unsigned char>& receive,
                           std::vector<unsigned char>& buffer) {
    fb::Status st;
    std::fill(buffer.begin(), buffer.end(), 0);
    service_->query(&st, unsigned(send.size()), send.data(), unsigned(receive.size()),
                    receive.data(), unsigned(buffer.size()), buffer.data());
    st.check();
}

// ---------------------------------------------------------------------------------------------

qint64 backupDatabase(const QString& databaseName, const QString& user, const QString& password,
                      QIODevice& out, const ServiceProgress& progress) {
    const ServiceTarget target = serviceTarget(databaseName);
    ServiceManager manager(target.manager, user, password);
    {
        fb::Xpb spb(IXpbBuilder::SPB_START);
        spb->insertTag(spb.status(), isc_action_svc_backup);
        spb->insertString(spb.status(), isc_spb_dbname, target.file.toUtf8().constData());
        // The backup comes back to this program instead of going to a file of the server.
        spb->insertString(spb.status(), isc_spb_bkp_file, "stdout");
        // The database's own triggers on connect do not run for the backup's attachment.
        spb->insertInt(spb.status(), isc_spb_options, isc_spb_bkp_no_triggers);
        spb.check();
        manager.start(spb.buffer(), spb.length());
    }
    const std::vector<unsigned char> send = sendBlock();
    const std::vector<unsigned char> receive{isc_info_svc_to_eof};
    std::vector<unsigned char> buffer(kChunk + 16);
    qint64 written = 0;
    // After a cancel or a failed write the rest is read and dropped: a service left waiting
    // for its reader keeps an engine thread and the database busy, and the next backup of
    // that database (or the program's exit) would wait for it.
    bool cancelled = false;
    QString writeFailure;
    for (;;) {
        try {
            manager.query(send, receive, buffer);
        } catch (const DbError&) {
            if (!writeFailure.isEmpty()) break;
            if (cancelled) throw ServiceCancelled();
            throw;
        }
        const Answer a = parse(buffer);
        for (const auto& [bytes, len] : a.data) {
            if (cancelled || !writeFailure.isEmpty()) continue;
            if (out.write(reinterpret_cast<const char*>(bytes), len) != qint64(len)) {
                writeFailure =
                    QStringLiteral("Yedek dosyası yazılamadı (%1).").arg(out.errorString());
                continue;
            }
            written += len;
        }
        if (!cancelled && writeFailure.isEmpty() && progress && !progress(written))
            cancelled = true;
        if (!a.gotOutput && !a.notReady) break;
    }
    manager.detach();
    if (!writeFailure.isEmpty()) throw std::runtime_error(writeFailure.toStdString());
    if (cancelled) throw ServiceCancelled();
    return written;
}

void backupToServerFile(const QString& databaseName, const QString& user, const QString& password,
                        const QString& serverFile) {
    const ServiceTarget target = serviceTarget(databaseName);
    ServiceManager manager(target.manager, user, password);
    {
        fb::Xpb spb(IXpbBuilder::SPB_START);
        spb->insertTag(spb.status(), isc_action_svc_backup);
        spb->insertString(spb.status(), isc_spb_dbname, target.file.toUtf8().constData());
        spb->insertString(spb.status(), isc_spb_bkp_file, serverFile.toUtf8().constData());
        spb->insertInt(spb.status(), isc_spb_options, isc_spb_bkp_no_triggers);
        spb.check();
        manager.start(spb.buffer(), spb.length());
    }
    // The service writes nothing to its output without verbose: it is asked until it has
    // ended, and a failure comes back as the error of a query.
    const std::vector<unsigned char> send = sendBlock();
    const std::vector<unsigned char> receive{isc_info_svc_line};
    std::vector<unsigned char> buffer(1024);
    for (;;) {
        try {
            manager.query(send, receive, buffer);
        } catch (const DbError&) {
            manager.waitUntilStopped();
            throw;
        }
        const Answer a = parse(buffer);
        if (!a.gotOutput && !a.notReady) break;
    }
    manager.waitUntilStopped();
    manager.detach();
}

void restoreDatabase(QIODevice& in, const QString& databaseName, const QString& user,
                     const QString& password, const ServiceProgress& progress) {
    const ServiceTarget target = serviceTarget(databaseName);
    ServiceManager manager(target.manager, user, password);
    {
        fb::Xpb spb(IXpbBuilder::SPB_START);
        spb->insertTag(spb.status(), isc_action_svc_restore);
        // The backup is fed by this program.
        spb->insertString(spb.status(), isc_spb_bkp_file, "stdin");
        spb->insertString(spb.status(), isc_spb_dbname, target.file.toUtf8().constData());
        // A new database only: an existing file is never replaced.
        spb->insertInt(spb.status(), isc_spb_options, isc_spb_res_create);
        spb.check();
        manager.start(spb.buffer(), spb.length());
    }
    const std::vector<unsigned char> receive{isc_info_svc_line, isc_info_svc_stdin};
    std::vector<unsigned char> buffer(kChunk + 16);
    std::vector<char> chunk(kChunk);
    unsigned request = 0;
    qint64 fed = 0;
    bool cancelled = false;
    QStringList output;
    for (;;) {
        std::vector<unsigned char> send;
        if (request > 0 && cancelled) {
            // Told that the file has ended, the service stops at once with an error.
            send = sendBlock(chunk.data(), 0);
        } else if (request > 0) {
            // Never more than the service asked for; an empty item tells it the file has ended.
            const qint64 n = in.read(chunk.data(), std::min<qint64>(request, kChunk));
            if (n < 0)
                throw std::runtime_error(QStringLiteral("Yedek dosyası okunamadı (%1).")
                                             .arg(in.errorString())
                                             .toStdString());
            send = sendBlock(chunk.data(), n);
            fed += n;
        } else {
            send = sendBlock();
        }
        try {
            manager.query(send, receive, buffer);
        } catch (const DbError&) {
            // The restore failed: its half-made database is deleted only once the service has
            // let go of it.
            manager.waitUntilStopped();
            if (cancelled) throw ServiceCancelled();
            throw;
        }
        const Answer a = parse(buffer);
        output << a.lines;
        request = a.stdinRequest;
        // A cancel ends the feeding; the service is let run to its end (see above) so that
        // no engine thread is left working on the half-made database.
        if (!cancelled && progress && !progress(fed)) cancelled = true;
        if (!a.gotOutput && !a.notReady && request == 0) break;
    }
    manager.waitUntilStopped();
    manager.detach();
    if (cancelled) throw ServiceCancelled();
}

bool isDatabaseExists(const DbError& error) {
    return error.hasCode(isc_gbak_db_exists) ||
           (error.hasCode(isc_gbak_db_create_failed) && error.isFileExisting());
}

bool isCreateRefused(const DbError& error) {
    return error.hasCode(isc_gbak_db_exists) || error.hasCode(isc_gbak_db_create_failed);
}

bool removeMadeDatabase(const QString& databaseName, const QString& user, const QString& password) {
    if (!isRemote(databaseName)) {
        // A local file is removed as a file: a stopped restore may still hold the database,
        // and an attachment would wait for it.
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (!QFileInfo::exists(databaseName) || QFile::remove(databaseName)) return true;
            QThread::msleep(100);
        }
        return false;
    }
    // A service that was stopped may hold the database a little longer: a few tries.
    for (int attempt = 0; attempt < 50; ++attempt) {
        Connection c;
        c.setDatabaseName(databaseName);
        c.setUserName(user);
        c.setPassword(password);
        c.setDatabaseTriggers(false);
        try {
            c.open();
        } catch (const DbError&) {
            break;  // missing, or not a database the engine can open
        }
        try {
            c.drop();
            return true;
        } catch (const DbError&) {
            c.close();
        }
        QThread::msleep(100);
    }
    return false;
}

DropOutcome dropDatabaseFile(const QStringList& names, const QString& user,
                             const QString& password) {
    DropOutcome outcome;
    outcome.file = names.isEmpty() ? QString() : names.front();
    Connection c;
    c.setUserName(user);
    c.setPassword(password);
    // A file that is not trusted runs nothing of its own on the way out.
    c.setDatabaseTriggers(false);
    try {
        c.openFirstFound(names);
    } catch (const DbError& e) {
        outcome.result = e.isFileMissing() ? DropResult::Missing : DropResult::Refused;
        outcome.reason = e.message();
        return outcome;
    }
    outcome.file = c.databaseName();
    try {
        c.drop();
        outcome.result = DropResult::Dropped;
    } catch (const DbError& e) {
        outcome.result = DropResult::Refused;
        outcome.reason = e.message();
        try {
            c.close();
        } catch (const DbError&) {
        }
    }
    return outcome;
}

namespace {

// Whether a file begins with the header page of a Firebird database.
bool looksLikeDatabase(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.read(20);
    if (head.size() < 20) return false;
    const auto byte = [&head](int i) { return unsigned(static_cast<unsigned char>(head[i])); };
    // The header page: page type 1 at its start, then (in the machine's byte order) the page
    // size at offset 16 and the on-disk structure's version at 18, with the flag 0x8000 that
    // every Firebird version sets.
    if (byte(0) != 1) return false;
    for (const bool little : {true, false}) {
        const unsigned pageSize = little ? byte(16) | (byte(17) << 8) : (byte(16) << 8) | byte(17);
        const unsigned ods = little ? byte(18) | (byte(19) << 8) : (byte(18) << 8) | byte(19);
        const bool sizeOk =
            pageSize >= 1024 && pageSize <= 32768 && (pageSize & (pageSize - 1)) == 0;
        if (sizeOk && (ods & 0x8000) != 0) return true;
    }
    return false;
}

}  // namespace

QString backupTargetRefusal(const QString& path) {
    // A backup never takes the place of a database, least of all the one it is made of.
    if (!looksLikeDatabase(path)) return {};
    return QStringLiteral(
               "Yedek dosyası olarak bir veri tabanı dosyası seçildi: %1\nBir veri "
               "tabanı dosyasının üzerine yedek yazılamaz; başka bir dosya adı seçiniz.")
        .arg(shown(path));
}

qint64 databaseSize(Connection& connection) {
    IAttachment* att = connection.attachment();
    if (!att) return 0;
    const unsigned char items[] = {isc_info_page_size, isc_info_allocation, isc_info_end};
    unsigned char buffer[64] = {};
    fb::Status st;
    att->getInfo(&st, sizeof items, items, sizeof buffer, buffer);
    st.check();
    qint64 pageSize = 0, pages = 0;
    for (const unsigned char* p = buffer; p < buffer + sizeof buffer && *p != isc_info_end;) {
        const unsigned char item = *p++;
        const unsigned len = readUInt16(p);
        p += 2;
        qint64 value = 0;
        for (unsigned i = 0; i < len && i < 8; ++i) value |= qint64(p[i]) << (8 * i);
        if (item == isc_info_page_size) pageSize = value;
        if (item == isc_info_allocation) pages = value;
        p += len;
    }
    return pageSize * pages;
}

// ---------------------------------------------------------------------------------------------

qint64 backupToFile(const QString& databaseName, const QString& user, const QString& password,
                    const QString& path, const ServiceProgress& progress) {
    const QString refusal = backupTargetRefusal(path);
    if (!refusal.isEmpty()) throw DbError(refusal);
    QSaveFile file(path);
    // Never written in place: a backup is either complete under its name or not there.
    file.setDirectWriteFallback(false);
    // Unbuffered, so a disk that fills shows in the count of every write (a buffered tail is
    // written at commit, which does not notice a failure there).
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        throw DbError(QStringLiteral("Yedek dosyası oluşturulamadı: %1\n%2\nYazılabilen bir "
                                     "klasör seçiniz.")
                          .arg(shown(path), file.errorString()));
    }
    // A backup holds the whole books: readable by its owner only.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    qint64 size = 0;
    try {
        size = backupDatabase(databaseName, user, password, file, progress);
    } catch (const DbError& e) {
        file.cancelWriting();
        failWith(
            QStringLiteral("Yedekleme yapılamadı; yedek dosyası yazılmadı: %1").arg(shown(path)),
            e);
    } catch (const ServiceCancelled&) {
        file.cancelWriting();
        throw;
    } catch (const std::runtime_error& e) {
        file.cancelWriting();
        throw DbError(QStringLiteral("Yedek dosyası yazılamadı: %1\n%2\nDiskte yer olduğundan ve "
                                     "klasöre yazılabildiğinden emin olunuz; yarım dosya "
                                     "bırakılmadı.")
                          .arg(shown(path), QString::fromStdString(e.what())));
    }
    if (!file.commit()) {
        throw DbError(QStringLiteral("Yedek dosyası yazılamadı: %1\n%2\nDiskte yer olduğundan ve "
                                     "klasöre yazılabildiğinden emin olunuz; yarım dosya "
                                     "bırakılmadı.")
                          .arg(shown(path), file.errorString()));
    }
    return size;
}

void restoreFromDevice(QIODevice& in, const QString& source, const QString& databaseName,
                       const QString& user, const QString& password,
                       const ServiceProgress& progress) {
    auto dropHalfMade = [&] { removeMadeDatabase(databaseName, user, password); };
    try {
        restoreDatabase(in, databaseName, user, password, progress);
    } catch (const DbError& e) {
        // A database that could not be created was not made here: whatever lies under the
        // name (a database, any other file) stays untouched.
        if (isCreateRefused(e))
            failWith(QStringLiteral("Geri yükleme yapılamadı: veri tabanı dosyası oluşturulamadı: "
                                    "%1")
                         .arg(shown(databaseName)),
                     e);
        dropHalfMade();
        if (!isBackupReaderError(e))
            failWith(QStringLiteral("Geri yükleme yapılamadı: %1").arg(shown(databaseName)), e);
        failWith(QStringLiteral("%1 geçerli bir yedek dosyası değil ya da eksik (yarım kalmış). "
                                "Geri yükleme yapılamadı; yarım kalan veri tabanı silindi.")
                     .arg(source),
                 e);
    } catch (...) {
        dropHalfMade();
        throw;
    }
}

void restoreFromFile(const QString& path, const QString& databaseName, const QString& user,
                     const QString& password, const ServiceProgress& progress) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw DbError(
            QStringLiteral("Yedek dosyası açılamadı: %1\n%2").arg(shown(path), file.errorString()));
    }
    restoreFromDevice(file, shown(path), databaseName, user, password, progress);
}

}  // namespace lumora::db
