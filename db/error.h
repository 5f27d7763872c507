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

// The Turkish line an operator reads first for an error the engine reported with these gds codes
// (the status vector's, in order): what happened and what to do. Empty when there are no codes
// (an error of the program's own, written in Turkish already) or the operation was cancelled.
QString operatorLine(const std::vector<long>& codes);

// A failure reported by the database layer. what() holds the server's text.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message, std::vector<long> codes = {});
    // A refused write of a row: the message is rowConflictMessage's.
    DbError(RowConflict conflict, RowWrite write);
    // An engine error told in the program's own words: `message` opens with a Turkish line of
    // its own (the engine's text may follow it), so no other line is put before it.
    static DbError explained(const QString& message, std::vector<long> codes);
    const QString& message() const { return message_; }
    // What the error box shows: operatorLine for the codes, a blank line, then the message;
    // the message alone when it opens with a Turkish line already or no line applies.
    QString displayText() const;
    // The message opens with the program's own Turkish line (withMessage, a refused write of a
    // row, explained).
    bool isExplained() const { return explained_; }
    // The gds error codes of the status vector, in order.
    const std::vector<long>& codes() const { return codes_; }
    // The same error under another text (a Turkish first line before the engine's); the copy
    // counts as explained.
    DbError withMessage(const QString& message) const;
    bool hasCode(long code) const;
    // An update or delete collided with another transaction's uncommitted change.
    bool isLockConflict() const;
    // The connection to the server was lost or could not be made.
    bool isNetworkError() const;
    // The engine ended the call because its operation was cancelled (Connection::cancelOperation):
    // a stop asked for, not a failure.
    bool isCancelled() const;
    // None unless the error is a refused write of a row.
    RowConflict rowConflict() const { return conflict_; }

    // What the operating system said of the file behind a failed open or create, as far as
    // the engine passed it on (an error number from the engine's own machine, the text a
    // server sent in its place).
    enum class FileCondition { Unknown, Missing, Existing };
    void setFileCondition(FileCondition condition) { fileCondition_ = condition; }
    // The engine could not open a database file because no file of that name exists (nor,
    // on a server, its folder): another name may still be tried. An existing file that is
    // locked, damaged or unreadable is never reported as missing.
    bool isFileMissing() const;
    // The engine refused to create a database file because a file of that name exists.
    bool isFileExisting() const;

private:
    QString message_;
    std::vector<long> codes_;
    FileCondition fileCondition_ = FileCondition::Unknown;
    RowConflict conflict_ = RowConflict::None;
    bool explained_ = false;
};

}  // namespace lumora::db
