// The entry form on real records: live writing with the database's total, the notes rule and
// the cash-register check on save, audit stamps by entry mode, cancel, other closes and the
// program's ends rolling back, Enter down the lines, content styles, refused amounts, a note the
// column cannot hold, and notes and descriptions typed or pasted up to what their column holds.

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolTip>
#include <QtTest>
#include <memory>

#include "core/formats.h"
#include "endofday/creation.h"
#include "endofday/gunsonu.h"
#include "endofday/kayitbilgisi.h"
#include "kit/application.h"
#include "kit/dialogs.h"
#include "support/stationwindows.h"
#include "support/workstation.h"
#include "tst_endofday_fixture.h"
#include "widgets/datagrid.h"
#include "widgets/dateedit.h"
#include "widgets/lookupcombo.h"
#include "widgets/moneyedit.h"
#include "widgets/recordgrid.h"
#include "widgets/textlimit.h"

using namespace lumora;
using namespace Qt::StringLiterals;
using endofday::EntryMode;
using endofday::TFrm_Gunsonu;
using kit::dialogs::Icon;
using kit::dialogs::ScriptedAnswers;
using test::EndOfDayCompany;

namespace {

const QString kNotesMessage = QStringLiteral("Notlar Zorunlu alan giriş yapınız ...");

// The entry form on a record prepared by its opener, shown (not modally) so tests can drive it.
struct Form {
    EndOfDayCompany& c;
    std::unique_ptr<TFrm_Gunsonu> window;

    Form(EndOfDayCompany& company, EntryMode mode) : c(company) {
        endofday::setEntryMode(mode);
        window = std::make_unique<TFrm_Gunsonu>(c.dm(), c.registry());
        window->show();
    }
    // A new record, as "Gün Sonu Ekle" prepares it.
    static std::unique_ptr<Form> forNew(EndOfDayCompany& c) {
        endofday::prepareNewRecord(c.dm());
        return std::make_unique<Form>(c, EntryMode::New);
    }
    // A saved record, as "Düzenle" of the list prepares it.
    static std::unique_ptr<Form> forExisting(EndOfDayCompany& c, int64_t id) {
        db::Dataset& header = c.dm().Tbl_Gunsonu;
        header.open();
        if (!header.locate(QStringLiteral("ID"), db::Value(id))) return nullptr;
        c.dm().Tbl_Gunsonu_Satir.open();
        header.edit();
        return std::make_unique<Form>(c, EntryMode::Existing);
    }

    widgets::DataGrid* grid() const { return window->grid(); }
    int column(const char* field) const { return window->gridColumn(QLatin1String(field)); }
    // The dataset row of the line of an item.
    int lineOf(int itemId) const {
        db::Dataset& lines = c.dm().Tbl_Gunsonu_Satir;
        const int f = lines.fieldIndex(QStringLiteral("GELIR_GIDER_ID"));
        for (int r = 0; r < lines.rowCount(); ++r)
            if (lines.value(r, f).toInt() == itemId) return r;
        return -1;
    }
    QModelIndex cell(int itemId, const char* field) const {
        return grid()->viewIndex(lineOf(itemId), column(field));
    }
    // A value entered into a cell, as the grid's editor hands it over.
    bool set(int itemId, const char* field, const QVariant& value) {
        return grid()->model()->setData(cell(itemId, field), value);
    }
    void chooseKasa(int id) {
        auto* combo = window->findChild<widgets::LookupCombo*>(QStringLiteral("cmbKasa"));
        for (int i = 0; i < combo->count(); ++i)
            if (combo->itemData(i).value<db::Value>().toInt() == id) {
                combo->setCurrentIndex(i);
                Q_EMIT combo->activated(i);
            }
    }
    void click(const char* button) {
        window->findChild<QPushButton*>(QLatin1String(button))->click();
    }
    int64_t headerId() const { return c.dm().Tbl_Gunsonu.asInt(QStringLiteral("ID")); }
    QString total() const {
        return window->findChild<QLineEdit*>(QStringLiteral("edtToplam"))->text();
    }
};

QDateTime at(int y, int mo, int d, int h, int mi, int s, int ms) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// The four audit stamps of a record as another workstation reads them.
struct Stamps {
    QString ekleyen, duzenleyen;
    QDateTime eklemeTarih, duzenlemeTarih;
};
Stamps committedStamps(EndOfDayCompany& c, int64_t id) {
    c.other().commit();
    const auto rows = c.other().rows(
        QStringLiteral("SELECT EKLEYEN, EKLEME_TARIH, DUZENLEYEN, DUZENLEME_TARIH FROM "
                       "TBL_GUNSONU WHERE ID = :ID"),
        {{QStringLiteral("ID"), db::Value(id)}});
    if (rows.isEmpty()) return {};
    const auto& r = rows.first();
    return {r[0].toText(), r[2].toText(), r[1].toDateTime(), r[3].toDateTime()};
}

// The record grid's value texts, row by row.
QStringList recordGridTexts(const endofday::TFrm_Kayit_Bilgisi* window) {
    QStringList texts;
    const QAbstractItemModel* m = window->grid()->model();
    for (int r = 0; r < m->rowCount(); ++r)
        texts << m->index(r, widgets::RecordGridModel::ValueColumn).data().toString();
    return texts;
}

}  // namespace

class TestEndOfDayForm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { kit::dialogs::clearAnswerer(); }
    void notesRule_data();
    void notesRule();
    void notesBeforeCashRegister();
    void auditStampsByEntryMode();
    void cancelUndoesEveryChange();
    void otherClosesRollBack();
    void endsOfTheProgramRollBack_data();
    void endsOfTheProgramRollBack();
    void totalIsTheDatabasesTotal();
    void enterMovesDownTheLines();
    void contentStyles_data();
    void contentStyles();
    void refusedAmounts_data();
    void refusedAmounts();
    void refusalEndsWithAValue_data();
    void refusalEndsWithAValue();
    void typedDateOnSave_data();
    void typedDateOnSave();
    void refusedWriteToldOnce();
    void noteTooLongForItsColumn();
    void textFitsItsColumn_data();
    void textFitsItsColumn();
    void auditWindow();
};

