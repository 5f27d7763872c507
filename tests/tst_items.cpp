// The income/expense item window on a real company file: the columns and their editors, the
// order moves, a new item, delete with its commit, save and cancel, the item type and bank
// lists opened from it, refused rights and a lock held by another workstation (here for the
// lookup lists too).

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "admin/gelirgider.h"
#include "admin/lookuplist.h"
#include "data/datamodules.h"
#include "db/error.h"
#include "kit/application.h"
#include "kit/dialogs.h"
#include "kit/session.h"
#include "support/company.h"
#include "support/windowclose.h"
#include "widgets/datagrid.h"
#include "widgets/lookupcombo.h"

using namespace lumora;
using namespace Qt::StringLiterals;
using db::Value;
using kit::dialogs::Answer;
using kit::dialogs::Icon;

Q_DECLARE_METATYPE(lumora::kit::dialogs::Answer)

namespace {

void grant(const QStringList& flags) {
    kit::session().user.flags.clear();
    for (const QString& f : data::rightFlagColumns())
        kit::session().user.flags.insert(f, flags.contains(f) ? u"True"_s : u"False"_s);
}

QStringList allRightsBut(const QString& flag) {
    QStringList flags = data::rightFlagColumns();
    flags.removeAll(flag);
    return flags;
}

// Items 1, 2, ... named "Kalem 1", ... with the given order numbers ("" for none), a bank and
// an item type, in the shared company fixture.
struct Items : test::Company {
    explicit Items(const QString& orders = {}, const QStringList& more = {}) {
        for (const char* g : {"GEN_TBL_KASA_ID", "GEN_TBL_TUR_TANIM_ID", "GEN_TBL_BANKA_TANIM_ID",
                              "GEN_TBL_GELIR_GIDER_ID"})
            exec(u"SET GENERATOR %1 TO 100"_s.arg(QLatin1String(g)));
        exec(u"INSERT INTO TBL_BANKA_TANIM (ID, BANKA) VALUES (1, 'Garanti')"_s);
        exec(u"INSERT INTO TBL_TUR_TANIM (ID, TUR) VALUES (1, 'Satış')"_s);
        const QStringList list = orders.isEmpty() ? QStringList() : orders.split(u',');
        for (int i = 0; i < list.size(); ++i) {
            const int id = i + 1;
            exec(
                u"INSERT INTO TBL_GELIR_GIDER (ID, ACIKLAMA, TIPI, AKTIF, SIRA) "
                "VALUES (:ID, :ACIKLAMA, 1, 1, :SIRA)"_s,
                {{u"ID"_s, id},
                 {u"ACIKLAMA"_s, u"Kalem %1"_s.arg(id)},
                 {u"SIRA"_s, list[i].isEmpty() ? Value() : Value(list[i].toInt())}});
            // The schema numbers an item inserted without an order number; none it is.
            if (list[i].isEmpty())
                exec(u"UPDATE TBL_GELIR_GIDER SET SIRA = NULL WHERE ID = :ID"_s, {{u"ID"_s, id}});
        }
        exec(more);
    }

    // A column of every item as another workstation sees it (committed only), in key order.
    QStringList committed(const QString& column = u"ACIKLAMA"_s) {
        QStringList out;
        other().commit();
        for (const auto& row :
             other().rows(u"SELECT %1 FROM TBL_GELIR_GIDER ORDER BY ID"_s.arg(column)))
            out << (row.first().isNull() ? u"<NULL>"_s : row.first().toText());
        return out;
    }

    // A column of every row as the company module's second transaction sees it (pending rows
    // included).
    QStringList pending(const QString& column = u"ACIKLAMA"_s,
                        const QString& table = u"TBL_GELIR_GIDER"_s) {
        db::Dataset d(dm().Transaction2, u"pending"_s);
        d.setSelectSql(u"SELECT %1 FROM %2 ORDER BY ID"_s.arg(column, table));
        d.open();
        QStringList out;
        for (d.first(); !d.eof(); d.next())
            out << (d.field(0).isNull() ? u"<NULL>"_s : d.field(0).toText());
        return out;
    }
};

widgets::DataGrid* gridOf(QWidget* w) {
    return w->findChild<widgets::DataGrid*>(u"cxGrid1DBTableView1"_s);
}

QPushButton* button(QWidget* w, const char* name) {
    return w->findChild<QPushButton*>(QString::fromLatin1(name));
}

int columnOf(QWidget* w, const QString& field) {
    return gridOf(w)->datasetModel()->columnOf(field);
}

// A column's texts as the grid shows them, top to bottom.
QStringList shown(QWidget* w, const QString& field) {
    QAbstractItemModel* m = gridOf(w)->model();
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, columnOf(w, field)).data().toString();
    return out;
}

