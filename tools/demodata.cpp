/*
 * Writes a demo company's definitions and saved end-of-day records into an open company database,
 * all through one transaction. The fixed tables of registers, banks, item types and items are
 * inserted first. Each row takes its id from a database generator, and the ids collected there are
 * the ones the later rows point to. Then, for each day and register, a header row is written,
 * followed by one line per item active that day. Every amount, note and timestamp comes from draw,
 * which hashes the day, register, item and a purpose number, so running over the same dates again
 * gives the same figures.
 */
#include "tools/demodata.h"

#include <QDateTime>
#include <QStringList>
#include <QTime>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "db/connection.h"
#include "db/dataset.h"
#include "db/transaction.h"
#include "db/value.h"

namespace lumora::setup {

namespace {

using db::Value;

constexpr std::array<const char*, 3> kRegisters = {"Merkez Kasa", "Şube Kasa",
                                                   "Online Satış Kasası"};
constexpr std::array<const char*, 3> kBanks = {"Marmara Bankası", "Ege Katılım Bankası",
                                               "Toros Bank"};
// The values are positions in kItemTypes and so in typeIds. NoType is written as a null TURU_ID.
enum Type { Sales = 0, Collection = 1, Expense = 2, Banking = 3, NoType = -1 };
constexpr std::array<const char*, 4> kItemTypes = {"Satış", "Tahsilat", "Gider", "Banka İşlemleri"};
constexpr int kNoBank = -1;

// One TBL_GELIR_GIDER row plus the rules for making its daily amounts. tipi, active, amountNeeded
// and noteNeeded are written to the item row as they stand, and tipi, amountNeeded and noteNeeded
// are copied again onto every record line of the item.
struct DemoItem {
    const char* name;
    int tipi;          // 1 plus, 2 minus
    int type;          // index into kItemTypes or NoType
    int bank;          // index into kBanks or kNoBank
    int active;        // 1 active, 2 passive
    int amountNeeded;  // ZORUNLU
    int noteNeeded;    // NOT_ZORUNLU
    // Inclusive bounds of the drawn amount before any scaling. Kasa Farkı's negative minimum lets
    // it produce shortages as well as surpluses.
    int64_t minCents;
    int64_t maxCents;
    int64_t stepCents;  // amounts are whole multiples of this
    // Compared with a draw from 0 to 99. A value of 100 gives an amount every day; a value of 10
    // gives one on about a tenth of the days.
    int usePercent;     // chance that the item has an amount on a given day
    const char* notes;  // notes to choose from, separated by "|"
};

// In SIRA order. Items whose note is required carry notes to pick from.
constexpr std::array<DemoItem, 15> kItems = {{
    {"Nakit Satış", 1, Sales, kNoBank, 1, 1, 2, 2000'00, 18000'00, 1, 100, ""},
    {"Kredi Kartı Satış", 1, Sales, 0, 1, 1, 2, 1500'00, 15000'00, 1, 100, ""},
    {"Yemek Kartı Satış", 1, Sales, kNoBank, 1, 2, 2, 100'00, 2500'00, 1, 60, ""},
    {"Havale/EFT Tahsilat", 1, Collection, 1, 1, 2, 1, 500'00, 12000'00, 1, 35,
     "Müşteri havalesi - Yılmaz İnşaat|Cari tahsilat - Demir Gıda|EFT - Kaya Tekstil|"
     "Fatura tahsilatı - Aydın Otomotiv"},
    {"Veresiye Tahsilat", 1, Collection, kNoBank, 1, 2, 1, 100'00, 3000'00, 50, 30,
     "Veresiye defteri - Hasan Koç|Veresiye - Ayşe Arslan|Veresiye - Bakkal Emre|"
     "Açık hesap kapatıldı - Zeynep Polat"},
    {"Diğer Gelirler", 1, NoType, kNoBank, 1, 2, 1, 50'00, 1500'00, 100, 10,
     "Hurda karton satışı|Depozito iadesi|Kira geliri payı|Tedarikçi prim iadesi"},
    {"Mal Alımı", 2, Expense, kNoBank, 1, 2, 1, 500'00, 9000'00, 1, 50,
     "Toptancı ödemesi - Güneş Gıda|İrsaliyeli alım - Anadolu Dağıtım|"
     "Peşin alım - Karadeniz Ambalaj|Fatura no 2024/118 - Ekin Tarım"},
    {"Personel Avansı", 2, Expense, kNoBank, 1, 2, 1, 200'00, 3000'00, 100'00, 15,
     "Avans - Ahmet Çelik|Avans - Elif Şahin|Avans - Mehmet Öztürk|Avans - Fatma Kılıç"},
    {"Personel Yemek", 2, Expense, kNoBank, 1, 2, 2, 150'00, 900'00, 50, 70, ""},
    {"Kargo Gideri", 2, Expense, kNoBank, 1, 2, 2, 40'00, 600'00, 50, 45, ""},
    {"Kırtasiye", 2, Expense, kNoBank, 1, 2, 1, 20'00, 400'00, 50, 10,
     "Yazıcı kâğıdı|Fiş rulosu|Dosya ve klasör|Kalem, zımba teli"},
    {"Fatura Ödemesi", 2, Expense, 2, 1, 2, 1, 300'00, 4500'00, 1, 8,
     "Elektrik faturası|Su faturası|İnternet faturası|Doğalgaz faturası"},
    {"Bankaya Yatırılan", 2, Banking, 0, 1, 1, 2, 1000'00, 12000'00, 100'00, 100, ""},
    {"Kasa Farkı", 2, NoType, kNoBank, 1, 2, 1, -200'00, 200'00, 5, 12,
     "Sayım farkı|Bozuk para eksiği|Fazla çıkan para|Para üstü hatası"},
    {"Eski Çek Tahsilatı", 1, Collection, 1, 2, 2, 1, 1000'00, 8000'00, 100'00, 25,
     "Çek no 004512 - Özkan Mobilya|Çek no 118734 - Bulut Yapı|Çek no 220981 - Deniz Ticaret"},
}};

// The passive item was given up this many days into the demo period; older records have it.
constexpr int kPassiveAfterDays = 30;

// Percent of the sales figures per register and per day of the week (Monday first).
constexpr std::array<int, 3> kRegisterScale = {100, 65, 45};
// Indexed by dayOfWeek() - 1, so Saturday (6) uses 130 and Sunday (7) uses 80.
constexpr std::array<int, 7> kWeekdayScale = {90, 95, 100, 100, 115, 130, 80};

// A fixed 64-bit mixing function (splitmix64): equal inputs give equal outputs on every run.
uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// Each input is XORed in and passed through mix in turn, so changing any one of them changes the
// result. Item lines use purposes 1 to 4. Header values use item 0 with purposes 10 to 15, so no
// two uses share the same input.
uint64_t draw(QDate day, int reg, int item, int purpose) {
    uint64_t h = mix(uint64_t(day.toJulianDay()));
    h = mix(h ^ uint64_t(reg + 1));
    h = mix(h ^ (uint64_t(item + 1) << 8));
    return mix(h ^ (uint64_t(purpose) << 16));
}

// Result lies in [lo, hi], both ends included; hi must not be below lo. For Kasa Farkı, lo =
// -20000 and hi = 20000 give 40001 possible values.
int64_t between(uint64_t r, int64_t lo, int64_t hi) {
    return lo + int64_t(r % uint64_t(hi - lo + 1));
}

// Picks one of the "|"-separated choices by r modulo their count. Every item whose note is
// required has such choices.
QString pick(const char* choices, uint64_t r) {
    const QStringList all = QString::fromUtf8(choices).split(u'|');
    return all.at(int(r % uint64_t(all.size())));
}

// The amount of an item on a day, in cents; nothing when the item has no amount that day.
std::optional<int64_t> amountFor(const DemoItem& item, int itemIndex, QDate day, int reg) {
    // With usePercent 45, draw values 45 to 99 mean no amount. Of those days, one in five (purpose
    // 2) gets a typed 0, and the rest get nothing, which becomes a null TUTAR.
    if (int(draw(day, reg, itemIndex, 1) % 100) >= item.usePercent) {
        // An item without an amount is usually left empty, sometimes typed as 0.
        if (draw(day, reg, itemIndex, 2) % 5 == 0) return 0;
        return std::nullopt;
    }
    int64_t cents = between(draw(day, reg, itemIndex, 3), item.minCents, item.maxCents);
    // Only sales amounts are scaled, with integer division after each factor. For example, 1000000
    // cents at register 1 (65) on a Saturday (130) gives 650000 and then 845000.
    if (item.type == Sales)
        cents = cents * kRegisterScale[size_t(reg)] / 100 *
                kWeekdayScale[size_t(day.dayOfWeek() - 1)] / 100;
    // Rounds toward zero to a multiple of stepCents. Personel Avansı turns 123456 into 120000, and
    // Kasa Farkı turns -1234 into -1230.
    cents = cents / item.stepCents * item.stepCents;
    return cents;
}

// The time is minutesAfter plus r % 60 seconds and r / 60 % 1000 milliseconds. For example,
// minutesAfter 1180 gives 19:40 plus those seconds.
QDateTime at(QDate day, int minutesAfter, uint64_t r) {
    const QTime t =
        QTime(0, 0).addSecs(minutesAfter * 60 + int(r % 60)).addMSecs(int(r / 60 % 1000));
    return QDateTime(day, t);
}

// Prepares one INSERT statement in the transaction and runs it once per row. Each run sets the
// named parameters and then executes.
class Inserter {
public:
    Inserter(db::Transaction& tr, const QString& sql) : q_(tr) { q_.setSql(sql); }
    void run(std::initializer_list<std::pair<const char*, Value>> params) {
        for (const auto& [name, value] : params) q_.setParam(QString::fromLatin1(name), value);
        q_.execQuery();
    }

private:
    db::Query q_;
};

}  // namespace

DemoSummary fillDemoCompany(db::Connection& connection, QDate firstDay, QDate lastDay,
                            const QString& userFullName) {
    DemoSummary summary;
    db::Transaction tr(connection);
    // Treats the generator's result as the last of count reserved ids and returns the first. If
    // 120 comes back for count 15, the ids 106 to 120 are used; for count 1 this is the value
    // itself.
    auto nextId = [&](const char* generator, int count = 1) {
        return connection.generatorValue(tr, QString::fromLatin1(generator), count) - count + 1;
    };

    // Positions match kRegisters, kBanks, kItemTypes and kItems, so an index stored in a DemoItem
    // or a loop counter maps straight to the row id written for it.
    std::vector<int64_t> registerIds, bankIds, typeIds, itemIds;
    {
        Inserter ins(tr, QStringLiteral("INSERT INTO TBL_KASA (ID, KASA) VALUES (:ID, :KASA)"));
        for (const char* name : kRegisters) {
            registerIds.push_back(nextId("GEN_TBL_KASA_ID"));
            ins.run({{"ID", registerIds.back()}, {"KASA", QString::fromUtf8(name)}});
        }
    }
    {
        Inserter ins(
            tr, QStringLiteral("INSERT INTO TBL_BANKA_TANIM (ID, BANKA) VALUES (:ID, :BANKA)"));
        for (const char* name : kBanks) {
            bankIds.push_back(nextId("GEN_TBL_BANKA_TANIM_ID"));
            ins.run({{"ID", bankIds.back()}, {"BANKA", QString::fromUtf8(name)}});
        }
    }
    {
        Inserter ins(tr, QStringLiteral("INSERT INTO TBL_TUR_TANIM (ID, TUR) VALUES (:ID, :TUR)"));
        for (const char* name : kItemTypes) {
            typeIds.push_back(nextId("GEN_TBL_TUR_TANIM_ID"));
            ins.run({{"ID", typeIds.back()}, {"TUR", QString::fromUtf8(name)}});
        }
    }
    {
        // SIRA is left to the database, which puts each new item after the last.
        Inserter ins(
            tr, QStringLiteral("INSERT INTO TBL_GELIR_GIDER (ID, ACIKLAMA, TIPI, TURU_ID, AKTIF, "
                               "ZORUNLU, BANKA_ID, NOT_ZORUNLU) VALUES (:ID, :ACIKLAMA, :TIPI, "
                               ":TURU_ID, :AKTIF, :ZORUNLU, :BANKA_ID, :NOT_ZORUNLU)"));
        for (const DemoItem& item : kItems) {
            itemIds.push_back(nextId("GEN_TBL_GELIR_GIDER_ID"));
            ins.run(
                {{"ID", itemIds.back()},
                 {"ACIKLAMA", QString::fromUtf8(item.name)},
                 {"TIPI", item.tipi},
                 {"TURU_ID", item.type == NoType ? Value() : Value(typeIds[size_t(item.type)])},
                 {"AKTIF", item.active},
                 {"ZORUNLU", item.amountNeeded},
                 {"BANKA_ID", item.bank == kNoBank ? Value() : Value(bankIds[size_t(item.bank)])},
                 {"NOT_ZORUNLU", item.noteNeeded}});
        }
    }
    summary.registers = int(registerIds.size());
    summary.banks = int(bankIds.size());
    summary.itemTypes = int(typeIds.size());
    summary.items = int(itemIds.size());

    Inserter header(
        tr, QStringLiteral("INSERT INTO TBL_GUNSONU (ID, TARIH, ACIKLAMA, KASA_ID, EKLEYEN, "
                           "EKLEME_TARIH, DUZENLEYEN, DUZENLEME_TARIH) VALUES (:ID, :TARIH, "
                           ":ACIKLAMA, :KASA_ID, :EKLEYEN, :EKLEME_TARIH, :DUZENLEYEN, "
                           ":DUZENLEME_TARIH)"));
    Inserter line(
        tr, QStringLiteral("INSERT INTO TBL_GUNSONU_DETAY (ID, GUNSONU_ID, GELIR_GIDER_ID, TUTAR, "
                           "TIPI, NOTLAR, ZORUNLU, NOT_ZORUNLU) VALUES (:ID, :GUNSONU_ID, "
                           ":GELIR_GIDER_ID, :TUTAR, :TIPI, :NOTLAR, :ZORUNLU, :NOT_ZORUNLU)"));
    // If firstDay is day 1 of the period, passiveFrom is day 31. Records up to day 30 carry all 15
    // items; later ones leave out the passive item, the only entry with active 2.
    const QDate passiveFrom = firstDay.addDays(kPassiveAfterDays);
    // A record may have been corrected the next morning, which is never later than lastDay.
    const QDate lastEditable = lastDay.addDays(-1);

    // One header per day and register, so records ends as the number of days times three.
    for (QDate day = firstDay; day <= lastDay; day = day.addDays(1)) {
        for (int reg = 0; reg < int(registerIds.size()); ++reg) {
            // The record as its lines are made: one line per item active that day.
            std::vector<size_t> items;
            for (size_t i = 0; i < kItems.size(); ++i)
                if (kItems[i].active == 1 || day < passiveFrom) items.push_back(i);

            QString note;
            // The first of each month always gets the count note; other days get a note when a
            // draw falls on a multiple of 17.
            if (day.day() == 1)
                note = QStringLiteral("Ay başı kasa sayımı yapıldı");
            else if (draw(day, reg, 0, 10) % 17 == 0)
                note = QStringLiteral("Kasa sayımı yapıldı, fark yok");
            Value edited, editedAt;
            // About one record in eleven is marked as edited the next morning between 09:00 and
            // 10:59. Records on lastDay are never marked.
            if (day <= lastEditable && draw(day, reg, 0, 11) % 11 == 0) {
                edited = userFullName;
                editedAt = at(day.addDays(1), 9 * 60 + int(draw(day, reg, 0, 12) % 120),
                              draw(day, reg, 0, 13));
            }
            const int64_t recordId = nextId("GEN_TBL_GUNSONU_ID");
            header.run({{"ID", recordId},
                        {"TARIH", day},
                        {"ACIKLAMA", note.isEmpty() ? Value() : Value(note)},
                        {"KASA_ID", registerIds[size_t(reg)]},
                        {"EKLEYEN", userFullName},
                        {"EKLEME_TARIH", at(day, 18 * 60 + int(draw(day, reg, 0, 14) % 180),
                                            draw(day, reg, 0, 15))},
                        {"DUZENLEYEN", edited},
                        {"DUZENLEME_TARIH", editedAt}});
            ++summary.records;

            // Reserves one id per line of this record in a single generator call; lineId then
            // counts through the block.
            int64_t lineId = nextId("GEN_TBL_GUNSONU_DETAY_ID", int(items.size()));
            for (size_t i : items) {
                const DemoItem& item = kItems[i];
                const std::optional<int64_t> cents = amountFor(item, int(i), day, reg);
                QString lineNote;
                // A note is only drawn for a non-zero amount of an item whose note is required, so
                // typed zeros and empty lines stay without a note.
                if (item.noteNeeded == 1 && cents && *cents != 0)
                    lineNote = pick(item.notes, draw(day, reg, int(i), 4));
                line.run({{"ID", lineId++},
                          {"GUNSONU_ID", recordId},
                          {"GELIR_GIDER_ID", itemIds[i]},
                          {"TUTAR", cents ? Value::money(*cents) : Value()},
                          {"TIPI", item.tipi},
                          {"NOTLAR", lineNote.isEmpty() ? Value() : Value(lineNote)},
                          {"ZORUNLU", item.amountNeeded},
                          {"NOT_ZORUNLU", item.noteNeeded}});
                ++summary.lines;
            }
        }
    }
    // Nothing is committed until every definition, record and line has been inserted.
    tr.commit();
    return summary;
}

}  // namespace lumora::setup