void TestEndOfDayForm::notesRule_data() {
    QTest::addColumn<QVariant>("notZorunlu");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("refused");
    QTest::newRow("note required, 0, no note") << QVariant(1) << "0"
                                               << "" << false;
    QTest::newRow("note required, empty, no note") << QVariant(1) << ""
                                                   << "" << true;
    QTest::newRow("note required, 150, note") << QVariant(1) << "150"
                                              << "Z raporu" << false;
    QTest::newRow("note required, 150, no note") << QVariant(1) << "150"
                                                 << "" << true;
    QTest::newRow("note required, -5, no note") << QVariant(1) << "-5"
                                                << "" << true;
    QTest::newRow("note not required, 150") << QVariant(2) << "150"
                                            << "" << false;
    QTest::newRow("note not required, empty") << QVariant(2) << ""
                                              << "" << false;
    QTest::newRow("flag empty, -5") << QVariant() << "-5"
                                    << "" << false;
}

void TestEndOfDayForm::notesRule() {
    QFETCH(QVariant, notZorunlu);
    QFETCH(QString, amount);
    QFETCH(QString, note);
    QFETCH(bool, refused);
    EndOfDayCompany c;
    c.addItems({{1, "Nakit", 1, 1, 1, 2, 2}, {7, "Kalem", 1, 1, 2, 2, notZorunlu}});
    ScriptedAnswers answers;
    auto f = Form::forNew(c);
    f->chooseKasa(1);
    if (!amount.isEmpty()) QVERIFY(f->set(7, "TUTAR", amount));
    if (!note.isEmpty()) QVERIFY(f->set(7, "NOTLAR", note));
    f->click("cxButton1");

    if (refused) {
        QCOMPARE(answers.shown().size(), size_t(1));
        QCOMPARE(answers.shown()[0].title, QStringLiteral("Uyarı"));
        QCOMPARE(answers.shown()[0].text, kNotesMessage);
        QCOMPARE(answers.shown()[0].icon, Icon::Information);
        QVERIFY(f->window->isVisible());
        QCOMPARE(f->grid()->currentIndex(), f->cell(7, "NOTLAR"));
        QCOMPARE(c.committedCount(QStringLiteral("TBL_GUNSONU")), 0);
        QCOMPARE(c.pending(QStringLiteral("SELECT COUNT(*) FROM TBL_GUNSONU")).toInt(), 1);
    } else {
        QCOMPARE(answers.shown().size(), size_t(0));
        QVERIFY(!f->window->isVisible());
        QCOMPARE(c.committedCount(QStringLiteral("TBL_GUNSONU")), 1);
        const db::Value stored =
            c.committed(QStringLiteral("SELECT TUTAR FROM TBL_GUNSONU_DETAY WHERE "
                                       "GELIR_GIDER_ID = 7"));
        if (amount.isEmpty())
            QVERIFY(stored.isNull());
        else
            QCOMPARE(stored.toCents(), *fmt::parseMoney(amount));
    }
}

// Only the first offending line is reported, and the cash register only once the notes are
// complete.
void TestEndOfDayForm::notesBeforeCashRegister() {
    EndOfDayCompany c;
    c.addItems(
        {{1, "Havale", 1, 1, 1, 2, 1}, {2, "Nakit", 1, 1, 2, 2, 2}, {3, "Çek", 1, 1, 3, 2, 1}});
    ScriptedAnswers answers;
    auto f = Form::forNew(c);
    for (int item : {1, 2, 3}) QVERIFY(f->set(item, "TUTAR", QStringLiteral("10")));

    auto save = [&] {
        answers.clear();
        f->click("cxButton1");
        return answers.shown().size() == 1 ? answers.shown()[0].text : QString();
    };
    QCOMPARE(save(), kNotesMessage);
    QCOMPARE(f->grid()->currentIndex(), f->cell(1, "NOTLAR"));
    QVERIFY(f->set(1, "NOTLAR", QStringLiteral("Banka dekontu")));
    QCOMPARE(save(), kNotesMessage);
    QCOMPARE(f->grid()->currentIndex(), f->cell(3, "NOTLAR"));
    QVERIFY(f->set(3, "NOTLAR", QStringLiteral("Çek no 15")));
    QCOMPARE(save(), QStringLiteral("Kasa seçiniz..."));
    QCOMPARE(answers.shown()[0].title, QStringLiteral("Uyarı"));
    QCOMPARE(answers.shown()[0].icon, Icon::Information);
    QCOMPARE(f->window->focusWidget(),
             f->window->findChild<widgets::LookupCombo*>(QStringLiteral("cmbKasa")));
    QCOMPARE(c.committedCount(QStringLiteral("TBL_GUNSONU")), 0);
    f->chooseKasa(2);
    QCOMPARE(save(), QString());
    QVERIFY(!f->window->isVisible());
    QCOMPARE(c.committed(QStringLiteral("SELECT KASA_ID FROM TBL_GUNSONU")).toInt(), 2);
}

