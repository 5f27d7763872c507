#pragma once

// The report statement: end-of-day lines with their signed amounts, narrowed by an optional
// date range and by four lists of ids (cash registers, item types, banks, items).
//
// The id lists hold integers only and are written into the statement as decimal numbers, so
// no text a user typed can ever reach it. They belong to the report module, not to a window:
// a window rebuilds them when a drop-down closes and empties them when it closes.

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "db/value.h"

namespace lumora::report {

// The four filter dimensions, in the order their lines enter the statement.
enum class Filter { Kasa = 0, Tur = 1, Banka = 2, GelirGider = 3 };
inline constexpr int kFilterCount = 4;

struct FilterIds {
    QList<int> lists[kFilterCount];

    QList<int>& operator[](Filter f) { return lists[int(f)]; }
    const QList<int>& operator[](Filter f) const { return lists[int(f)]; }
    void clear() {
        for (QList<int>& l : lists) l.clear();
    }
};

// "3,7,12": decimal integers joined by ",", no blanks; "" for an empty list.
QString idListText(const QList<int>& ids);

// The opening text of a filter's condition line; the list and ")" follow it.
QString filterCondition(Filter f);

struct ReportStatement {
    QStringList lines;                 // one text line each, in order
    QHash<QString, db::Value> params;  // "p1", "p2" when the date line is present
    QString text() const { return lines.join(QLatin1Char('\n')); }
};

// The statement for a range and the id lists. The date line and its parameters come only when
// both days are valid dates; each non-empty list adds its line; the ordering line is last.
ReportStatement reportStatement(const QDate& firstDay, const QDate& lastDay, const FilterIds& ids);

// The id lists of the report module.
FilterIds& filterIds();

}  // namespace lumora::report