// Makes a cell current with its editor focused, as a click on it does.
void focusCell(QWidget* w, int sourceRow, const QString& field) {
    widgets::DataGrid* grid = gridOf(w);
    grid->focusCell(sourceRow, columnOf(w, field));
    for (QWidget* e : grid->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (e->isVisible()) e->setFocus();
}

bool showAndActivate(QWidget* w) {
    w->show();
    return QTest::qWaitForWindowActive(w);
}

void typeText(QWidget* target, const QString& text) {
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    }
}

// Edits a cell as the grid's editor would, leaving the row under edit (not posted).
void setCell(QWidget* w, int viewRow, const QString& field, const QVariant& value,
             int role = Qt::EditRole) {
    QAbstractItemModel* m = gridOf(w)->model();
    QVERIFY(m->setData(m->index(viewRow, columnOf(w, field)), value, role));
}

// Runs `drive` on the next modal window of type T once it is up; the watch ends with `context`.
template <typename T>
void whenModalShows(QObject* context, std::function<void(T*)> drive, bool* seen) {
    QTimer::singleShot(0, context, [context, drive = std::move(drive), seen] {
        auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!window) {
            whenModalShows<T>(context, drive, seen);
            return;
        }
        *seen = true;
        drive(window);
    });
}

QStringList texts(const std::vector<kit::dialogs::Message>& shownMessages) {
    QStringList out;
    for (const auto& m : shownMessages) out << m.title + u": "_s + m.text;
    return out;
}

}  // namespace

class TestItems : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void showOpensAndCloseClosesDatasets_data();
    void showOpensAndCloseClosesDatasets();
    void typingAndEscapeKeepWork();
    void columnsShowAndStoreTheirValues();
    void tabAndEnterMoveCellByCell_data();
    void tabAndEnterMoveCellByCell();
    void deleteClearsTypeAndBank_data();
    void deleteClearsTypeAndBank();
    void moves_data();
    void moves();
    void newItemGoesLast_data();
    void newItemGoesLast();
    void deleteCommits_data();
    void deleteCommits();
    void refusedRights_data();
    void refusedRights();
    void withoutEkleStillMovesAndSaves();
    void listOpenedFromTheWindow_data();
    void listOpenedFromTheWindow();
    void lockConflictFailsAtOnce_data();
    void lockConflictFailsAtOnce();
};

void TestItems::init() {
    grant(data::rightFlagColumns());
}

void TestItems::cleanup() {
    kit::dialogs::clearAnswerer();
}

void TestItems::showOpensAndCloseClosesDatasets_data() {
    QTest::addColumn<QString>("closeWith");  // a button
    QTest::addColumn<QStringList>("after");  // committed descriptions
    QTest::newRow("Kaydet") << "btnKaydet" << QStringList{u"Kira"_s, u"Kalem 2"_s};
    QTest::newRow("İptal") << "btnIptal" << QStringList{u"Kalem 1"_s, u"Kalem 2"_s};
}