void TestEndOfDayForm::auditStampsByEntryMode() {
    EndOfDayCompany c;
    c.addItems({{1, "Nakit", 1, 1, 1, 2, 2}});
    ScriptedAnswers answers;
    clock::setFixedNow(at(2024, 3, 5, 10, 11, 12, 345));
    auto f = Form::forNew(c);
    const int64_t id = f->headerId();
    f->chooseKasa(1);
    f->click("cxButton1");
    QVERIFY(!f->window->isVisible());
    Stamps s = committedStamps(c, id);
    QCOMPARE(s.ekleyen, QStringLiteral("Ayşe Yılmaz"));
    QCOMPARE(s.eklemeTarih, QDateTime(at(2024, 3, 5, 10, 11, 12, 345).date(),
                                      at(2024, 3, 5, 10, 11, 12, 345).time(), Qt::UTC));
    QVERIFY(s.duzenleyen.isEmpty());
    QVERIFY(s.duzenlemeTarih.isNull());
    QCOMPARE(endofday::entryMode(), EntryMode::Idle);

    // Each later save writes only the change stamps, the last one's user and time.
    const std::pair<const char*, QDateTime> changes[] = {
        {"Mehmet Demir", at(2024, 3, 6, 8, 0, 0, 7)},
        {"Zeynep Kaya", at(2024, 3, 9, 17, 45, 1, 999)}};
    for (const auto& [who, when] : changes) {
        test::logIn(QString::fromUtf8(who), test::allRights());
        clock::setFixedNow(when);
        f = Form::forExisting(c, id);
        QVERIFY(f);
        QVERIFY(f->set(1, "TUTAR", QStringLiteral("25")));
        f->click("cxButton1");
        QVERIFY(!f->window->isVisible());
        s = committedStamps(c, id);
        QCOMPARE(s.ekleyen, QStringLiteral("Ayşe Yılmaz"));
        QCOMPARE(s.eklemeTarih.time(), QTime(10, 11, 12, 345));
        QCOMPARE(s.duzenleyen, QString::fromUtf8(who));
        QCOMPARE(s.duzenlemeTarih, QDateTime(when.date(), when.time(), Qt::UTC));
    }
}

// "İptal" on an existing record after three changed amounts: the stored amounts, total and
// stamps stay as they were, and the form leaves nothing open.
void TestEndOfDayForm::cancelUndoesEveryChange() {
    EndOfDayCompany c;
    c.addItems(
        {{1, "Nakit", 1, 1, 1, 2, 2}, {2, "Kart", 1, 1, 2, 2, 2}, {3, "Gider", 2, 1, 3, 2, 2}});
    ScriptedAnswers answers;
    auto f = Form::forNew(c);
    const int64_t id = f->headerId();
    f->set(1, "TUTAR", QStringLiteral("100"));
    f->set(2, "TUTAR", QStringLiteral("200"));
    f->set(3, "TUTAR", QStringLiteral("30"));
    f->chooseKasa(1);
    f->click("cxButton1");
    const QString amounts = QStringLiteral("SELECT TUTAR FROM TBL_GUNSONU_DETAY ORDER BY ID");
    const QStringList before = c.committedColumn(amounts);
    QCOMPARE(before, (QStringList{"100.00", "200.00", "30.00"}));
    QCOMPARE(c.committed(QStringLiteral("SELECT TOPLAM FROM TBL_GUNSONU")).toCents(), 27000);

    f = Form::forExisting(c, id);
    f->set(1, "TUTAR", QStringLiteral("1"));
    f->set(2, "TUTAR", QStringLiteral("2"));
    f->set(3, "TUTAR", QStringLiteral("3"));
    QCOMPARE(c.pending(QStringLiteral("SELECT TOPLAM FROM TBL_GUNSONU")).toCents(), 0);
    f->click("cxButton2");
    QVERIFY(!f->window->isVisible());
    QCOMPARE(answers.shown().size(), size_t(0));
    QCOMPARE(c.committedColumn(amounts), before);
    QCOMPARE(c.pendingColumn(amounts), before);
    QCOMPARE(c.committed(QStringLiteral("SELECT TOPLAM FROM TBL_GUNSONU")).toCents(), 27000);
    QVERIFY(committedStamps(c, id).duzenleyen.isEmpty());
    QCOMPARE(endofday::entryMode(), EntryMode::Idle);
    QVERIFY(!c.dm().Tbl_Gunsonu.isOpen());
    QVERIFY(!c.dm().Tbl_Gunsonu_Satir.isOpen());
}

// Escape closes nothing; a close by the window system rolls back like "İptal", so a later
// commit of the same transaction cannot make the record permanent.
void TestEndOfDayForm::otherClosesRollBack() {
    EndOfDayCompany c;
    c.addItems({{1, "Nakit", 1, 1, 1, 2, 2}});
    ScriptedAnswers answers;
    auto f = Form::forNew(c);
    f->chooseKasa(1);
    QVERIFY(f->set(1, "TUTAR", QStringLiteral("75")));
    QTest::keyClick(f->window.get(), Qt::Key_Escape);
    QVERIFY(f->window->isVisible());
    QCOMPARE(c.pending(QStringLiteral("SELECT COUNT(*) FROM TBL_GUNSONU")).toInt(), 1);

    QVERIFY(f->window->close());
    QVERIFY(!f->window->isVisible());
    QCOMPARE(c.pending(QStringLiteral("SELECT COUNT(*) FROM TBL_GUNSONU")).toInt(), 0);
    QCOMPARE(c.pending(QStringLiteral("SELECT COUNT(*) FROM TBL_GUNSONU_DETAY")).toInt(), 0);
    c.dm().Transaction.commitRetaining();
    QCOMPARE(c.committedCount(QStringLiteral("TBL_GUNSONU")), 0);
    QCOMPARE(endofday::entryMode(), EntryMode::Idle);
    QCOMPARE(answers.shown().size(), size_t(0));
}

