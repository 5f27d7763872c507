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

ParsedSql parseNamedParams(const QString& sql);

}  // namespace lumora::db