// Show opens the items, the item types and the banks, in that order; "Kaydet" posts the row
// under edit and commits, "İptal" drops it; either way the three datasets close.
void TestItems::showOpensAndCloseClosesDatasets() {
    QFETCH(QString, closeWith);
    QFETCH(QStringList, after);
    Items c(u"10,20"_s);
    QStringList opened;
    QObject watch;
    for (db::Dataset* ds :
         {&c.dm().Tbl_Gelir_Gider, &c.dm().Tbl_Tur_Tanim, &c.dm().Tbl_Banka_Tanim})
        connect(ds, &db::Dataset::opened, &watch, [&opened, ds] { opened << ds->name(); });

    admin::TFrm_Gelir_Gider w(c.dm());
    QCOMPARE(w.windowTitle(), u"Gelir Gider Tanımları"_s);
    QVERIFY(!w.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(showAndActivate(&w));
    QCOMPARE(opened, (QStringList{u"Tbl_Gelir_Gider"_s, u"Tbl_Tur_Tanim"_s, u"Tbl_Banka_Tanim"_s}));

    setCell(&w, 0, u"ACIKLAMA"_s, u"Kira"_s);
    QCOMPARE(c.dm().Tbl_Gelir_Gider.state(), db::Dataset::State::Edit);
    button(&w, closeWith.toLatin1())->click();
    QVERIFY(!w.isVisible());
    QCOMPARE(c.committed(), after);
    QVERIFY(!c.dm().Tbl_Gelir_Gider.isOpen());
    QVERIFY(!c.dm().Tbl_Tur_Tanim.isOpen());
    QVERIFY(!c.dm().Tbl_Banka_Tanim.isOpen());
}

// The description of the focused item, typed into at once after the window opens: the keys
// add to it, nothing of it is replaced. Esc then reverts the cell being typed into and closes
// nothing, however often pressed, nor does the window manager's close; the pending edits of
// other rows stay and "Kaydet" commits them.
void TestItems::typingAndEscapeKeepWork() {
    Items c(u"10,20"_s);
    admin::TFrm_Gelir_Gider w(c.dm());
    QVERIFY(showAndActivate(&w));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    QCOMPARE(editor->text(), u"Kalem 1"_s);
    QVERIFY(!editor->hasSelectedText());
    typeText(editor, u" Ek"_s);
    QTest::keyClick(editor, Qt::Key_Down);  // posts row 0, the editor opens on row 1
    QCOMPARE(c.pending(), (QStringList{u"Kalem 1 Ek"_s, u"Kalem 2"_s}));

    editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    QCOMPARE(editor->text(), u"Kalem 2"_s);
    typeText(editor, u" yanlış"_s);
    for (int i = 0; i < 3; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(w.isVisible());
    QCOMPARE(shown(&w, u"ACIKLAMA"_s), (QStringList{u"Kalem 1 Ek"_s, u"Kalem 2"_s}));
    QVERIFY(!test::closedByWindowManager(&w));
    QVERIFY(w.isVisible());

    button(&w, "btnKaydet")->click();
    QVERIFY(!w.isVisible());
    QCOMPARE(c.committed(), (QStringList{u"Kalem 1 Ek"_s, u"Kalem 2"_s}));
}

// Captions in order; "Tipi" shows "ARTI"/"EKSİ"; the type and bank show names; the check boxes
// store "1" ticked and "2" cleared, an empty "Aktif/Pasif" shows neither; "Sıra" is read only.
void TestItems::columnsShowAndStoreTheirValues() {
    Items c(u"10,20"_s,
            {u"UPDATE TBL_GELIR_GIDER SET TIPI = 2, TURU_ID = 1, BANKA_ID = 1, AKTIF = NULL, "
             "ZORUNLU = NULL, NOT_ZORUNLU = 1 WHERE ID = 2"_s});
    admin::TFrm_Gelir_Gider w(c.dm());
    QVERIFY(showAndActivate(&w));
    widgets::DataGrid* grid = gridOf(&w);
    QAbstractItemModel* m = grid->model();
    QStringList captions;
    for (int col = 0; col < m->columnCount(); ++col)
        if (!grid->isColumnHidden(col)) captions << m->headerData(col, Qt::Horizontal).toString();
    QCOMPARE(captions, (QStringList{u"Sıra"_s, u"Açıklama"_s, u"Tipi"_s, u"Türü"_s, u"Banka"_s,
                                    u"Aktif/Pasif"_s, u"Tutar Zorunlu"_s, u"Not Zorunlu"_s}));

    QCOMPARE(shown(&w, u"SIRA"_s), (QStringList{u"10"_s, u"20"_s}));
    QCOMPARE(shown(&w, u"TIPI"_s), (QStringList{u"ARTI"_s, u"EKSİ"_s}));
    QCOMPARE(shown(&w, u"TURU_ID"_s), (QStringList{QString(), u"Satış"_s}));
    QCOMPARE(shown(&w, u"BANKA_ID"_s), (QStringList{QString(), u"Garanti"_s}));
    auto state = [&](int row, const QString& field) {
        return m->index(row, columnOf(&w, field)).data(Qt::CheckStateRole).toInt();
    };
    QCOMPARE(state(0, u"AKTIF"_s), int(Qt::Checked));
    QCOMPARE(state(1, u"AKTIF"_s), int(Qt::PartiallyChecked));
    QCOMPARE(state(1, u"ZORUNLU"_s), int(Qt::Unchecked));
    QCOMPARE(state(1, u"NOT_ZORUNLU"_s), int(Qt::Checked));
    QVERIFY(!(m->index(0, columnOf(&w, u"SIRA"_s)).flags() & Qt::ItemIsEditable));

    // Space ticks and clears the current check box; the values reach the database as 1 and 2.
    grid->setFocus();
    grid->setCurrentIndex(m->index(1, columnOf(&w, u"AKTIF"_s)));
    QTest::keyClick(grid, Qt::Key_Space);  // empty -> ticked
    grid->setCurrentIndex(m->index(1, columnOf(&w, u"NOT_ZORUNLU"_s)));
    QTest::keyClick(grid, Qt::Key_Space);  // ticked -> cleared
    setCell(&w, 1, u"TIPI"_s, u"1"_s);
    button(&w, "btnKaydet")->click();
    QCOMPARE(c.committed(u"AKTIF"_s), (QStringList{u"1"_s, u"1"_s}));
    QCOMPARE(c.committed(u"NOT_ZORUNLU"_s), (QStringList{u"<NULL>"_s, u"2"_s}));
    QCOMPARE(c.committed(u"TIPI"_s), (QStringList{u"1"_s, u"1"_s}));
}

void TestItems::tabAndEnterMoveCellByCell_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("toRow");
    QTest::addColumn<QString>("toField");
    QTest::newRow("Tab from Açıklama") << 0 << "ACIKLAMA" << int(Qt::Key_Tab) << 0 << "TIPI";
    QTest::newRow("Enter from Açıklama") << 0 << "ACIKLAMA" << int(Qt::Key_Return) << 0 << "TIPI";
    QTest::newRow("Tab from Türü") << 0 << "TURU_ID" << int(Qt::Key_Tab) << 0 << "BANKA_ID";
    QTest::newRow("Tab wraps past Sıra")
        << 0 << "NOT_ZORUNLU" << int(Qt::Key_Tab) << 1 << "ACIKLAMA";
    QTest::newRow("Enter wraps past Sıra")
        << 0 << "NOT_ZORUNLU" << int(Qt::Key_Return) << 1 << "ACIKLAMA";
    QTest::newRow("Shift+Tab back")
        << 1 << "ACIKLAMA" << int(Qt::Key_Backtab) << 0 << "NOT_ZORUNLU";
}

// Tab and Enter go to the next cell that can be edited, on to the next row; "Sıra" is passed.
void TestItems::tabAndEnterMoveCellByCell() {
    QFETCH(int, row);
    QFETCH(QString, field);
    QFETCH(int, key);
    QFETCH(int, toRow);
    QFETCH(QString, toField);
    Items c(u"10,20"_s);
    admin::TFrm_Gelir_Gider w(c.dm());
    QVERIFY(showAndActivate(&w));
    widgets::DataGrid* grid = gridOf(&w);
    focusCell(&w, row, field);
    QCOMPARE(grid->currentIndex().column(), columnOf(&w, field));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QTRY_COMPARE(grid->currentIndex().column(), columnOf(&w, toField));
    QCOMPARE(grid->currentIndex().row(), toRow);
    if (toField == u"ACIKLAMA") QVERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
}

void TestItems::deleteClearsTypeAndBank_data() {
    QTest::addColumn<QString>("field");
    QTest::newRow("Türü") << "TURU_ID";
    QTest::newRow("Banka") << "BANKA_ID";
}

void TestItems::deleteClearsTypeAndBank() {
    QFETCH(QString, field);
    Items c(u"10"_s, {u"UPDATE TBL_GELIR_GIDER SET TURU_ID = 1, BANKA_ID = 1"_s});
    admin::TFrm_Gelir_Gider w(c.dm());
    QVERIFY(showAndActivate(&w));
    QVERIFY(!shown(&w, field).first().isEmpty());
    focusCell(&w, 0, field);
    auto* combo = qobject_cast<widgets::LookupCombo*>(QApplication::focusWidget());
    QVERIFY(combo);
    QTest::keyClick(combo, Qt::Key_Delete);
    QCOMPARE(shown(&w, field), QStringList{QString()});
    button(&w, "btnKaydet")->click();
    QCOMPARE(c.committed(field), QStringList{u"<NULL>"_s});
}

void TestItems::moves_data() {
    QTest::addColumn<QString>("orders");  // order numbers of items 1, 2, ... ("" for none)
    QTest::addColumn<int>("select");      // grid row selected
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("after");   // order numbers of items 1, 2, ... afterwards
    QTest::addColumn<int>("selected");    // grid row selected afterwards
    QTest::addColumn<int>("selectedId");  // the item selected afterwards (0: not checked)

    const QString down = u"btnSatirAsagi"_s, up = u"btnSatirYukari"_s;
    QTest::newRow("10 and 20, down") << "10,20" << 0 << down << "20,10" << 1 << 1;
    QTest::newRow("10 and 20, up") << "10,20" << 1 << up << "20,10" << 0 << 2;
    QTest::newRow("empty and 5, down") << ",5" << 0 << down << "5,0" << 1 << 1;
    QTest::newRow("empty and 5, up") << ",5" << 1 << up << "5,0" << 0 << 2;
    // Equal neighbours: nothing is written, the selection goes on to the next row.
    QTest::newRow("two empty neighbours") << ",,7" << 0 << down << ",,7" << 1 << 0;
    QTest::newRow("first row up") << "10,20,30" << 0 << up << "10,20,30" << 0 << 1;
    QTest::newRow("last row down") << "10,20,30" << 2 << down << "10,20,30" << 2 << 3;
    // Only the two rows are written; gaps stay.
    QTest::newRow("middle of three, down") << "10,20,35" << 1 << down << "10,35,20" << 2 << 2;
    QTest::newRow("empty list, down") << "" << -1 << down << "" << -1 << 0;
    QTest::newRow("empty list, up") << "" << -1 << up << "" << -1 << 0;
}

void TestItems::moves() {
    QFETCH(QString, orders);
    QFETCH(int, select);
    QFETCH(QString, command);
    QFETCH(QString, after);
    QFETCH(int, selected);
    QFETCH(int, selectedId);

    Items c(orders);
    const QStringList before = c.committed(u"SIRA"_s);
    admin::TFrm_Gelir_Gider w(c.dm());
    QVERIFY(showAndActivate(&w));
    widgets::DataGrid* grid = gridOf(&w);
    if (select >= 0)
        grid->setCurrentIndex(grid->model()->index(select, columnOf(&w, u"ACIKLAMA"_s)));

    button(&w, command.toLatin1())->click();

    QStringList expected;
    for (const QString& n : after.isEmpty() ? QStringList() : after.split(u','))
        expected << (n.isEmpty() ? u"<NULL>"_s : n);
    QCOMPARE(c.pending(u"SIRA"_s), expected);
    QCOMPARE(c.committed(u"SIRA"_s), before);  // not committed
    QCOMPARE(grid->currentIndex().row(), selected);
    db::Dataset& items = c.dm().Tbl_Gelir_Gider;
    QCOMPARE(grid->currentSourceRow(), items.currentRow());
    if (selectedId > 0) QCOMPARE(items.asInt(u"ID"_s), selectedId);
    QCOMPARE(items.state(), db::Dataset::State::Browse);
    // The grid shows the rows in their new order.
    QStringList sorted = expected;
    for (QString& s : sorted)
        if (s == u"<NULL>") s = QString();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    QCOMPARE(shown(&w, u"SIRA"_s), sorted);
}

void TestItems::newItemGoesLast_data() {
    QTest::addColumn<QString>("closeWith");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("Kaydet") << "btnKaydet" << QStringList{u"Kalem 1"_s, u"Kalem 2"_s, u"Kira"_s};
    QTest::newRow("İptal") << "btnIptal" << QStringList{u"Kalem 1"_s, u"Kalem 2"_s};
}

// "Kayıt Ekle" posts a row with only its key (the schema gives it the next order number) at
// the bottom, under edit, with "Açıklama" focused; "İptal" removes it from the database.
void TestItems::newItemGoesLast() {
    QFETCH(QString, closeWith);
    QFETCH(QStringList, after);
    Items c(u"10,20"_s);
    admin::TFrm_Gelir_Gider w(c.dm());
    QVERIFY(showAndActivate(&w));
    widgets::DataGrid* grid = gridOf(&w);
    grid->setColumnFilter(columnOf(&w, u"ACIKLAMA"_s), {u"Kalem 2"_s});
    QCOMPARE(grid->model()->rowCount(), 1);

    button(&w, "btnKayitEkle")->click();
    QVERIFY(!grid->isFiltered());  // the filter is cleared so the new row shows
    QCOMPARE(shown(&w, u"SIRA"_s), (QStringList{u"10"_s, u"20"_s, u"21"_s}));
    db::Dataset& items = c.dm().Tbl_Gelir_Gider;
    QCOMPARE(items.state(), db::Dataset::State::Edit);
    QCOMPARE(items.asInt(u"ID"_s), 101);
    for (const char* empty : {"ACIKLAMA", "TIPI", "TURU_ID", "AKTIF", "ZORUNLU", "BANKA_ID"})
        QVERIFY2(items.isNull(QString::fromLatin1(empty)), empty);
    QCOMPARE(c.pending(u"SIRA"_s), (QStringList{u"10"_s, u"20"_s, u"21"_s}));
    QCOMPARE(grid->currentIndex().row(), 2);
    QCOMPARE(grid->currentIndex().column(), columnOf(&w, u"ACIKLAMA"_s));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);

    typeText(editor, u"Kira"_s);
    button(&w, closeWith.toLatin1())->click();
    QCOMPARE(c.committed(), after);
}