// The program ending while the form holds a record: the record is rolled back, never
// committed by the close of the connection, which still commits other pending work on a
// normal end and rolls it back on a stop.
void TestEndOfDayForm::endsOfTheProgramRollBack_data() {
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("otherWorkKept");
    QTest::addColumn<bool>("savedBefore");  // a saved record opened again, or a new one
    // The loops of the program ended under the form: it is destroyed without having closed,
    // then the data module's close commits.
    QTest::newRow("form destroyed, new record") << "destroy" << true << false;
    QTest::newRow("form destroyed, saved record") << "destroy" << true << true;
    // The exit's close of the connection while the form is still open.
    QTest::newRow("connection closed, new record") << "close" << true << false;
    QTest::newRow("connection closed, saved record") << "close" << true << true;
    // A stop: everything not saved goes.
    QTest::newRow("stop, new record") << "stop" << false << false;
    QTest::newRow("stop, saved record") << "stop" << false << true;
}

void TestEndOfDayForm::endsOfTheProgramRollBack() {
    QFETCH(QString, end);
    QFETCH(bool, otherWorkKept);
    QFETCH(bool, savedBefore);
    EndOfDayCompany c;
    c.addItems({{1, "Nakit", 1, 1, 1, 2, 2}, {2, "Gider", 2, 1, 2, 2, 2}});
    ScriptedAnswers answers;
    auto f = Form::forNew(c);
    const int64_t id = f->headerId();
    const QString amounts = QStringLiteral("SELECT TUTAR FROM TBL_GUNSONU_DETAY ORDER BY ID");
    QStringList saved;  // the record's amounts as committed before the form opens again
    if (savedBefore) {
        QVERIFY(f->set(1, "TUTAR", QStringLiteral("10")));
        f->chooseKasa(1);
        f->click("cxButton1");
        saved = c.committedColumn(amounts);
        QCOMPARE(saved, (QStringList{"10.00", ""}));
        f = Form::forExisting(c, id);
        QVERIFY(f);
    }
    QVERIFY(f->set(1, "TUTAR", QStringLiteral("1.500")));
    QVERIFY(f->set(2, "TUTAR", QStringLiteral("25")));
    // Other work of the run, pending in the other transaction.
    db::Dataset& kasa = c.dm().Tbl_Kasa;
    kasa.open();
    kasa.append();
    kasa.setField(QStringLiteral("KASA"), QStringLiteral("Bekleyen Kasa"));
    kasa.post();

    if (end == u"destroy") {
        f->window.reset();
        c.dm().Database.close();
    } else if (end == u"close") {
        c.dm().Database.close();
    } else {
        // A stop ends the modules the program runs on, reached through the process-wide
        // pointers: here the company's.
        data::Frm_DataModule_Firma = &c.registry();
        data::Frm_DataModule = &c.dm();
        const auto release = qScopeGuard([] {
            data::Frm_DataModule = nullptr;
            data::Frm_DataModule_Firma = nullptr;
        });
        data::rollBackAndCloseAll();
    }
    QVERIFY(!c.dm().Database.isOpen());

    QCOMPARE(c.committedColumn(amounts), saved);
    QCOMPARE(c.committedCount(QStringLiteral("TBL_GUNSONU")), savedBefore ? 1 : 0);
    QCOMPARE(c.committed(QStringLiteral("SELECT COUNT(*) FROM TBL_KASA WHERE KASA = "
                                        "'Bekleyen Kasa'"))
                 .toInt(),
             int64_t(otherWorkKept ? 1 : 0));
    QCOMPARE(answers.shown().size(), size_t(0));
    if (end == u"destroy") QCOMPARE(endofday::entryMode(), EntryMode::Idle);
}

void TestEndOfDayForm::totalIsTheDatabasesTotal() {
    EndOfDayCompany c;
    c.addItems({{1, "Satış", 1, 1, 1, 2, 2}, {2, "Masraf", 2, 1, 2, 2, 2}});
    ScriptedAnswers answers;
    auto f = Form::forNew(c);
    const QString toplam = QStringLiteral("SELECT TOPLAM FROM TBL_GUNSONU");
    QCOMPARE(f->total(), QStringLiteral("0,00 "));
    QVERIFY(f->set(1, "TUTAR", QStringLiteral("1.234,50")));
    QCOMPARE(f->total(), fmt::formatMoney(c.pending(toplam).toCents()));
    QVERIFY(f->set(2, "TUTAR", QStringLiteral("34,5")));
    QCOMPARE(c.pending(toplam).toCents(), 120000);
    QCOMPARE(f->total(), QStringLiteral("1.200,00 "));
    QVERIFY(f->set(1, "TUTAR", QVariant()));
    QCOMPARE(f->total(), QStringLiteral("-34,50 "));
    QCOMPARE(answers.shown().size(), size_t(0));
    f->click("cxButton2");
}

void TestEndOfDayForm::enterMovesDownTheLines() {
    EndOfDayCompany c;
    c.addItems({{1, "Bir", 1, 1, 1, 2, 2}, {2, "İki", 1, 1, 2, 2, 2}, {3, "Üç", 1, 1, 3, 2, 2}});
    ScriptedAnswers answers;
    auto f = Form::forNew(c);
    widgets::DataGrid* grid = f->grid();
    QCOMPARE(grid->currentIndex(), f->cell(1, "TUTAR"));  // the form opens on the amounts
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(grid->currentIndex(), f->cell(2, "TUTAR"));
    // Typing opens the editor; Enter hands the amount over and goes on down.
    QTest::keyClick(grid, Qt::Key_4);
    QVERIFY(grid->isEditing());
    QWidget* editor = grid->indexWidget(grid->currentIndex());
    QTest::keyClick(editor, Qt::Key_2);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(grid->currentIndex(), f->cell(3, "TUTAR"));
    QCOMPARE(c.pending(QStringLiteral("SELECT TUTAR FROM TBL_GUNSONU_DETAY WHERE "
                                      "GELIR_GIDER_ID = 2"))
                 .toCents(),
             4200);
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(grid->currentIndex(), f->cell(3, "TUTAR"));
    QCOMPARE(answers.shown().size(), size_t(0));
    f->click("cxButton2");
}

