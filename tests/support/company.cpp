/*
 * Sets up one test company and gives tests three views of its data. The constructor builds a
 * temporary folder, adds the company's registry row and file, and opens the registry and company
 * data modules that windows are handed. A second attachment, `other()`, is made on first use:
 * `exec` writes through it and commits each statement, and the `committed*` reads go through it
 * after a commit, so they see only committed rows. The `pending*` reads go through the company
 * module's transaction instead, so that transaction's uncommitted rows show up too.
 */
#include "support/company.h"

#include "db/dataset.h"

namespace lumora::test {

Company::Company(const QString& code, const QString& title, const QString& charSet)
    : folder_(charSet), code_(code) {
    // addCompany copies the template to folder/<code>.FDB, which is what file() names, so it has
    // to run before dm_ opens that file.
    id_ = folder_.addCompany(code_, code_, title);
    registry_.setCredentials(dbUser(), dbPassword());
    registry_.IBDatabase.setDatabaseName(folder_.registryFile());
    registry_.IBDatabase.open();
    dm_.setCredentials(dbUser(), dbPassword());
    dm_.Database.setDatabaseName(file());
    dm_.Database.open();
}

Company::~Company() {
    // Members are destroyed in reverse declaration order, so dm_ and registry_ would close before
    // other_; resetting other_ here closes that attachment first.
    other_.reset();
}

QString Company::file() const {
    return folder_.companyFile(code_);
}

void Company::exec(const QString& sql, const Params& params) {
    TestDb& d = other();
    // Without parameters the text goes straight to the connection's immediate execution; with them
    // it is prepared and its names are bound.
    if (params.isEmpty())
        d.connection().executeImmediate(d.transaction(), sql);  // SET GENERATOR too
    else
        d.exec(sql, params);
    // Every statement gets its own commit, so a failing one leaves the earlier ones in place.
    d.commit();
}

void Company::exec(const QStringList& statements) {
    for (const QString& sql : statements) exec(sql);
}

TestDb& Company::other() {
    if (!other_) other_ = std::make_unique<TestDb>(file());
    return *other_;
}

db::Value Company::committed(const QString& sql, const Params& params) {
    // Ending the other attachment's transaction first means the read runs in a new one, which sees
    // whatever was committed meanwhile.
    other().commit();
    return other().scalar(sql, params);
}

int Company::committedCount(const QString& table) {
    return int(committed(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt());
}

QStringList Company::committedColumn(const QString& sql) {
    other().commit();
    QStringList texts;
    for (const auto& row : other().rows(sql)) texts << row[0].toText();
    return texts;
}

db::Value Company::pending(const QString& sql) {
    db::Dataset d(dm_.Transaction, QStringLiteral("Sorgu"));
    d.setSelectSql(sql);
    d.open();
    // An empty result gives a default Value rather than failing on field(0).
    return d.isEmpty() ? db::Value() : d.field(0);
}

QStringList Company::pendingColumn(const QString& sql) {
    db::Dataset d(dm_.Transaction, QStringLiteral("Sorgu"));
    d.setSelectSql(sql);
    d.open();
    QStringList texts;
    for (int r = 0; r < d.rowCount(); ++r) texts << d.value(r, 0).toText();
    return texts;
}

}  // namespace lumora::test