void TestItems::deleteCommits_data() {
    QTest::addColumn<QString>("orders");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("afterSil");    // committed right after "Sil"
    QTest::addColumn<QStringList>("afterIptal");  // committed after "İptal"
    const QString question = u"Onay: Silme İşlemini Onaylıyor musunuz?"_s;
    QTest::newRow("yes") << "10,20,30" << Answer::Yes << QStringList{question}
                         << QStringList{u"Değişti"_s, u"Kalem 2"_s}
                         << QStringList{u"Değişti"_s, u"Kalem 2"_s};
    QTest::newRow("no") << "10,20,30" << Answer::No << QStringList{question}
                        << QStringList{u"Kalem 1"_s, u"Kalem 2"_s, u"Kalem 3"_s}
                        << QStringList{u"Kalem 1"_s, u"Kalem 2"_s, u"Kalem 3"_s};
    QTest::newRow("empty list") << "" << Answer::Yes << QStringList{u"Bilgi: Kayıt Bulunamadı !"_s}
                                << QStringList() << QStringList();
}

// "Sil" deletes the current item and commits everything pending, so "İptal" no longer undoes
// an edit posted before it.
void TestItems::deleteCommits() {
    QFETCH(QString, orders);
    QFETCH(Answer, answer);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, afterSil);
    QFETCH(QStringList, afterIptal);
    Items c(orders);
    admin::TFrm_Gelir_Gider w(c.dm());
    QVERIFY(showAndActivate(&w));
    widgets::DataGrid* grid = gridOf(&w);
    if (!orders.isEmpty()) {
        setCell(&w, 0, u"ACIKLAMA"_s, u"Değişti"_s);
        // Leaving the row posts it; the last row is the one to delete.
        grid->setCurrentIndex(grid->model()->index(2, columnOf(&w, u"ACIKLAMA"_s)));
        QCOMPARE(c.pending().first(), u"Değişti"_s);
        // An edit in progress on the deleted row is dropped with it.
        setCell(&w, 2, u"ACIKLAMA"_s, u"Silinecek"_s);
    }

    kit::dialogs::ScriptedAnswers answers({answer});
    button(&w, "btnSil")->click();
    QCOMPARE(texts(answers.shown()), messages);
    if (!answers.shown().empty()) {
        const Icon icon = orders.isEmpty() ? Icon::Information : Icon::Warning;
        QCOMPARE(answers.shown().front().icon, icon);
    }
    QCOMPARE(c.committed(), afterSil);

    button(&w, "btnIptal")->click();
    QCOMPARE(c.committed(), afterIptal);
}