void TestEndOfDayForm::contentStyles_data() {
    QTest::addColumn<QVariant>("flag");
    QTest::addColumn<QColor>("tutar");
    QTest::addColumn<bool>("tutarBold");
    QTest::addColumn<QColor>("notlar");
    const QColor tip = QToolTip::palette().color(QPalette::ToolTipBase);
    QTest::newRow("1") << QVariant(1) << QColor(254, 216, 89) << true << QColor(220, 248, 198);
    QTest::newRow("2") << QVariant(2) << QColor(Qt::white) << false << QColor(Qt::white);
    QTest::newRow("empty") << QVariant() << QColor() << false << tip;
    QTest::newRow("other") << QVariant(3) << QColor() << false << tip;
}

// Each line's "Tutar" cell is drawn by its ZORUNLU, its "Notlar" cell by its NOT_ZORUNLU.
void TestEndOfDayForm::contentStyles() {
    QFETCH(QVariant, flag);
    QFETCH(QColor, tutar);
    QFETCH(bool, tutarBold);
    QFETCH(QColor, notlar);
    EndOfDayCompany c;
    c.addItems({{1, "Kalem", 1, 1, 1, flag, flag}});
    auto f = Form::forNew(c);
    const QModelIndex amount = f->cell(1, "TUTAR");
    const QVariant background = amount.data(Qt::BackgroundRole);
    QCOMPARE(background.isValid(), tutar.isValid());
    if (tutar.isValid()) QCOMPARE(background.value<QBrush>().color(), tutar);
    QCOMPARE(amount.data(Qt::FontRole).value<QFont>().bold(), tutarBold);
    QCOMPARE(f->cell(1, "NOTLAR").data(Qt::BackgroundRole).value<QBrush>().color(), notlar);
    f->click("cxButton2");
}

void TestEndOfDayForm::refusedAmounts_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("letters") << "onbeş";
    QTest::newRow("two commas") << "1,2,5";
    QTest::newRow("beyond NUMERIC(15,2)") << "10000000000000";
}

// An amount that is no amount stays in the cell's editor with a message beside it; nothing
// reaches the line, and the record is not saved past it.
void TestEndOfDayForm::refusedAmounts() {
    QFETCH(QString, typed);
    EndOfDayCompany c;
    c.addItems({{1, "Nakit", 1, 1, 1, 2, 2}});
    ScriptedAnswers answers;
    auto f = Form::forNew(c);
    widgets::DataGrid* grid = f->grid();
    grid->edit(f->cell(1, "TUTAR"));
    auto* editor = qobject_cast<widgets::MoneyEdit*>(grid->indexWidget(f->cell(1, "TUTAR")));
    QVERIFY(editor);
    editor->setText(typed);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    auto* note = grid->findChild<QLabel*>(QStringLiteral("cellMessage"));
    QVERIFY(note && note->isVisible());
    QVERIFY(!note->text().isEmpty());
    QVERIFY(grid->isEditing());
    QCOMPARE(c.dm().Tbl_Gunsonu_Satir.state(), db::Dataset::State::Browse);
    QVERIFY(c.pending(QStringLiteral("SELECT TUTAR FROM TBL_GUNSONU_DETAY")).isNull());
    QCOMPARE(answers.shown().size(), size_t(0));

    // "Kaydet" does not pass over what was typed: it says why and the form stays open.
    f->chooseKasa(1);
    f->click("cxButton1");
    QCOMPARE(answers.shown().size(), size_t(1));
    QCOMPARE(answers.shown()[0].icon, Icon::Warning);
    QCOMPARE(answers.shown()[0].text, note->text());
    QVERIFY(f->window->isVisible());
    QCOMPARE(c.committedCount(QStringLiteral("TBL_GUNSONU")), 0);
    // An amount in its place, the record saves.
    QVERIFY(f->set(1, "TUTAR", QStringLiteral("15")));
    f->click("cxButton1");
    QCOMPARE(c.committedCount(QStringLiteral("TBL_GUNSONU")), 1);
    QCOMPARE(c.committed(QStringLiteral("SELECT TUTAR FROM TBL_GUNSONU_DETAY")).toCents(), 1500);
}

void TestEndOfDayForm::refusalEndsWithAValue_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("saved");  // cents, or invalid for NULL
    QTest::newRow("the value the cell holds") << QVariant(u"0"_s) << QVariant(0);
    QTest::newRow("a new value") << QVariant(u"12,50"_s) << QVariant(1250);
    QTest::newRow("emptied (Delete)") << QVariant() << QVariant();
}

// A refused amount holds the save only until the cell takes a value again, whether or not
// that value differs from the one it held before.
void TestEndOfDayForm::refusalEndsWithAValue() {
    QFETCH(QVariant, value);
    QFETCH(QVariant, saved);
    EndOfDayCompany c;
    c.addItems({{1, "Nakit", 1, 1, 1, 2, 2}});
    ScriptedAnswers answers;
    auto f = Form::forNew(c);
    f->chooseKasa(1);
    QCOMPARE(f->cell(1, "TUTAR").data(Qt::EditRole).toLongLong(), 0);
    QVERIFY(!f->set(1, "TUTAR", u"abc"_s));
    f->click("cxButton1");
    QCOMPARE(answers.shown().size(), size_t(1));
    QVERIFY(f->window->isVisible());

    answers.clear();
    QVERIFY(f->set(1, "TUTAR", value));
    f->click("cxButton1");
    QCOMPARE(answers.shown().size(), size_t(0));
    QVERIFY(!f->window->isVisible());
    const db::Value stored = c.committed(u"SELECT TUTAR FROM TBL_GUNSONU_DETAY"_s);
    if (saved.isValid())
        QCOMPARE(stored.toCents(), saved.toLongLong());
    else
        QVERIFY(stored.isNull());
}

