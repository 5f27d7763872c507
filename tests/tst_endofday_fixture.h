#pragma once

// A company database for the end-of-day tests: a fresh company file from the schema, opened on
// the program's company data module as a login would, with a current user, and a second
// attachment (another workstation) that sees only what was committed.

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

#include "core/clock.h"
#include "data/datamodules.h"
#include "kit/session.h"
#include "support/dbfixture.h"

namespace lumora::test {

struct Item {
    int id;
    const char* aciklama;
    int tipi;
    QVariant aktif;  // 1, 2 or NULL (invalid)
    int sira;
    QVariant zorunlu;
    QVariant notZorunlu;
};

inline void logIn(const QString& fullName, const QStringList& granted) {
    kit::session() = kit::Session{};
    kit::session().user.id = 1;
    kit::session().user.userName = QStringLiteral("kullanici");
    kit::session().user.fullName = fullName;
    for (const QString& flag : data::rightFlagColumns())
        kit::session().user.flags.insert(
            flag, granted.contains(flag) ? QStringLiteral("True") : QStringLiteral("False"));
}

inline QStringList allRights() {
    return data::rightFlagColumns();
}

class EndOfDayCompany {
public:
    EndOfDayCompany() {
        folder_.addCompany(QStringLiteral("DEMO"), QStringLiteral("DEMO"));
        delete data::Frm_DataModule;
        data::Frm_DataModule = new data::TFrm_DataModule(qApp);
        dm().setCredentials(dbUser(), dbPassword());
        dm().Database.setDatabaseName(file());
        exec(QStringLiteral("INSERT INTO TBL_KASA(ID, KASA) VALUES (1, 'Merkez Kasa')"));
        exec(QStringLiteral("INSERT INTO TBL_KASA(ID, KASA) VALUES (2, 'Şube Kasa')"));
        exec(QStringLiteral("SET GENERATOR GEN_TBL_KASA_ID TO 2"));
        dm().Database.open();
        logIn(QStringLiteral("Ayşe Yılmaz"), allRights());
        clock::setFixedNow(QDateTime(QDate(2024, 3, 5), QTime(10, 11, 12, 345)));
    }
    ~EndOfDayCompany() {
        other_.reset();
        delete data::Frm_DataModule;
        data::Frm_DataModule = nullptr;
        clock::setFixedNow(QDateTime());
    }
    EndOfDayCompany(const EndOfDayCompany&) = delete;
    EndOfDayCompany& operator=(const EndOfDayCompany&) = delete;

    data::TFrm_DataModule& dm() { return *data::Frm_DataModule; }
    QString file() const { return folder_.companyFile(QStringLiteral("DEMO")); }

    // Committed at once through the folder's own attachment (before or after the module opens).
    void exec(const QString& sql) { folder_.execCompany(QStringLiteral("DEMO"), sql); }

    void addItems(std::initializer_list<Item> items) {
        for (const Item& i : items) {
            TestDb& d = other();
            d.exec(QStringLiteral("INSERT INTO TBL_GELIR_GIDER(ID, ACIKLAMA, TIPI, AKTIF, SIRA, "
                                  "ZORUNLU, NOT_ZORUNLU) VALUES (:ID, :A, :T, :AK, :S, :Z, :N)"),
                   {{QStringLiteral("ID"), i.id},
                    {QStringLiteral("A"), QString::fromUtf8(i.aciklama)},
                    {QStringLiteral("T"), i.tipi},
                    {QStringLiteral("AK"), toValue(i.aktif)},
                    {QStringLiteral("S"), i.sira},
                    {QStringLiteral("Z"), toValue(i.zorunlu)},
                    {QStringLiteral("N"), toValue(i.notZorunlu)}});
            d.commit();
        }
    }

    // Another attachment to the company file: it sees committed rows only.
    TestDb& other() {
        if (!other_) other_ = std::make_unique<TestDb>(file());
        return *other_;
    }
    // A value as another workstation reads it now (a fresh transaction each time).
    db::Value committed(const QString& sql, const Params& params = {}) {
        other().commit();
        return other().scalar(sql, params);
    }
    int committedCount(const QString& table) {
        return int(committed(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt());
    }
    // A value as the program's own transaction sees it (its uncommitted rows included).
    db::Value pending(const QString& sql) {
        db::Dataset d(dm().Transaction, QStringLiteral("Sorgu"));
        d.setSelectSql(sql);
        d.open();
        return d.isEmpty() ? db::Value() : d.field(0);
    }

    // The first column of every row, as text, as another workstation / the program sees them.
    QStringList committedColumn(const QString& sql) {
        other().commit();
        QStringList texts;
        for (const auto& row : other().rows(sql)) texts << row[0].toText();
        return texts;
    }
    QStringList pendingColumn(const QString& sql) {
        db::Dataset d(dm().Transaction, QStringLiteral("Sorgu"));
        d.setSelectSql(sql);
        d.open();
        QStringList texts;
        for (int r = 0; r < d.rowCount(); ++r) texts << d.value(r, 0).toText();
        return texts;
    }

    static db::Value toValue(const QVariant& v) {
        return v.isValid() ? db::Value(int64_t(v.toLongLong())) : db::Value();
    }

private:
    TempDbFolder folder_;
    std::unique_ptr<TestDb> other_;
};

// While it lives: runs `check` once on the first modal window of type W, which `check` then
// closes. Should `check` fail with an error, the window is closed anyway and the error reported.
template <class W>
class WhenModalShows {
public:
    explicit WhenModalShows(std::function<void(W*)> check) : check_(std::move(check)) {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
            if (!w) return;
            timer_.stop();
            ++runs_;
            try {
                check_(w);
            } catch (const std::exception& e) {
                qWarning("error while the window was open: %s", e.what());
                if (w->isVisible()) w->done(0);
            }
        });
        timer_.start();
    }
    // How often a window was found (0 or 1).
    int runs() const { return runs_; }

private:
    std::function<void(W*)> check_;
    QTimer timer_;
    int runs_ = 0;
};

}  // namespace lumora::test