void TestItems::refusedRights_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("missing");
    QTest::newRow("Kayıt Ekle") << "btnKayitEkle"
                                << "EKLE";
    QTest::newRow("Tür Ekle") << "btnTurEkle"
                              << "EKLE";
    QTest::newRow("Banka Ekle") << "btnBankaEkle"
                                << "EKLE";
    QTest::newRow("Sil") << "btnSil"
                         << "SIL";
}

// A refused command shows "Yetkiniz Yok !" and changes nothing (no list opens).
void TestItems::refusedRights() {
    QFETCH(QString, command);
    QFETCH(QString, missing);
    Items c(u"10,20"_s);
    grant(allRightsBut(missing));
    admin::TFrm_Gelir_Gider w(c.dm());
    QVERIFY(showAndActivate(&w));
    // Should a list open anyway, it is closed so the test ends and fails.
    bool listOpened = false;
    whenModalShows<admin::LookupListWindow>(
        &w, [](admin::LookupListWindow* l) { l->reject(); }, &listOpened);
    kit::dialogs::ScriptedAnswers answers;
    button(&w, command.toLatin1())->click();
    QCOMPARE(texts(answers.shown()), QStringList{u"Uyarı: Yetkiniz Yok !"_s});
    QCOMPARE(answers.shown().front().icon, Icon::Warning);
    QCOMPARE(c.pending(), (QStringList{u"Kalem 1"_s, u"Kalem 2"_s}));
    QCOMPARE(c.dm().Tbl_Gelir_Gider.recordCount(), 2);
    QTest::qWait(50);
    QVERIFY(!listOpened);
}

