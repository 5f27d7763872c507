#pragma once

#include <QString>
#include <QStringList>

namespace lumora::db {

// A statement with named parameters (":name") rewritten into positional form ("?").
// Names are matched without regard to letter case and may repeat; text inside string
// literals, quoted identifiers and comments is left untouched.
struct ParsedSql {
    QString sql;              // the statement with every parameter replaced by "?"
    QStringList positions;    // parameter name (upper case) for each "?", in order
    QStringList uniqueNames;  // each name once (upper case), in order of first use
};

// Names are letters, digits, "_" and "$" after a ":" that is neither doubled ("a::b") nor
// follows another ":". Literals q'<d>...<d>' (with (), [], {} or <> as pairs) are skipped.
ParsedSql parseNamedParams(const QString& sql);

// Index just past the q'<d>...<d>' literal that opens at `i` (text[i] is q or Q, text[i + 1]
// a quote, text[i + 2] the delimiter); the text's end when it is not closed.
qsizetype skipAlternateLiteral(const QString& text, qsizetype i);

// Whether a q'...' literal opens at `i`: "q" or "Q", a quote, a delimiter, and no identifier
// character just before the "q".
bool alternateLiteralAt(const QString& text, qsizetype i);

}  // namespace lumora::db
