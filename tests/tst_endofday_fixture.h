#pragma once

// The company of the end-of-day tests: the shared company fixture with two cash registers, a
// current user with every right and a fixed clock.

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
#include "support/company.h"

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

class EndOfDayCompany : public Company {
public:
    EndOfDayCompany() {
        exec(QStringLiteral("INSERT INTO TBL_KASA(ID, KASA) VALUES (1, 'Merkez Kasa')"));
        exec(QStringLiteral("INSERT INTO TBL_KASA(ID, KASA) VALUES (2, 'Şube Kasa')"));
        exec(QStringLiteral("SET GENERATOR GEN_TBL_KASA_ID TO 2"));
        logIn(QStringLiteral("Ayşe Yılmaz"), allRights());
        clock::setFixedNow(QDateTime(QDate(2024, 3, 5), QTime(10, 11, 12, 345)));
    }
    ~EndOfDayCompany() { clock::setFixedNow(QDateTime()); }

    void addItems(std::initializer_list<Item> items) {
        for (const Item& i : items) {
            exec(QStringLiteral("INSERT INTO TBL_GELIR_GIDER(ID, ACIKLAMA, TIPI, AKTIF, SIRA, "
                                "ZORUNLU, NOT_ZORUNLU) VALUES (:ID, :A, :T, :AK, :S, :Z, :N)"),
                 {{QStringLiteral("ID"), i.id},
                  {QStringLiteral("A"), QString::fromUtf8(i.aciklama)},
                  {QStringLiteral("T"), i.tipi},
                  {QStringLiteral("AK"), toValue(i.aktif)},
                  {QStringLiteral("S"), i.sira},
                  {QStringLiteral("Z"), toValue(i.zorunlu)},
                  {QStringLiteral("N"), toValue(i.notZorunlu)}});
        }
    }

    static db::Value toValue(const QVariant& v) {
        return v.isValid() ? db::Value(int64_t(v.toLongLong())) : db::Value();
    }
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
