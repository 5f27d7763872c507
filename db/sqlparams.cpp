/*
 * Rewrites a statement's named parameters into positional "?" marks in one left-to-right scan,
 * copying literals, quoted identifiers, comments and "::" runs unchanged so that no colon inside
 * them counts as a parameter. Each recognized name is recorded in upper case once per occurrence,
 * and once more among the distinct names.
 */
#include "db/sqlparams.h"

namespace lumora::db {

namespace {
// A name must begin with a letter or "_", so ":1" or ":$" stays as plain text.
bool isNameStart(QChar c) {
    return c.isLetter() || c == u'_';
}
bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}
}  // namespace

// The closing delimiter is the mirror of an opening bracket, or else the opening character itself;
// for example, q'[it's]' ends at "]'", so the quote inside is kept.
qsizetype skipAlternateLiteral(const QString& text, qsizetype i) {
    const QChar open = text.at(i + 2);
    QChar close = open;
    if (open == u'(') close = u')';
    if (open == u'[') close = u']';
    if (open == u'{') close = u'}';
    if (open == u'<') close = u'>';
    const qsizetype end = text.indexOf(QString(close) + u'\'', i + 3);
    return end < 0 ? text.size() : end + 2;
}

bool alternateLiteralAt(const QString& text, qsizetype i) {
    const QChar c = text.at(i);
    // The check on the preceding character keeps the "q'" at the end of an identifier such as
    // "seq'" from opening a literal.
    return (c == u'q' || c == u'Q') && i + 2 < text.size() && text.at(i + 1) == u'\'' &&
           (i == 0 || !isNameChar(text.at(i - 1)));
}

ParsedSql parseNamedParams(const QString& sql) {
    ParsedSql out;
    out.sql.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        // This test comes before the quote test, so a q'...' literal is skipped as a whole and is
        // not cut short at an inner quote.
        if (alternateLiteralAt(sql, i)) {
            const qsizetype end = skipAlternateLiteral(sql, i);
            out.sql += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == u':' && i + 1 < n && sql[i + 1] == u':') {
            // "a::b" names no parameter.
            qsizetype j = i;
            while (j < n && sql[j] == u':') ++j;
            // The whole run of colons is copied, so in "a:::b" the third colon cannot start a
            // parameter.
            out.sql += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == u'\'' || c == u'"') {
            // Literal or quoted identifier; a doubled quote stays inside.
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    // A doubled quote is an escaped quote; in 'it''s' the scan steps over "''" and
                    // stops at the final quote.
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            const qsizetype end = j < n ? j + 1 : n;
            out.sql += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            // The scan stops before the newline, so the newline is copied by the plain-character
            // branch.
            qsizetype j = sql.indexOf(u'\n', i);
            if (j < 0) j = n;
            out.sql += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            qsizetype j = sql.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out.sql += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == u':' && i + 1 < n && isNameStart(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j])) ++j;
            // For example, in "a = :id OR b = :Id", positions becomes [ID, ID] and uniqueNames
            // becomes [ID].
            const QString name = sql.mid(i + 1, j - i - 1).toUpper();
            out.positions << name;
            if (!out.uniqueNames.contains(name)) out.uniqueNames << name;
            out.sql += u'?';
            i = j;
        } else {
            out.sql += c;
            ++i;
        }
    }
    return out;
}

}  // namespace lumora::db
