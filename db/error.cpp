/*
 * Turns the engine's status codes into a line for the user and classifies database errors. A
 * DbError keeps the engine message and its codes; displayText() puts the operator line chosen from
 * those codes before the message, unless the error is marked explained. Row conflicts and
 * withMessage() copies carry their own text and are always explained, so no operator line is added
 * to them. The predicates near the end check the same codes: the file checks also need a file
 * condition set on the error, and the conflict kind rides along in conflict_.
 */
#include "db/error.h"

#include <ibase.h>

#include <algorithm>
#include <initializer_list>

namespace lumora::db {

namespace {
// gds codes (ibase.h): lock conflict, update conflict, deadlock; network and shutdown.
constexpr long kLockConflict = 335544345L;
constexpr long kUpdateConflict = 335544451L;
constexpr long kDeadlock = 335544336L;
constexpr long kLockTimeout = 335544510L;
constexpr long kNetworkError = 335544721L;
constexpr long kNetConnect = 335544722L;
constexpr long kNetConnectListen = 335544723L;
constexpr long kNetEventConnect = 335544724L;
constexpr long kNetEventListen = 335544725L;
constexpr long kNetRead = 335544726L;
constexpr long kNetWrite = 335544727L;
constexpr long kConnectionRejected = 335544421L;
constexpr long kConnLost = 335544648L;
constexpr long kConnectionLost = 335544741L;
constexpr long kConnectionShutdown = 335544856L;
constexpr long kDatabaseShutdown = 335544528L;
constexpr long kShutdownInProgress = 335544506L;
// An operation cancelled on request (fb_cancel_raise).
constexpr long kCancelled = 335544794L;
// A file the engine could not open, or could not create.
constexpr long kIoOpenError = 335544734L;
constexpr long kIoCreateError = 335544733L;
// The user name or password the server refused.
constexpr long kLogin = 335544472L;
// Values the columns refuse: a row still referenced or referring to none (foreign key), a
// second row with the same key (unique or primary key; no_dup for a unique index), a value a
// check or NOT NULL refuses.
constexpr long kForeignKey = 335544466L;
constexpr long kUniqueKey = 335544665L;
constexpr long kNoDuplicate = 335544349L;
constexpr long kNotValid = 335544347L;
constexpr long kNotValidForVar = 335544879L;
constexpr long kNotValidFor = 335544880L;
constexpr long kCheckConstraint = 335544558L;
// Arithmetic exception, numeric overflow or string truncation (the general code), with the
// particular one after it.
constexpr long kArithmetic = 335544321L;
constexpr long kStringTruncation = 335544914L;
constexpr long kNumericOutOfRange = 335544916L;
constexpr long kIntegerOverflow = 335544779L;
constexpr long kFloatOverflow = 335544775L;

// The numbers as the engine's own header has them.
static_assert(kLockConflict == isc_lock_conflict && kUpdateConflict == isc_update_conflict &&
              kDeadlock == isc_deadlock && kLockTimeout == isc_lock_timeout);
static_assert(kNetworkError == isc_network_error && kNetConnect == isc_net_connect_err &&
              kNetConnectListen == isc_net_connect_listen_err &&
              kNetEventConnect == isc_net_event_connect_err &&
              kNetEventListen == isc_net_event_listen_err && kNetRead == isc_net_read_err &&
              kNetWrite == isc_net_write_err && kConnectionRejected == isc_connect_reject &&
              kConnLost == isc_conn_lost && kConnectionLost == isc_lost_db_connection);
static_assert(kConnectionShutdown == isc_att_shutdown && kDatabaseShutdown == isc_shutdown &&
              kShutdownInProgress == isc_shutinprog && kCancelled == isc_cancelled);
static_assert(kIoOpenError == isc_io_open_err && kIoCreateError == isc_io_create_err &&
              kLogin == isc_login);
static_assert(kForeignKey == isc_foreign_key && kUniqueKey == isc_unique_key_violation &&
              kNoDuplicate == isc_no_dup && kNotValid == isc_not_valid &&
              kNotValidForVar == isc_not_valid_for_var && kNotValidFor == isc_not_valid_for &&
              kCheckConstraint == isc_check_constraint);
static_assert(kArithmetic == isc_arith_except && kStringTruncation == isc_string_truncation &&
              kNumericOutOfRange == isc_numeric_out_of_range &&
              kIntegerOverflow == isc_exception_integer_overflow &&
              kFloatOverflow == isc_exception_float_overflow);

// True when any code in the chain is one of `wanted`. Each code is compared with every wanted
// code, so an empty chain gives false.
bool hasAny(const std::vector<long>& codes, std::initializer_list<long> wanted) {
    return std::any_of(codes.begin(), codes.end(), [&](long code) {
        return std::find(wanted.begin(), wanted.end(), code) != wanted.end();
    });
}

}  // namespace

// Chooses the text by the kind of conflict and by whether the write was a delete. For example,
// Changed with an update gives the second Changed text, which, unlike the delete text, also tells
// the user that what they typed is still on screen.
QString rowConflictMessage(RowConflict conflict, RowWrite write) {
    const bool deleting = write == RowWrite::Delete;
    switch (conflict) {
        case RowConflict::Changed:
            return deleting
                       ? QStringLiteral(
                             "Bu kayıt, siz açtıktan sonra başka bir kullanıcı tarafından "
                             "değiştirilmiş. Kayıt silinmedi.\nPencereyi kapatıp yeniden açın; "
                             "kaydın son halini gördükten sonra yeniden silebilirsiniz.")
                       : QStringLiteral(
                             "Bu kayıt, siz açtıktan sonra başka bir kullanıcı tarafından "
                             "değiştirilmiş. Değişikliğiniz kaydedilmedi; yazdıklarınız ekranda "
                             "duruyor.\nPencereyi kapatıp yeniden açın; kaydın son halini "
                             "gördükten sonra değişikliğinizi yeniden yapın.");
        case RowConflict::Deleted:
            return deleting ? QStringLiteral(
                                  "Bu kayıt, siz açtıktan sonra başka bir kullanıcı tarafından "
                                  "silinmiş; veritabanında bulunamadı.\nPencereyi kapatıp yeniden "
                                  "açın.")
                            : QStringLiteral(
                                  "Bu kayıt, siz açtıktan sonra başka bir kullanıcı tarafından "
                                  "silinmiş; veritabanında bulunamadı. Değişikliğiniz "
                                  "kaydedilmedi.\nPencereyi kapatıp yeniden açın.");
        case RowConflict::None:
            break;
    }
    // Reached for RowConflict::None, and for any value outside the enum. The caller then gets an
    // empty message.
    return {};
}

// The first group that matches wins, so the order of these tests decides the line. For example,
// codes {kArithmetic, kStringTruncation} match the truncation test before the general arithmetic
// one, so the user sees the text-too-long line.
QString operatorLine(const std::vector<long>& codes) {
    // An empty chain, or a cancel, gives no line, so displayText() shows the engine message alone.
    // A cancel wins even when shutdown or network codes come with it.
    if (codes.empty() || hasAny(codes, {kCancelled})) return {};
    // The connection first: whatever else the engine says then, the work did not reach it.
    if (hasAny(codes, {kConnectionShutdown, kDatabaseShutdown, kShutdownInProgress}))
        return QStringLiteral(
            "Veritabanı bağlantısı kapatıldı: veritabanı ya da sunucu kapatılmış, veya bağlantı "
            "yönetici tarafından sonlandırılmış; son işlem yapılmadı. Programı kapatıp yeniden "
            "açın; sorun sürerse veritabanı yöneticinize başvurun.");
    if (hasAny(codes,
               {kNetworkError, kNetConnect, kNetConnectListen, kNetEventConnect, kNetEventListen,
                kNetRead, kNetWrite, kConnectionRejected, kConnLost, kConnectionLost}))
        return QStringLiteral(
            "Veritabanı sunucusuna ulaşılamıyor ya da bağlantı koptu; son işlem yapılmadı. Ağ "
            "bağlantısını ve sunucunun çalıştığını denetleyin, sonra programı kapatıp yeniden "
            "açın.");
    if (hasAny(codes, {kLogin}))
        return QStringLiteral(
            "Veritabanı sunucusu kullanıcı adını ya da şifresini kabul etmedi. Db_Ayar.ini "
            "dosyasındaki Kullanici ve Sifre ayarlarını denetleyin.");
    // Lock timeout is in this group, but isLockConflict() leaves it out.
    if (hasAny(codes, {kLockConflict, kUpdateConflict, kDeadlock, kLockTimeout}))
        return QStringLiteral(
            "Bu kayıt şu anda başka bir kullanıcı tarafından değiştiriliyor; değişikliğiniz "
            "kaydedilmedi. Diğer kullanıcının işini bitirmesini bekleyip yeniden deneyin; sorun "
            "sürerse pencereyi kapatıp yeniden açın.");
    if (hasAny(codes, {kForeignKey}))
        return QStringLiteral(
            "Kayıt başka kayıtlarla bağlantılı olduğu için işlem yapılmadı: silinmek ya da "
            "değiştirilmek istenen kayıt başka kayıtlarda kullanılıyor, ya da seçilen kayıt artık "
            "yok. Önce onu kullanan kayıtları değiştirin ya da silin, sonra yeniden deneyin.");
    if (hasAny(codes, {kUniqueKey, kNoDuplicate}))
        return QStringLiteral(
            "Aynı değerle bir kayıt zaten var; kayıt kaydedilmedi. Farklı bir değer yazıp yeniden "
            "deneyin.");
    if (hasAny(codes, {kStringTruncation}))
        return QStringLiteral(
            "Yazılan metin, alanın alabileceğinden uzun; kaydedilmedi. Metni kısaltıp yeniden "
            "deneyin.");
    if (hasAny(codes, {kNumericOutOfRange, kIntegerOverflow, kFloatOverflow}))
        return QStringLiteral(
            "Sayı, alanın alabileceği aralığın dışında; kaydedilmedi. Daha küçük bir değer yazıp "
            "yeniden deneyin.");
    // Tested after truncation and range, so a chain that also carries one of those more particular
    // codes gets that more particular line.
    if (hasAny(codes, {kNotValid, kNotValidForVar, kNotValidFor, kCheckConstraint}))
        return QStringLiteral(
            "Bir alanın değeri geçerli değil ya da zorunlu bir alan boş; kaydedilmedi. Değerleri "
            "denetleyip yeniden deneyin.");
    // The general arithmetic code is tested last, so this line shows only when no particular
    // truncation or overflow code came with it.
    if (hasAny(codes, {kArithmetic}))
        return QStringLiteral(
            "Bir değer hesaplanamadı ya da alana çevrilemedi; işlem yapılmadı. Yazdığınız "
            "değerleri denetleyip yeniden deneyin.");
    // The line for any chain that is not empty or cancelled but matches none of the groups above.
    return QStringLiteral(
        "Veritabanı işlemi yapılamadı. Yeniden deneyin; sorun sürerse aşağıdaki iletiyi "
        "veritabanı yöneticinize iletin.");
}

// The message is kept twice: as the std::runtime_error text (converted to std::string) and as a
// QString for display. The codes keep the order they were given in.
DbError::DbError(const QString& message, std::vector<long> codes)
    : std::runtime_error(message.toStdString()), message_(message), codes_(std::move(codes)) {}

// Delegates with an empty code chain, so every code predicate is false for a conflict error. Being
// explained, displayText() returns the conflict text alone.
DbError::DbError(RowConflict conflict, RowWrite write)
    : DbError(rowConflictMessage(conflict, write)) {
    conflict_ = conflict;
    explained_ = true;
}

// For a message already written for the user: displayText() shows it unchanged. The codes are
// still kept, so the predicates keep working.
DbError DbError::explained(const QString& message, std::vector<long> codes) {
    DbError error(message, std::move(codes));
    error.explained_ = true;
    return error;
}

// Example: an error that is not explained and holds {kUniqueKey} shows the duplicate-value line, a
// blank line, then the engine message.
QString DbError::displayText() const {
    if (explained_) return message_;
    const QString line = operatorLine(codes_);
    if (line.isEmpty()) return message_;
    return line + QStringLiteral("\n\n") + message_;
}

// The copy keeps the codes, the file condition and the conflict, so callers that test them see the
// same error. It is always explained, so the new message replaces the operator line instead of
// following it.
DbError DbError::withMessage(const QString& message) const {
    DbError copy(message, codes_);
    copy.fileCondition_ = fileCondition_;
    copy.conflict_ = conflict_;
    copy.explained_ = true;
    return copy;
}

bool DbError::hasCode(long code) const {
    return std::find(codes_.begin(), codes_.end(), code) != codes_.end();
}

// Only lock conflict, update conflict and deadlock count here; lock timeout does not.
bool DbError::isLockConflict() const {
    return hasAny(codes_, {kLockConflict, kUpdateConflict, kDeadlock});
}

// Also counts connection and database shutdown. Of the network codes it tests network error, read,
// write, rejected connection and lost database connection, not the connect, listen or conn_lost
// codes that operatorLine() groups with them.
bool DbError::isNetworkError() const {
    return hasCode(kNetworkError) || hasCode(kNetRead) || hasCode(kNetWrite) ||
           hasCode(kConnectionRejected) || hasCode(kConnectionLost) ||
           hasCode(kConnectionShutdown) || hasCode(kDatabaseShutdown);
}

bool DbError::isCancelled() const {
    return hasCode(kCancelled);
}

// Both must hold: the file condition recorded on the error and the engine's open-error code.
// Either one alone gives false.
bool DbError::isFileMissing() const {
    return fileCondition_ == FileCondition::Missing && hasCode(kIoOpenError);
}

// As for a missing file, but with the Existing condition and the engine's create-error code.
bool DbError::isFileExisting() const {
    return fileCondition_ == FileCondition::Existing && hasCode(kIoCreateError);
}

}  // namespace lumora::db
