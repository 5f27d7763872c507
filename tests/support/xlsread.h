#pragma once

// Reading back a workbook the program wrote, as another program reads it: xlrd, through
// tests/xls_read.py.

#include <QJsonObject>
#include <QMap>
#include <QString>

namespace lumora::test {

// The python3 the reader runs with; empty when there is none.
QString python();

// The cells of the first sheet of an .xls file as xlrd reads them: row -> column -> cell (its
// JSON object: "v" the value, "t" the type). Empty, with `error` set, when it cannot be read.
QMap<int, QMap<int, QJsonObject>> readXlsCells(const QString& file, QString* error);

}  // namespace lumora::test
