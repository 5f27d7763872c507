#include "db/error.h"

#include <algorithm>

namespace lumora::db {

namespace {
// gds codes (ibase.h): lock conflict, update conflict, deadlock; network and shutdown.
constexpr long kLockConflict = 335544345L;
constexpr long kUpdateConflict = 335544451L;
constexpr long kDeadlock = 335544336L;
constexpr long kNetworkError = 335544721L;
constexpr long kNetRead = 335544726L;
constexpr long kNetWrite = 335544727L;
constexpr long kConnectionRejected = 335544421L;
constexpr long kConnectionLost = 335544741L;
constexpr long kConnectionShutdown = 335544856L;
constexpr long kDatabaseShutdown = 335544528L;
// A file the engine could not open, or could not create.
constexpr long kIoOpenError = 335544734L;
constexpr long kIoCreateError = 335544733L;
}  // namespace

DbError::DbError(const QString& message, std::vector<long> codes)
    : std::runtime_error(message.toStdString()), message_(message), codes_(std::move(codes)) {}

DbError DbError::withMessage(const QString& message) const {
    DbError copy(message, codes_);
    copy.fileCondition_ = fileCondition_;
    return copy;
}

bool DbError::hasCode(long code) const {
    return std::find(codes_.begin(), codes_.end(), code) != codes_.end();
}

bool DbError::isLockConflict() const {
    return hasCode(kLockConflict) || hasCode(kUpdateConflict) || hasCode(kDeadlock);
}

bool DbError::isNetworkError() const {
    return hasCode(kNetworkError) || hasCode(kNetRead) || hasCode(kNetWrite) ||
           hasCode(kConnectionRejected) || hasCode(kConnectionLost) ||
           hasCode(kConnectionShutdown) || hasCode(kDatabaseShutdown);
}

bool DbError::isFileMissing() const {
    return fileCondition_ == FileCondition::Missing && hasCode(kIoOpenError);
}

bool DbError::isFileExisting() const {
    return fileCondition_ == FileCondition::Existing && hasCode(kIoCreateError);
}

}  // namespace lumora::db