// Without the add right the items can still be moved, changed and saved.
void TestItems::withoutEkleStillMovesAndSaves() {
    Items c(u"10,20"_s);
    grant(allRightsBut(u"EKLE"_s));
    admin::TFrm_Gelir_Gider w(c.dm());
    QVERIFY(showAndActivate(&w));
    setCell(&w, 0, u"ACIKLAMA"_s, u"Nakit"_s);
    button(&w, "btnSatirAsagi")->click();  // posts the edit first
    button(&w, "btnKaydet")->click();
    QCOMPARE(c.committed(), (QStringList{u"Nakit"_s, u"Kalem 2"_s}));
    QCOMPARE(c.committed(u"SIRA"_s), (QStringList{u"20"_s, u"10"_s}));
}

void TestItems::listOpenedFromTheWindow_data() {
    QTest::addColumn<bool>("bank");  // "Banka Ekle", else "Tür Ekle"
    QTest::addColumn<QString>("closeWith");
    QTest::newRow("bank, Kaydet") << true << "btnKaydet";
    QTest::newRow("bank, İptal") << true << "btnIptal";
    QTest::newRow("type, Kaydet") << false << "btnKaydet";
}

// The list works on the window's own dataset and transaction: a name added there shows at once
// in the drop-down, and the list's "Kaydet" (or "İptal") commits (or rolls back) the item
// edits posted before as well.
void TestItems::listOpenedFromTheWindow() {
    QFETCH(bool, bank);
    QFETCH(QString, closeWith);
    const bool saved = closeWith == u"btnKaydet";
    Items c(u"10,20"_s);
    admin::TFrm_Gelir_Gider w(c.dm());
    QVERIFY(showAndActivate(&w));
    widgets::DataGrid* grid = gridOf(&w);
    const QString field = bank ? u"BANKA_ID"_s : u"TURU_ID"_s;
    const QString table = bank ? u"TBL_BANKA_TANIM"_s : u"TBL_TUR_TANIM"_s;
    const QString nameField = bank ? u"BANKA"_s : u"TUR"_s;
    db::Dataset& lookup = bank ? c.dm().Tbl_Banka_Tanim : c.dm().Tbl_Tur_Tanim;

    setCell(&w, 0, u"ACIKLAMA"_s, u"Nakit"_s);
    grid->setCurrentIndex(grid->model()->index(1, columnOf(&w, field)));  // posts row 0
    QCOMPARE(c.pending().first(), u"Nakit"_s);

    bool seen = false;
    whenModalShows<admin::LookupListWindow>(
        &w,
        [&](admin::LookupListWindow* list) {
            // Whatever fails here, the list closes so the test goes on.
            auto closeList = qScopeGuard([list] {
                if (list->isVisible()) list->reject();
            });
            list->activateWindow();
            QTRY_COMPARE(QApplication::activeWindow(), list);
            QCOMPARE(list->objectName(), bank ? u"Frm_Banka_Tanim"_s : u"Frm_Tur_Tanim"_s);
            QCOMPARE(&list->dataset(), &lookup);
            button(list, "btnKayitEkle")->click();
            auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            QVERIFY(editor);
            typeText(editor, u"Yeni Ad"_s);
            button(list, closeWith.toLatin1())->click();
        },
        &seen);
    button(&w, bank ? "btnBankaEkle" : "btnTurEkle")->click();
    QVERIFY(seen);
    QVERIFY(w.isVisible());
    QVERIFY(lookup.isOpen());  // the list leaves it open for the drop-down

    const QStringList names = saved ? QStringList{bank ? u"Garanti"_s : u"Satış"_s, u"Yeni Ad"_s}
                                    : QStringList{bank ? u"Garanti"_s : u"Satış"_s};
    test::TestDb other(c.file());
    QStringList committedNames;
    for (const auto& row : other.rows(u"SELECT %1 FROM %2 ORDER BY ID"_s.arg(nameField, table)))
        committedNames << row.first().toText();
    other.close();
    QCOMPARE(committedNames, names);
    QCOMPARE(c.committed(), (saved ? QStringList{u"Nakit"_s, u"Kalem 2"_s}
                                   : QStringList{u"Kalem 1"_s, u"Kalem 2"_s}));

    // The drop-down of the current cell lists the names as they now stand.
    w.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &w);
    focusCell(&w, grid->currentSourceRow(), field);
    auto* combo = qobject_cast<widgets::LookupCombo*>(QApplication::focusWidget());
    QVERIFY(combo);
    QStringList listed;
    for (int i = 0; i < combo->count(); ++i) listed << combo->itemText(i);
    QCOMPARE(listed, names);
    if (bank) QCOMPARE(combo->maxVisibleItems(), 20);
}

