#pragma once

#include <QString>
#include <stdexcept>
#include <vector>

namespace lumora::db {

// Why an update or delete of a row was refused although the database let it run: the row no
// longer holds the values the dataset read (another user changed it), or it is gone.
enum class RowConflict { None, Changed, Deleted };
// The write that was refused.
enum class RowWrite { Update, Delete };

// The Turkish text the user reads for such a refusal; every window shows this one.
QString rowConflictMessage(RowConflict conflict, RowWrite write);

// A failure reported by the database layer. what() holds the server's text.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message, std::vector<long> codes = {});
    // A refused write of a row: the message is rowConflictMessage's.
    DbError(RowConflict conflict, RowWrite write);
    const QString& message() const { return message_; }
    // The gds error codes of the status vector, in order.
    const std::vector<long>& codes() const { return codes_; }
    bool hasCode(long code) const;
    // An update or delete collided with another transaction's uncommitted change.
    bool isLockConflict() const;
    // The connection to the server was lost or could not be made.
    bool isNetworkError() const;
    // None unless the error is a refused write of a row.
    RowConflict rowConflict() const { return conflict_; }

private:
    QString message_;
    std::vector<long> codes_;
    RowConflict conflict_ = RowConflict::None;
};

}  // namespace lumora::db
