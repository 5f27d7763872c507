#pragma once

// A folder in which no file can be made, also for root: read-only by mode, and immutable
// (chattr +i) where the mode does not stop the caller. Both are undone when it goes.

#include <QFile>
#include <QProcess>
#include <QString>

namespace lumora::test {

class UnwritableFolder {
public:
    explicit UnwritableFolder(const QString& path) : path_(path) {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
        if (writable()) immutable_ = QProcess::execute("chattr", {"+i", path}) == 0;
    }
    ~UnwritableFolder() {
        if (immutable_) QProcess::execute("chattr", {"-i", path_});
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    // Whether a file can still be made in it (chattr missing or refused).
    bool writable() const {
        QFile probe(path_ + QStringLiteral("/probe"));
        if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
        probe.remove();
        return true;
    }

private:
    QString path_;
    bool immutable_ = false;
};

}  // namespace lumora::test