void TestItems::lockConflictFailsAtOnce_data() {
    QTest::addColumn<QString>("window");  // the items, or the item types opened from them
    QTest::addColumn<QString>("held");    // the other workstation's change, not committed
    QTest::addColumn<QString>("field");   // typed into the first row first, unless empty
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("command");  // the button that writes the held row
    QTest::addColumn<QString>("closeWith");
    QTest::addColumn<QString>("check");  // read back once the window has closed
    QTest::addColumn<QStringList>("after");
    QTest::newRow("items: moving onto the neighbour, then İptal")
        << "items"
        << "UPDATE TBL_GELIR_GIDER SET ACIKLAMA = 'Öteki' WHERE ID = 2"
        << ""
        << ""
        << "btnSatirAsagi"
        << "btnIptal"
        << "SELECT SIRA FROM TBL_GELIR_GIDER ORDER BY ID" << QStringList{u"10"_s, u"20"_s};
    QTest::newRow("item types: saving the row, then Kaydet")
        << "tur"
        << "UPDATE TBL_TUR_TANIM SET TUR = 'Öteki' WHERE ID = 1"
        << "TUR"
        << "Bu"
        << "btnKaydet"
        << "btnKaydet"
        << "SELECT TUR FROM TBL_TUR_TANIM ORDER BY ID" << QStringList{u"Bu"_s};
}