void TestEndOfDayForm::typedDateOnSave_data() {
    QTest::addColumn<QString>("digits");  // typed after Delete cleared the date
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QDate>("saved");
    QTest::newRow("half typed") << u"1203"_s << u"12.03.____"_s << true << QDate();
    QTest::newRow("impossible") << u"31022026"_s << u"31.02.2026"_s << true << QDate();
    QTest::newRow("zeros") << u"00000000"_s << u"00.00.0000"_s << true << QDate();
    QTest::newRow("whole") << u"15032026"_s << u"15.03.2026"_s << false << QDate(2026, 3, 15);
    // Cleared, the date is not tested by the save: the record is saved without one.
    QTest::newRow("cleared") << QString() << u"__.__.____"_s << false << QDate();
}

// "Kaydet" pressed with the mouse while the date editor holds a date typed but not whole or not
// existing: nothing is written or committed, the form says why, and the focus is back in "Tarih"
// with what was typed still there. A whole date (or none) is saved as typed.
void TestEndOfDayForm::typedDateOnSave() {
    QFETCH(QString, digits);
    QFETCH(QString, shown);
    QFETCH(bool, refused);
    QFETCH(QDate, saved);
    EndOfDayCompany c;
    c.addItems({{1, "Nakit", 1, 1, 1, 2, 2}});
    ScriptedAnswers answers;
    auto f = Form::forNew(c);
    f->chooseKasa(1);
    QVERIFY(f->set(1, "TUTAR", u"5"_s));
    f->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f->window.get()));
    auto* tarih = f->window->findChild<widgets::DateEdit*>(u"edtTarih"_s);
    const QDate before = tarih->date();
    QVERIFY(before.isValid());
    tarih->setFocus();
    QTest::keyClick(tarih, Qt::Key_Delete);
    tarih->setCursorPosition(0);
    QTest::keyClicks(tarih, digits);
    QCOMPARE(tarih->displayText(), shown);

    auto* kaydet = f->window->findChild<QPushButton*>(u"cxButton1"_s);
    QTest::mouseClick(kaydet, Qt::LeftButton);
    QCoreApplication::processEvents();
    if (refused) {
        QCOMPARE(answers.shown().size(), size_t(1));
        QCOMPARE(answers.shown()[0].icon, Icon::Warning);
        QVERIFY2(answers.shown()[0].text.contains(u"Kayıt kaydedilmedi."_s),
                 qPrintable(answers.shown()[0].text));
        QVERIFY(f->window->isVisible());
        QCOMPARE(QApplication::focusWidget(), tarih);
        QCOMPARE(tarih->displayText(), shown);
        QCOMPARE(c.committedCount(u"TBL_GUNSONU"_s), 0);
        // Nothing of the typed day reached the record: it still holds the one it had.
        QCOMPARE(c.pending(u"SELECT TARIH FROM TBL_GUNSONU"_s).toDate(), before);
        f->click("cxButton2");
        return;
    }
    QCOMPARE(answers.shown().size(), size_t(0));
    QVERIFY(!f->window->isVisible());
    QCOMPARE(c.committedCount(u"TBL_GUNSONU"_s), 1);
    QCOMPARE(c.committed(u"SELECT TARIH FROM TBL_GUNSONU"_s).toDate(), saved);
}

// A write the database refuses (another workstation holds the line) is told once, by the key
// that made it; moving about the lines afterwards tells nothing more. The cell keeps the save
// waiting until it takes a value again, and then the record saves.
void TestEndOfDayForm::refusedWriteToldOnce() {
    EndOfDayCompany c;
    c.addItems({{1, "Nakit", 1, 1, 1, 2, 2}, {2, "Kart", 1, 1, 2, 2, 2}});
    ScriptedAnswers answers;
    int64_t id = 0;
    {
        auto f = Form::forNew(c);
        f->chooseKasa(1);
        id = f->headerId();
        f->click("cxButton1");
        QCOMPARE(c.committedCount(u"TBL_GUNSONU"_s), 1);
    }
    // The other workstation changes the line of item 1 and has not committed yet.
    QCOMPARE(c.other().exec(u"UPDATE TBL_GUNSONU_DETAY SET TUTAR = 7 WHERE GELIR_GIDER_ID = 1"_s),
             1);

    auto f = Form::forExisting(c, id);
    QVERIFY(f);
    f->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f->window.get()));
    widgets::DataGrid* grid = f->grid();
    grid->setFocus();
    grid->setCurrentIndex(f->cell(1, "TUTAR"));
    grid->edit(f->cell(1, "TUTAR"));
    auto* editor = qobject_cast<widgets::MoneyEdit*>(grid->indexWidget(f->cell(1, "TUTAR")));
    QVERIFY(editor);
    editor->setText(u"25"_s);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(answers.shown().size(), size_t(1));
    QVERIFY2(answers.shown()[0].text.contains(u"lock"_s, Qt::CaseInsensitive) ||
                 answers.shown()[0].text.contains(u"conflict"_s, Qt::CaseInsensitive),
             qPrintable(answers.shown()[0].text));
    // Moves up and down the lines and into the other column.
    for (int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down})
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    grid->setCurrentIndex(f->cell(1, "NOTLAR"));
    grid->setCurrentIndex(f->cell(2, "TUTAR"));
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    QCOMPARE(answers.shown().size(), size_t(1));
    // The line keeps what it holds; the cell keeps what was typed in sight.
    QCOMPARE(f->cell(1, "TUTAR").data(Qt::EditRole).toLongLong(), 0);
    QCOMPARE(f->cell(1, "TUTAR").data().toString(), u"25,00 "_s);

    // "Kaydet" names the cell and commits nothing.
    answers.clear();
    f->click("cxButton1");
    QCOMPARE(answers.shown().size(), size_t(1));
    QVERIFY2(answers.shown()[0].text.contains(u"\"Tutar\""_s), qPrintable(answers.shown()[0].text));
    QVERIFY(f->window->isVisible());

    // The other workstation gives the line up; the amount typed again is written and saved.
    c.other().rollback();
    answers.clear();
    QVERIFY(f->set(1, "TUTAR", u"25"_s));
    f->click("cxButton1");
    QCOMPARE(answers.shown().size(), size_t(0));
    QVERIFY(!f->window->isVisible());
    QCOMPARE(
        c.committed(u"SELECT TUTAR FROM TBL_GUNSONU_DETAY WHERE GELIR_GIDER_ID = 1"_s).toCents(),
        2500);
}

