/*
 * Reads an .xls file by running tests/xls_read.py under python3 and turns its JSON output into a
 * map from row to column to cell object. python() prefers /usr/bin and falls back to a search of
 * PATH.
 */
#include "support/xlsread.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

namespace lumora::test {

QString python() {
    QString exe = QStandardPaths::findExecutable(QStringLiteral("python3"), {"/usr/bin"});
    return exe.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("python3")) : exe;
}

QMap<int, QMap<int, QJsonObject>> readXlsCells(const QString& file, QString* error) {
    QProcess p;
    p.start(python(), {QStringLiteral(LUMORA_TESTS_DIR "/xls_read.py"), file});
    // Waits up to two minutes. A timeout or a nonzero exit gives an empty map, with the script's
    // stderr as the error.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    const QJsonObject book =
        QJsonDocument::fromJson(p.readAllStandardOutput()).array()[0].toObject();
    if (book.contains(QStringLiteral("error"))) {
        *error = book[QStringLiteral("error")].toString();
        return {};
    }
    QMap<int, QMap<int, QJsonObject>> cells;
    for (const QJsonValue v :
         book[QStringLiteral("sheets")].toArray()[0].toObject()["cells"].toArray()) {
        const QJsonObject cell = v.toObject();
        cells[cell["r"].toInt()][cell["c"].toInt()] = cell;
    }
    return cells;
}

}  // namespace lumora::test