// Another workstation holds the row a command writes: clicked, the command fails at once with the
// server's error in the error box, and the handler itself raises it as a lock conflict; the
// window stays open with what was typed. Once the other side lets go, the window closes as
// usual and the books hold what it left.
void TestItems::lockConflictFailsAtOnce() {
    QFETCH(QString, window);
    QFETCH(QString, held);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, command);
    QFETCH(QString, closeWith);
    QFETCH(QString, check);
    QFETCH(QStringList, after);
    Items c(u"10,20"_s);
    test::TestDb other(c.file());
    QCOMPARE(other.exec(held), 1);
    std::unique_ptr<QDialog> w;
    if (window == u"items")
        w = std::make_unique<admin::TFrm_Gelir_Gider>(c.dm());
    else
        w = std::make_unique<admin::TFrm_Tur_Tanim>(c.dm());
    QVERIFY(showAndActivate(w.get()));
    if (!field.isEmpty()) setCell(w.get(), 0, field, typed);

    kit::dialogs::ScriptedAnswers answers;
    QTest::mouseClick(button(w.get(), command.toLatin1()), Qt::LeftButton);
    QCOMPARE(answers.shown().size(), size_t(1));
    QCOMPARE(answers.shown().front().icon, Icon::Error);
    QCOMPARE(answers.shown().front().title, QString::fromUtf8(kit::kAppTitle));
    try {
        if (auto* items = qobject_cast<admin::TFrm_Gelir_Gider*>(w.get()))
            items->btnSatirAsagiClick();
        else
            qobject_cast<admin::LookupListWindow*>(w.get())->btnKaydetClick();
        QFAIL("writing a locked row succeeded");
    } catch (const db::DbError& e) {
        QVERIFY2(e.isLockConflict(), qPrintable(e.message()));
    }
    QVERIFY(w->isVisible());
    if (!field.isEmpty())
        QCOMPARE(gridOf(w.get())->model()->index(0, columnOf(w.get(), field)).data().toString(),
                 typed);

    other.rollback();
    button(w.get(), closeWith.toLatin1())->click();
    QVERIFY(!w->isVisible());
    QStringList stored;
    for (const auto& row : other.rows(check)) stored << row.first().toText();
    QCOMPARE(stored, after);
}

int main(int argc, char** argv) {
    kit::LumoraApplication application(argc, argv);
    TestItems test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_items.moc"