// A note longer than NOTLAR holds, written past the editor: the database's refusal in the error
// box (the Turkish line, then the engine's text), the form stays open with the amount written
// before still pending, and a corrected note saves.
void TestEndOfDayForm::noteTooLongForItsColumn() {
    EndOfDayCompany c;
    c.addItems({{1, "Nakit", 1, 1, 1, 2, 2}});
    ScriptedAnswers answers;
    auto f = Form::forNew(c);
    f->chooseKasa(1);
    QVERIFY(f->set(1, "TUTAR", QStringLiteral("150")));
    QVERIFY(f->set(1, "NOTLAR", QString(300, u'ş')));
    QTRY_COMPARE(answers.shown().size(), size_t(1));
    QCOMPARE(answers.shown()[0].icon, Icon::Error);
    QCOMPARE(answers.shown()[0].title, QStringLiteral("Velmor Lumora 1.0.1"));
    const QStringList parts = answers.shown()[0].text.split(QStringLiteral("\n\n"));
    QCOMPARE(parts.size(), 2);
    QCOMPARE(parts[0], QStringLiteral("Yazılan metin, alanın alabileceğinden uzun; kaydedilmedi. "
                                      "Metni kısaltıp yeniden deneyin."));
    QVERIFY2(parts[1].contains(QStringLiteral("string right truncation")), qPrintable(parts[1]));
    QVERIFY(f->window->isVisible());
    QCOMPARE(c.pending(QStringLiteral("SELECT TUTAR FROM TBL_GUNSONU_DETAY")).toCents(), 15000);
    QCOMPARE(c.committedCount(QStringLiteral("TBL_GUNSONU")), 0);

    answers.clear();
    QVERIFY(f->set(1, "NOTLAR", QStringLiteral("Düzeltildi")));
    f->click("cxButton1");
    QCoreApplication::processEvents();
    QCOMPARE(answers.shown().size(), size_t(0));
    QVERIFY(!f->window->isVisible());
    QCOMPARE(c.committed(QStringLiteral("SELECT NOTLAR FROM TBL_GUNSONU_DETAY")).toText(),
             QStringLiteral("Düzeltildi"));
}

void TestEndOfDayForm::textFitsItsColumn_data() {
    QTest::addColumn<QString>("field");  // NOTLAR: a line's note cell; ACIKLAMA: the description
    // typed, pasted (Ctrl+V), pasted twice at the same place, or pasted from the context menu
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("length");    // characters offered
    QTest::addColumn<int>("column");    // characters the column holds in the file
    QTest::addColumn<int>("messages");  // messages telling of the cut
    for (const char* field : {"NOTLAR", "ACIKLAMA"}) {
        for (const char* how : {"typed", "pasted"}) {
            for (const int length : {250, 251, 300})
                QTest::addRow("%s %s %d", field, how, length)
                    << field << how << length << 250 << (length > 250 ? 1 : 0);
        }
        QTest::addRow("%s pasted twice", field) << field << "pasted twice" << 300 << 250 << 2;
        QTest::addRow("%s pasted from the menu", field)
            << field << "pasted from the menu" << 300 << 250 << 1;
        // A file of an earlier installation whose column is shorter.
        QTest::addRow("%s typed 120, column of 100", field) << field << "typed" << 120 << 100 << 1;
        QTest::addRow("%s pasted 300, column of 100", field)
            << field << "pasted" << 300 << 100 << 1;
        QTest::addRow("%s pasted 100, column of 100", field)
            << field << "pasted" << 100 << 100 << 0;
    }
}

