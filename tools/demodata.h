#pragma once

#include <QDate>
#include <QString>

namespace lumora::db {
class Connection;
}

namespace lumora::setup {

// What fillDemoCompany wrote.
struct DemoSummary {
    int registers = 0;
    int banks = 0;
    int itemTypes = 0;
    int items = 0;
    int records = 0;
    int lines = 0;
};

// Fills an empty company database (a copy of the template) with demo definitions and saved
// end-of-day records: three cash registers, three banks, four item types, fifteen items (one
// of them passive), and one record per cash register for every day from firstDay to lastDay,
// stamped as made by `userFullName` that evening. Amounts are pseudo-random but depend only on
// the day, the register and the item, so a day always gets the same figures. Everything is
// written in one transaction and committed at the end.
DemoSummary fillDemoCompany(db::Connection& connection, QDate firstDay, QDate lastDay,
                            const QString& userFullName);

}  // namespace lumora::setup
