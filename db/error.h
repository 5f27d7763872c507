#pragma once

#include <QString>
#include <stdexcept>
#include <vector>

namespace lumora::db {

// A failure reported by the database layer. what() holds the server's text.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message, std::vector<long> codes = {});
    const QString& message() const { return message_; }
    // The gds error codes of the status vector, in order.
    const std::vector<long>& codes() const { return codes_; }
    bool hasCode(long code) const;
    // An update or delete collided with another transaction's uncommitted change.
    bool isLockConflict() const;
    // The connection to the server was lost or could not be made.
    bool isNetworkError() const;

private:
    QString message_;
    std::vector<long> codes_;
};

}  // namespace lumora::db