// The note cell and the description take what their column holds in the open file: typing
// stops there, a longer paste is cut there, each with one message saying how much fits, and
// what is saved is what the editor shows. Nothing is cut without the message.
void TestEndOfDayForm::textFitsItsColumn() {
    QFETCH(QString, field);
    QFETCH(QString, how);
    QFETCH(int, length);
    QFETCH(int, column);
    QFETCH(int, messages);
    const bool note = field == QLatin1String("NOTLAR");
    const QString table =
        note ? QStringLiteral("TBL_GUNSONU_DETAY") : QStringLiteral("TBL_GUNSONU");
    EndOfDayCompany c;
    c.addItems({{1, "Nakit", 1, 1, 1, 2, 2}});
    if (column != 250) {
        // A column can only grow in place: made anew, shorter.
        // The history's trigger reads the column by name: it goes first.
        c.exec(QStringList{
            QStringLiteral("DROP TRIGGER %1_GECMIS").arg(table),
            QStringLiteral("ALTER TABLE %1 DROP %2").arg(table, field),
            QStringLiteral("ALTER TABLE %1 ADD %2 VARCHAR(%3)").arg(table, field).arg(column)});
    }
    ScriptedAnswers answers;
    auto f = Form::forNew(c);
    f->chooseKasa(1);

    QLineEdit* editor = nullptr;
    QAbstractItemView* view = f->grid();
    if (note) {
        const QModelIndex cell = f->cell(1, "NOTLAR");
        f->grid()->setFocus();
        f->grid()->setCurrentIndex(cell);
        f->grid()->edit(cell);
        editor = qobject_cast<QLineEdit*>(f->grid()->openEditor());
    } else {
        editor = f->window->findChild<QLineEdit*>(QStringLiteral("edtAciklama"));
    }
    QVERIFY(editor);
    QCOMPARE(editor->maxLength(), column);

    // The messages shown so far: a note's at its cell (each one counted and put away), a
    // description's in a box.
    const QString expected = widgets::textLimitMessage(column);
    QCOMPARE(
        expected,
        QStringLiteral("Bu alana en çok %1 karakter yazılabilir; fazlası kesildi.").arg(column));
    int cellMessages = 0;
    const auto shownNow = [&] {
        if (note) {
            if (auto* label = view->findChild<QLabel*>(QStringLiteral("cellMessage"));
                label && label->isVisible()) {
                if (label->text() == expected) ++cellMessages;
                label->hide();
            }
            return cellMessages;
        }
        int boxes = 0;
        for (const auto& m : answers.shown())
            if (m.icon == Icon::Warning && m.text == expected) ++boxes;
        return boxes;
    };

    // Letters that take two bytes in UTF-8, numbered so that a cut shows where it fell.
    QString text;
    for (int i = 0; i < length; ++i) text += i % 10 == 9 ? QChar(u'0' + (i / 10) % 10) : u'ş';
    if (how == QLatin1String("typed")) {
        for (const QChar ch : text) {
            test::typeKeys(editor, QString(ch));
            shownNow();
        }
    } else if (how == QLatin1String("pasted from the menu")) {
        QGuiApplication::clipboard()->setText(text);
        QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(2, 2),
                                    editor->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(editor, &menuEvent);
        QMenu* menu = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) menu = m;
        QVERIFY(menu);
        QAction* paste = nullptr;
        for (QAction* a : menu->actions())
            if (a->text().remove(u'&').startsWith(QLatin1String("Paste"))) paste = a;
        QVERIFY(paste);
        paste->trigger();
        menu->close();
        shownNow();
    } else {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        shownNow();
        if (how == QLatin1String("pasted twice")) {
            QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
            shownNow();
        }
    }
    const int stored = std::min(length, column);
    QCOMPARE(editor->text(), text.left(stored));
    QCOMPARE(shownNow(), messages);
    if (note) QTest::keyClick(editor, Qt::Key_Return);

    f->click("cxButton1");
    QCoreApplication::processEvents();
    QVERIFY2(!f->window->isVisible(), qPrintable(test::messageTexts(answers)));
    QCOMPARE(c.committed(QStringLiteral("SELECT %1 FROM %2").arg(field, table)).toText(),
             text.left(stored));
    QCOMPARE(shownNow(), messages);
}

// "Kayıt Bilgisi" shows the stamps of the record as they stand; Escape and "&Kapat" close it
// and the record is as it was.
void TestEndOfDayForm::auditWindow() {
    EndOfDayCompany c;
    c.addItems({{1, "Nakit", 1, 1, 1, 2, 2}});
    ScriptedAnswers answers;
    struct Seen {
        QString caption;
        QStringList captions, values;
        bool closed = false;
    };
    auto open = [](TFrm_Gunsonu* form, bool byEscape) {
        Seen seen;
        test::WhenModalShows<endofday::TFrm_Kayit_Bilgisi> hook(
            [&seen, byEscape](endofday::TFrm_Kayit_Bilgisi* w) {
                seen.caption = w->windowTitle();
                const QAbstractItemModel* m = w->grid()->model();
                for (int r = 0; r < m->rowCount(); ++r)
                    seen.captions << m->index(r, 0).data().toString();
                seen.values = recordGridTexts(w);
                if (byEscape)
                    QTest::keyClick(w, Qt::Key_Escape);
                else
                    w->findChild<QPushButton*>(QStringLiteral("cxButton1"))->click();
                seen.closed = !w->isVisible();
            });
        form->findChild<QPushButton*>(QStringLiteral("cxButton3"))->click();
        return seen;
    };

    auto f = Form::forNew(c);
    const int64_t id = f->headerId();
    Seen fresh = open(f->window.get(), true);
    QVERIFY(fresh.closed);
    QCOMPARE(fresh.caption, QStringLiteral("Kullanıcı Kayıt Bilgisi"));
    QCOMPARE(fresh.captions, (QStringList{"Ekleme Tarihi", "Ekleyen Kullanıcı", "Güncelleme Tarihi",
                                          "Güncelleyen Kullanıcı"}));
    QCOMPARE(fresh.values, (QStringList{"", "", "", ""}));
    QVERIFY(f->window->isVisible());
    QCOMPARE(c.dm().Tbl_Gunsonu.state(), db::Dataset::State::Edit);
    f->chooseKasa(1);
    f->click("cxButton1");

    f = Form::forExisting(c, id);
    Seen saved = open(f->window.get(), false);
    QVERIFY(saved.closed);
    QCOMPARE(saved.values, (QStringList{"05.03.2024 10:11 ", "Ayşe Yılmaz", "", ""}));
    QVERIFY(f->window->isVisible());
    QCOMPARE(answers.shown().size(), size_t(0));
    f->click("cxButton2");
}

int main(int argc, char** argv) {
    kit::LumoraApplication application(argc, argv);
    TestEndOfDayForm test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_endofday_form.moc"
