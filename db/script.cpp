#include "db/script.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringView>
#include <functional>

#include "db/connection.h"
#include "db/error.h"
#include "db/fbapi.h"
#include "db/sqlparams.h"
#include "db/transaction.h"

namespace lumora::db {

namespace {

bool isIdentifierChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Index just past the literal or quoted identifier that opens at `i` with `quote`.
// A doubled quote inside is simply a closing quote followed by a new opening one.
qsizetype skipQuoted(const QString& text, qsizetype i, QChar quote) {
    const qsizetype close = text.indexOf(quote, i + 1);
    return close < 0 ? text.size() : close + 1;
}

// Index of the first character that is neither blank nor part of a comment.
qsizetype skipBlanksAndComments(const QString& text, qsizetype i) {
    const qsizetype n = text.size();
    while (i < n) {
        if (text.at(i).isSpace()) {
            ++i;
        } else if (i + 1 < n && text.at(i) == u'-' && text.at(i + 1) == u'-') {
            const qsizetype eol = text.indexOf(u'\n', i);
            i = eol < 0 ? n : eol + 1;
        } else if (i + 1 < n && text.at(i) == u'/' && text.at(i + 1) == u'*') {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    return i;
}

// The first word of a statement, upper case.
QString firstWord(const QString& sql) {
    qsizetype end = 0;
    while (end < sql.size() && isIdentifierChar(sql.at(end))) ++end;
    return sql.left(end).toUpper();
}

bool isSchemaStatement(const QString& sql) {
    static const QStringList words = {
        QStringLiteral("CREATE"),   QStringLiteral("ALTER"),   QStringLiteral("DROP"),
        QStringLiteral("RECREATE"), QStringLiteral("DECLARE"), QStringLiteral("COMMENT"),
        QStringLiteral("GRANT"),    QStringLiteral("REVOKE"),
    };
    static const QRegularExpression setSchema(QStringLiteral("^SET\\s+(GENERATOR|STATISTICS)\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    return words.contains(firstWord(sql)) || setSchema.match(sql).hasMatch();
}

// Commands that only steer isql and mean nothing to the server.
bool isClientCommand(const QString& sql) {
    static const QRegularExpression command(
        QStringLiteral("^SET\\s+(NAMES|SQL\\s+DIALECT|AUTODDL|ECHO|BAIL|WARNINGS|LIST|"
                       "STATS|PLAN|COUNT|HEADING|BLOB|WIDTH)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return command.match(sql).hasMatch();
}

bool isTransactionEnd(const QString& sql, const QString& word) {
    static const QRegularExpression work(QStringLiteral("^\\s*(WORK)?\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    return firstWord(sql) == word && work.match(sql.mid(word.size())).hasMatch();
}

// Attaches to (or creates) a database file with the given forced-writes setting and detaches
// again at once. Connection has no such option; this is the one place that needs it.
void attachWithWriteMode(const QString& path, const QString& user, const QString& password,
                         bool create, bool forcedWrites,
                         const QString& charSet = QStringLiteral("UTF8")) {
    using namespace Firebird;
    fb::Xpb dpb(IXpbBuilder::DPB);
    fb::fillConnectionDpb(dpb, user, password, 0);
    dpb->insertInt(dpb.status(), isc_dpb_force_write, forcedWrites ? 1 : 0);
    if (create) {
        dpb->insertInt(dpb.status(), isc_dpb_page_size, 8192);
        dpb->insertString(dpb.status(), isc_dpb_set_db_charset, charSet.toLatin1().constData());
    } else {
        // A setting of the file: nothing of the database's own runs for it.
        dpb->insertInt(dpb.status(), isc_dpb_no_db_triggers, 1);
    }
    dpb.check();
    if (!isRemoteName(path)) fb::requireLocalEngine();
    fb::Status st;
    fb::Ref<IProvider> provider(fb::master()->getDispatcher());
    const QByteArray name = path.toUtf8();
    IAttachment* att =
        create ? provider->createDatabase(&st, name.constData(), dpb.length(), dpb.buffer())
               : provider->attachDatabase(&st, name.constData(), dpb.length(), dpb.buffer());
    st.check();
    fb::attachmentMade();
    att->detach(&st);
    if (st.failed()) {
        att->release();
        st.check();
    }
}

QString firstLine(const QString& sql) {
    QString line = sql.section(u'\n', 0, 0).trimmed();
    if (line.size() > 80) line = line.left(77) + QStringLiteral("...");
    return line;
}

}  // namespace

QStringList splitSqlScript(const QString& text) {
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList statements;
    QString terminator = QStringLiteral(";");
    qsizetype start = 0;

    auto finish = [&](qsizetype end) {
        const qsizetype from = skipBlanksAndComments(text, start);
        if (from >= end) return;
        QString sql = text.mid(from, end - from);
        // Trailing blanks go; a trailing comment stays with its statement.
        while (!sql.isEmpty() && sql.back().isSpace()) sql.chop(1);
        const QRegularExpressionMatch m = setTerm.match(sql);
        if (m.hasMatch()) {
            terminator = m.captured(1);
            return;
        }
        statements.append(sql);
    };

    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < n ? text.at(i + 1) : QChar();
        if (c == u'\'' || c == u'"') {
            i = skipQuoted(text, i, c);
        } else if (alternateLiteralAt(text, i)) {
            i = skipAlternateLiteral(text, i);
        } else if ((c == u'-' && next == u'-') || (c == u'/' && next == u'*')) {
            i = skipBlanksAndComments(text, i);
        } else if (QStringView(text).sliced(i).startsWith(terminator, Qt::CaseInsensitive)) {
            const qsizetype length = terminator.size();  // SET TERM may change it
            finish(i);
            i += length;
            start = i;
        } else {
            ++i;
        }
    }
    finish(n);
    return statements;
}

void runScript(Connection& connection, const QString& text) {
    const QStringList statements = splitSqlScript(text);
    Transaction tr(connection);
    int number = 0;
    for (const QString& sql : statements) {
        ++number;
        try {
            if (isClientCommand(sql)) continue;
            if (isTransactionEnd(sql, QStringLiteral("COMMIT"))) {
                tr.commit();
            } else if (isTransactionEnd(sql, QStringLiteral("ROLLBACK"))) {
                tr.rollback();
            } else {
                connection.executeImmediate(tr, sql);
                if (isSchemaStatement(sql)) tr.commit();
            }
        } catch (const DbError& e) {
            try {
                tr.rollback();
            } catch (const DbError&) {
                // The statement's own error is the one worth reporting.
            }
            throw DbError::explained(QStringLiteral("Betiğin %1. komutu çalıştırılamadı (%2):\n%3")
                                         .arg(number)
                                         .arg(firstLine(sql), e.message()),
                                     e.codes());
        }
    }
    tr.commit();
}

void setForcedWrites(const QString& path, const QString& user, const QString& password, bool on) {
    attachWithWriteMode(path, user, password, false, on);
}

QString readScriptFile(const QString& scriptFile) {
    static const QRegularExpression input(
        QStringLiteral("^[ \\t]*INPUT[ \\t]+'([^']+)'[ \\t]*;[ \\t]*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    const std::function<QString(const QString&, int)> read = [&](const QString& name, int depth) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            throw DbError(QStringLiteral("Betik dosyası açılamadı: %1").arg(name));
        QString text = QString::fromUtf8(file.readAll());
        if (depth > 8) throw DbError(QStringLiteral("Betikler birbirini içeriyor: %1").arg(name));
        const QString folder = QFileInfo(name).path();
        // From the last match backwards, so that the offsets of the earlier ones hold.
        QList<QRegularExpressionMatch> matches;
        for (auto it = input.globalMatch(text); it.hasNext();) matches.prepend(it.next());
        for (const QRegularExpressionMatch& m : matches)
            text.replace(m.capturedStart(), m.capturedLength(),
                         read(folder + u'/' + m.captured(1), depth + 1));
        return text;
    };
    return read(scriptFile, 0);
}

void createDatabaseFromScript(const QString& path, const QString& scriptFile, const QString& user,
                              const QString& password, bool forcedWrites, const QString& charSet) {
    const QString text = readScriptFile(scriptFile);

    // Made with forced writes off: with them on, every page of every commit is written
    // synchronously, which takes seconds for the schema alone.
    attachWithWriteMode(path, user, password, true, false, charSet);
    Connection connection;
    connection.setDatabaseName(path);
    connection.setUserName(user);
    connection.setPassword(password);
    try {
        connection.open();
        runScript(connection, text);
        connection.close();
        if (forcedWrites) setForcedWrites(path, user, password, true);
    } catch (...) {
        try {
            connection.close();
        } catch (const DbError&) {
            // Already failing; the file goes away below.
        }
        QFile::remove(path);
        throw;
    }
}

}  // namespace lumora::db
