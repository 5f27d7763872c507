// The lookup lists of banks, item types and cash registers, driven as the operator does on a
// real company file: the in-use guard, delete with save or cancel, the keys, new rows, names
// stored as typed, and database errors that leave the window usable (a row another workstation
// holds: with the item window's, in tst_items.cpp).

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <memory>

#include "admin/lookuplist.h"
#include "data/datamodules.h"
#include "db/error.h"
#include "kit/application.h"
#include "kit/dialogs.h"
#include "kit/session.h"
#include "support/company.h"
#include "support/windowclose.h"
#include "widgets/datagrid.h"
#include "widgets/textlimit.h"

using namespace lumora;
using namespace Qt::StringLiterals;
using db::Value;
using kit::dialogs::Answer;
using kit::dialogs::Buttons;
using kit::dialogs::Icon;

Q_DECLARE_METATYPE(Qt::Key)
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)
Q_DECLARE_METATYPE(lumora::kit::dialogs::Answer)

namespace {

const QString kInUse = u"Hareket gören kayıt silinemez !\r\nÖncelikle hareketleri siliniz."_s;
const QString kQuestion = u"Seçili kaydı silmek istiyor musunuz?"_s;

QStringList allRightsBut(const QString& flag) {
    QStringList flags = data::rightFlagColumns();
    flags.removeAll(flag);
    return flags;
}

QString nameColumnOf(const QString& member) {
    if (member == u"banka") return u"BANKA"_s;
    if (member == u"tur") return u"TUR"_s;
    return u"KASA"_s;
}

QString tableOf(const QString& member) {
    if (member == u"banka") return u"TBL_BANKA_TANIM"_s;
    if (member == u"tur") return u"TBL_TUR_TANIM"_s;
    return u"TBL_KASA"_s;
}

void grant(const QStringList& flags) {
    kit::session().user.flags.clear();
    for (const QString& f : data::rightFlagColumns())
        kit::session().user.flags.insert(f, flags.contains(f) ? u"True"_s : u"False"_s);
}

// The shared company fixture with the given rows; new rows take keys above those the tests
// write themselves.
struct Lists : test::Company {
    explicit Lists(const QStringList& seed = {}) {
        for (const char* g : {"GEN_TBL_KASA_ID", "GEN_TBL_TUR_TANIM_ID", "GEN_TBL_BANKA_TANIM_ID",
                              "GEN_TBL_GELIR_GIDER_ID"})
            exec(u"SET GENERATOR %1 TO 100"_s.arg(QLatin1String(g)));
        exec(seed);
    }

    // Names as another workstation sees them (committed rows only), in key order.
    QStringList committed(const QString& table, const QString& column) {
        QStringList names;
        other().commit();
        for (const auto& row : other().rows(u"SELECT %1 FROM %2 ORDER BY ID"_s.arg(column, table)))
            names << (row.first().isNull() ? u"<NULL>"_s : row.first().toText());
        return names;
    }

    // Names as the company module's second transaction sees them (its own pending rows
    // included).
    QStringList pending(const QString& table, const QString& column) {
        db::Dataset d(dm().Transaction2, u"pending"_s);
        d.setSelectSql(u"SELECT %1 FROM %2 ORDER BY ID"_s.arg(column, table));
        d.open();
        QStringList names;
        for (d.first(); !d.eof(); d.next())
            names << (d.field(0).isNull() ? u"<NULL>"_s : d.field(0).toText());
        return names;
    }
};

std::unique_ptr<admin::LookupListWindow> makeWindow(const QString& member,
                                                    data::TFrm_DataModule& dm) {
    if (member == u"banka") return std::make_unique<admin::TFrm_Banka_Tanim>(dm);
    if (member == u"tur") return std::make_unique<admin::TFrm_Tur_Tanim>(dm);
    return std::make_unique<admin::TFrm_Kasa_Kart>(dm);
}

// A list holding one row, "Garanti", and its window.
struct GarantiList {
    const QString table, column;
    Lists c;
    std::unique_ptr<admin::LookupListWindow> window;
    explicit GarantiList(const QString& member)
        : table(tableOf(member)),
          column(nameColumnOf(member)),
          c({u"INSERT INTO %1 VALUES (1, 'Garanti')"_s.arg(table)}),
          window(makeWindow(member, c.dm())) {}
    QStringList pending() { return c.pending(table, column); }
    QStringList committed() { return c.committed(table, column); }
};

QAbstractItemView* gridOf(QWidget* w) {
    return w->findChild<QAbstractItemView*>(u"cxGrid1DBTableView1"_s);
}

QPushButton* button(QWidget* w, const char* name) {
    return w->findChild<QPushButton*>(QString::fromLatin1(name));
}

// The names the grid shows, top to bottom.
QStringList gridNames(QWidget* w, int column = 1) {
    QAbstractItemModel* m = gridOf(w)->model();
    QStringList names;
    for (int r = 0; r < m->rowCount(); ++r) names << m->index(r, column).data().toString();
    return names;
}

// The row count the footer shows under the name column.
QString footerText(QWidget* w) {
    return w->findChild<widgets::DataGrid*>(u"cxGrid1DBTableView1"_s)->footerText(1).trimmed();
}

// The colour a cell is painted with, away from its text.
QColor cellBackground(QAbstractItemView* grid, int row, int column) {
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    const QImage image = grid->viewport()->grab().toImage();
    return image.pixelColor(cell.right() - 3, cell.center().y());
}

// The cell editor that has the focus (a line editor in the name cell).
QLineEdit* cellEditor() {
    return qobject_cast<QLineEdit*>(QApplication::focusWidget());
}

// Types text as key presses carrying the characters, so letters beyond Latin-1 arrive too.
void typeText(QWidget* target, const QString& text) {
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    }
}

bool showAndActivate(QWidget* w) {
    w->show();
    return QTest::qWaitForWindowActive(w);
}

QStringList texts(const std::vector<kit::dialogs::Message>& shown) {
    QStringList out;
    for (const auto& m : shown) out << m.title + u": "_s + m.text;
    return out;
}

}  // namespace

class TestLookupLists : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void members_data();
    void members();
    void inUseGuard_data();
    void inUseGuard();
    void deleteThenSaveOrCancel_data();
    void deleteThenSaveOrCancel();
    void emptyListDelete();
    void keys_data();
    void keys();
    void enterAndTabMoveDown_data();
    void enterAndTabMoveDown();
    void addThenSaveOrCancel_data();
    void addThenSaveOrCancel();
    void rowsInOrderTheyWereAdded();
    void namesStoredAsTyped_data();
    void namesStoredAsTyped();
    void escapeAndOutsideCloseKeepWork_data();
    void escapeAndOutsideCloseKeepWork();
    void typingAtOpenAddsToName_data() { escapeAndOutsideCloseKeepWork_data(); }
    void typingAtOpenAddsToName();
    void tooLongNameIsCutAtTheColumn();
};

void TestLookupLists::init() {
    grant(data::rightFlagColumns());
}

void TestLookupLists::cleanup() {
    kit::dialogs::clearAnswerer();
}

void TestLookupLists::members_data() {
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("nameCaption");
    QTest::addColumn<bool>("infoColour");
    QTest::addColumn<bool>("leftOpen");
    QTest::newRow("banks") << "banka"
                           << "Frm_Banka_Tanim"
                           << "Banka Tanımları"
                           << "TBL_BANKA_TANIM (ID, BANKA)"
                           << "Banka Adı" << true << true;
    QTest::newRow("item types") << "tur"
                                << "Frm_Tur_Tanim"
                                << "Tür Tanımları"
                                << "TBL_TUR_TANIM (ID, TUR)"
                                << "Türü" << true << true;
    QTest::newRow("cash registers") << "kasa"
                                    << "Frm_Kasa_Kart"
                                    << "Kasa Tanımları"
                                    << "TBL_KASA (ID, KASA)"
                                    << "Kasa Adı" << false << false;
}

// What differs between the three lists: caption, column, even-row colour, dataset at close.
void TestLookupLists::members() {
    QFETCH(QString, member);
    QFETCH(QString, objectName);
    QFETCH(QString, caption);
    QFETCH(QString, table);
    QFETCH(QString, nameCaption);
    QFETCH(bool, infoColour);
    QFETCH(bool, leftOpen);

    Lists c({u"INSERT INTO %1 VALUES (1, 'Bir')"_s.arg(table),
             u"INSERT INTO %1 VALUES (2, 'İki')"_s.arg(table),
             u"INSERT INTO %1 VALUES (3, 'Üç')"_s.arg(table)});
    auto w = makeWindow(member, c.dm());
    QCOMPARE(w->objectName(), objectName);
    QCOMPARE(w->windowTitle(), caption);
    QVERIFY(!w->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    db::Dataset& ds = w->dataset();
    QVERIFY(ds.isOpen());  // opened when the window is made

    QVERIFY(showAndActivate(w.get()));
    QAbstractItemView* grid = gridOf(w.get());
    QAbstractItemModel* m = grid->model();
    // Ready for typing: the first row's name has the focus in its editor.
    QVERIFY(cellEditor());
    QCOMPARE(cellEditor()->text(), u"Bir"_s);
    QCOMPARE(m->headerData(1, Qt::Horizontal).toString(), nameCaption);
    QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), u"Kodu"_s);
    QVERIFY(static_cast<QTableView*>(grid)->isColumnHidden(0));
    QCOMPARE(gridNames(w.get()), (QStringList{u"Bir"_s, u"İki"_s, u"Üç"_s}));
    QCOMPARE(footerText(w.get()), u"3"_s);

    // Row 0 has the open editor; rows 1 (odd) and 2 (even) are painted by the grid.
    const QColor base = grid->palette().color(QPalette::Base);
    const QColor info = w->palette().color(QPalette::ToolTipBase);
    QVERIFY(base != info);
    QCOMPARE(cellBackground(grid, 1, 1), base);
    QCOMPARE(cellBackground(grid, 2, 1), infoColour ? info : base);

    button(w.get(), "btnKaydet")->click();
    QVERIFY(!w->isVisible());
    QCOMPARE(ds.isOpen(), leftOpen);
}

void TestLookupLists::inUseGuard_data() {
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("referrer");      // a row naming row 1 of the list, or none
    QTest::addColumn<bool>("referrerPending");  // posted in the second transaction, uncommitted
    QTest::addColumn<bool>("inUse");

    const QString item =
        u"INSERT INTO TBL_GELIR_GIDER (ID, ACIKLAMA, AKTIF, BANKA_ID, TURU_ID) "
        "VALUES (1, 'Kalem', %1, %2, %3)"_s;
    QTest::newRow("bank, active item")
        << "banka" << item.arg(1).arg(1).arg(u"NULL"_s) << false << true;
    QTest::newRow("bank, passive item")
        << "banka" << item.arg(2).arg(1).arg(u"NULL"_s) << false << true;
    QTest::newRow("bank, item without flag")
        << "banka" << item.arg(u"NULL"_s).arg(1).arg(1) << false << true;
    QTest::newRow("bank, named by none") << "banka" << item.arg(1).arg(2).arg(1) << false << false;
    QTest::newRow("bank, uncommitted item")
        << "banka" << item.arg(1).arg(1).arg(u"NULL"_s) << true << false;
    QTest::newRow("type, active item")
        << "tur" << item.arg(1).arg(u"NULL"_s).arg(1) << false << true;
    QTest::newRow("type, passive item")
        << "tur" << item.arg(2).arg(u"NULL"_s).arg(1) << false << true;
    QTest::newRow("type, named by none") << "tur" << item.arg(1).arg(1).arg(2) << false << false;
    QTest::newRow("cash register, record")
        << "kasa" << u"INSERT INTO TBL_GUNSONU (ID, TARIH, KASA_ID) VALUES (1, '2024-03-05', 1)"_s
        << false << true;
    QTest::newRow("cash register, named by none")
        << "kasa" << u"INSERT INTO TBL_GUNSONU (ID, TARIH, KASA_ID) VALUES (1, '2024-03-05', 2)"_s
        << false << false;
}

// A row still named elsewhere is refused with the two-line message; otherwise the question
// comes and Yes deletes it, pending in the second transaction. The check runs in the first
// transaction, so a reference not yet committed in the second does not count.
void TestLookupLists::inUseGuard() {
    QFETCH(QString, member);
    QFETCH(QString, referrer);
    QFETCH(bool, referrerPending);
    QFETCH(bool, inUse);

    QStringList seed = {u"INSERT INTO TBL_BANKA_TANIM (ID, BANKA) VALUES (1, 'Banka')"_s,
                        u"INSERT INTO TBL_TUR_TANIM (ID, TUR) VALUES (1, 'Tür')"_s,
                        u"INSERT INTO TBL_KASA (ID, KASA) VALUES (1, 'Kasa')"_s};
    if (!referrerPending) seed << referrer;
    Lists c(seed);
    if (referrerPending) {
        db::Query q(c.dm().Transaction2);
        q.setSql(referrer);
        q.execQuery();
    }

    auto w = makeWindow(member, c.dm());
    const QString table = tableOf(member);
    const QString column = w->member().nameField;
    QVERIFY(showAndActivate(w.get()));
    kit::dialogs::ScriptedAnswers answers({Answer::Yes});
    button(w.get(), "btnKayitSil")->click();

    QCOMPARE(answers.shown().size(), size_t(1));
    const kit::dialogs::Message& m = answers.shown().front();
    if (inUse) {
        QCOMPARE(m.title, u"Bilgi"_s);
        QCOMPARE(m.text, kInUse);
        QCOMPARE(m.icon, Icon::Information);
        QCOMPARE(m.buttons, Buttons::Ok);
        QCOMPARE(w->dataset().recordCount(), 1);
        QCOMPARE(c.pending(table, column).size(), 1);
    } else {
        QCOMPARE(m.title, u"Dikkat"_s);
        QCOMPARE(m.text, kQuestion);
        QCOMPARE(m.icon, Icon::Warning);
        QCOMPARE(m.buttons, Buttons::YesNo);
        QCOMPARE(w->dataset().recordCount(), 0);
        QCOMPARE(c.pending(table, column), QStringList());
    }
    QCOMPARE(c.committed(table, column).size(), 1);  // nothing committed either way
    QVERIFY(w->isVisible());
}

void TestLookupLists::deleteThenSaveOrCancel_data() {
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("closeWith");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("yes, Kaydet") << Answer::Yes << "btnKaydet" << QStringList{u"Garanti"_s};
    QTest::newRow("yes, İptal") << Answer::Yes << "btnIptal"
                                << QStringList{u"Garanti"_s, u"Ziraat"_s};
    QTest::newRow("no, Kaydet") << Answer::No << "btnKaydet"
                                << QStringList{u"Garanti"_s, u"Ziraat"_s};
}

// A deleted row is back in the database after "İptal" and gone for good after "Kaydet".
void TestLookupLists::deleteThenSaveOrCancel() {
    QFETCH(Answer, answer);
    QFETCH(QString, closeWith);
    QFETCH(QStringList, after);

    Lists c({u"INSERT INTO TBL_BANKA_TANIM (ID, BANKA) VALUES (1, 'Garanti')"_s,
             u"INSERT INTO TBL_BANKA_TANIM (ID, BANKA) VALUES (2, 'Ziraat')"_s});
    admin::TFrm_Banka_Tanim w(c.dm());
    QVERIFY(showAndActivate(&w));
    QVERIFY(w.dataset().locate(u"ID"_s, Value(2)));
    kit::dialogs::ScriptedAnswers answers({answer});
    button(&w, "btnKayitSil")->click();
    QCOMPARE(texts(answers.shown()), QStringList{u"Dikkat: "_s + kQuestion});
    QCOMPARE(c.committed(u"TBL_BANKA_TANIM"_s, u"BANKA"_s),
             (QStringList{u"Garanti"_s, u"Ziraat"_s}));

    button(&w, closeWith.toLatin1())->click();
    QVERIFY(!w.isVisible());
    QCOMPARE(c.committed(u"TBL_BANKA_TANIM"_s, u"BANKA"_s), after);
    // The bank list leaves its dataset open, showing the rows as they now stand.
    QCOMPARE(gridNames(&w), after);
    QCOMPARE(footerText(&w), QString::number(after.size()));
}

void TestLookupLists::emptyListDelete() {
    Lists c;
    admin::TFrm_Kasa_Kart w(c.dm());
    QVERIFY(showAndActivate(&w));
    kit::dialogs::ScriptedAnswers answers;
    button(&w, "btnKayitSil")->click();
    QCOMPARE(answers.shown().size(), size_t(1));
    QCOMPARE(answers.shown().front().title, u"Uyarı"_s);
    QCOMPARE(answers.shown().front().text, u"Silinecek kayıt bulunamadı !"_s);
    QCOMPARE(answers.shown().front().icon, Icon::Warning);
    QCOMPARE(w.dataset().recordCount(), 0);
}

void TestLookupLists::keys_data() {
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("focus");       // "editor": the name cell's editor; else a button
    QTest::addColumn<QStringList>("rights");  // granted flags
    QTest::addColumn<bool>("buttonsOff");     // the buttons disabled
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("rows");        // rows of the list afterwards
    QTest::addColumn<QString>("editor");  // the editor's text afterwards ("-": not checked)
    QTest::addColumn<int>("result");      // -1 still open, else the dialog's result

    const QStringList all = data::rightFlagColumns();
    const QStringList noSil = allRightsBut(u"SIL"_s);
    const QStringList noEkle = allRightsBut(u"EKLE"_s);
    const QString question = u"Dikkat: "_s + kQuestion;
    const QString refused = u"Uyarı: Yetkiniz Yok !"_s;
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;

    QTest::newRow("Shift+Delete deletes") << Qt::Key_Delete << shift << "editor" << all << false
                                          << Answer::Yes << QStringList{question} << 1 << "-" << -1;
    QTest::newRow("Shift+Ctrl+Delete deletes")
        << Qt::Key_Delete << (shift | Qt::ControlModifier) << "editor" << all << false
        << Answer::Yes << QStringList{question} << 1 << "-" << -1;
    QTest::newRow("Shift+Delete on a button")
        << Qt::Key_Delete << shift << "btnKayitEkle" << all << false << Answer::Yes
        << QStringList{question} << 1 << "-" << -1;
    // Consumed: the editor never sees it (it would cut the selected text).
    QTest::newRow("Shift+Delete answered No")
        << Qt::Key_Delete << shift << "editor" << all << false << Answer::No
        << QStringList{question} << 2 << "Merkez" << -1;
    QTest::newRow("Shift+Delete without Sil")
        << Qt::Key_Delete << shift << "editor" << noSil << false << Answer::Yes
        << QStringList{refused} << 2 << "Merkez" << -1;
    QTest::newRow("Delete edits the text only")
        << Qt::Key_Delete << none << "editor" << all << false << Answer::Yes << QStringList() << 2
        << "" << -1;
    QTest::newRow("Insert adds") << Qt::Key_Insert << none << "editor" << all << false
                                 << Answer::Yes << QStringList() << 3 << "-" << -1;
    QTest::newRow("Insert on a button") << Qt::Key_Insert << none << "btnIptal" << all << false
                                        << Answer::Yes << QStringList() << 3 << "-" << -1;
    QTest::newRow("Insert without Ekle") << Qt::Key_Insert << none << "editor" << noEkle << false
                                         << Answer::Yes << QStringList{refused} << 2 << "-" << -1;
    QTest::newRow("Insert, button disabled") << Qt::Key_Insert << none << "editor" << all << true
                                             << Answer::Yes << QStringList() << 2 << "-" << -1;
    QTest::newRow("F2 saves") << Qt::Key_F2 << none << "editor" << all << false << Answer::Yes
                              << QStringList() << 2 << "-" << int(QDialog::Accepted);
    QTest::newRow("F3 cancels") << Qt::Key_F3 << none << "editor" << all << false << Answer::Yes
                                << QStringList() << 2 << "-" << int(QDialog::Rejected);
    QTest::newRow("F2, button disabled") << Qt::Key_F2 << none << "editor" << all << true
                                         << Answer::Yes << QStringList() << 2 << "-" << -1;
    // Shift+Delete is tested whatever the buttons' state.
    QTest::newRow("Shift+Delete, button disabled")
        << Qt::Key_Delete << shift << "editor" << all << true << Answer::Yes
        << QStringList{question} << 1 << "-" << -1;
}

// The keys reach the window's commands whatever control has the focus; only Shift+Delete is
// kept from the focused control.
void TestLookupLists::keys() {
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, focus);
    QFETCH(QStringList, rights);
    QFETCH(bool, buttonsOff);
    QFETCH(Answer, answer);
    QFETCH(QStringList, messages);
    QFETCH(int, rows);
    QFETCH(QString, editor);
    QFETCH(int, result);

    Lists c({u"INSERT INTO TBL_KASA (ID, KASA) VALUES (1, 'Merkez')"_s,
             u"INSERT INTO TBL_KASA (ID, KASA) VALUES (2, 'Şube')"_s});
    grant(rights);
    admin::TFrm_Kasa_Kart w(c.dm());
    w.setResult(-1);
    QVERIFY(showAndActivate(&w));
    if (buttonsOff)
        for (QPushButton* b : w.findChildren<QPushButton*>()) b->setEnabled(false);

    auto* grid = static_cast<widgets::DataGrid*>(gridOf(&w));
    grid->focusCell(grid->sourceRow(grid->model()->index(0, 1)), 1);
    QLineEdit* lineEdit = cellEditor();
    QVERIFY(lineEdit);
    QCOMPARE(lineEdit->text(), u"Merkez"_s);
    lineEdit->selectAll();
    QPointer<QLineEdit> guard = lineEdit;
    if (focus != u"editor") button(&w, focus.toLatin1())->setFocus();

    kit::dialogs::ScriptedAnswers answers({answer});
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);

    QCOMPARE(texts(answers.shown()), messages);

    QCOMPARE(c.pending(u"TBL_KASA"_s, u"KASA"_s).size(), rows);
    if (editor != u"-") {
        QVERIFY(guard);
        QCOMPARE(guard->text(), editor);
    }
    QCOMPARE(w.isVisible(), result == -1);
    QCOMPARE(w.result(), result);
}

void TestLookupLists::enterAndTabMoveDown_data() {
    QTest::addColumn<Qt::Key>("key");
    QTest::newRow("Enter") << Qt::Key_Return;
    QTest::newRow("Tab") << Qt::Key_Tab;
}

// With one column, Enter and Tab go to the next row's name with its editor open; the row left
// is posted.
void TestLookupLists::enterAndTabMoveDown() {
    QFETCH(Qt::Key, key);
    Lists c({u"INSERT INTO TBL_KASA (ID, KASA) VALUES (1, 'Merkez')"_s,
             u"INSERT INTO TBL_KASA (ID, KASA) VALUES (2, 'Şube')"_s});
    admin::TFrm_Kasa_Kart w(c.dm());
    QVERIFY(showAndActivate(&w));
    auto* grid = static_cast<widgets::DataGrid*>(gridOf(&w));
    grid->focusCell(0, 1);
    QVERIFY(cellEditor());
    cellEditor()->selectAll();
    typeText(cellEditor(), u"Ana"_s);
    QTest::keyClick(cellEditor(), key);
    // An editor closes on Enter after the event (Qt queues it).
    QTRY_COMPARE(grid->currentIndex().row(), 1);
    QCOMPARE(grid->currentIndex().column(), 1);
    QVERIFY(cellEditor());
    QCOMPARE(cellEditor()->text(), u"Şube"_s);
    QCOMPARE(c.pending(u"TBL_KASA"_s, u"KASA"_s), (QStringList{u"Ana"_s, u"Şube"_s}));
}

void TestLookupLists::addThenSaveOrCancel_data() {
    QTest::addColumn<QString>("closeWith");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("Kaydet") << "btnKaydet" << QStringList{u"Merkez"_s, u"<NULL>"_s};
    QTest::newRow("İptal") << "btnIptal" << QStringList{u"Merkez"_s};
}

// "Kayıt Ekle" posts a row with only its key at once, at the bottom, with the name cell
// focused; "Kaydet" keeps it with its name empty, "İptal" leaves nothing behind.
void TestLookupLists::addThenSaveOrCancel() {
    QFETCH(QString, closeWith);
    QFETCH(QStringList, after);

    Lists c({u"INSERT INTO TBL_KASA (ID, KASA) VALUES (1, 'Merkez')"_s});
    admin::TFrm_Kasa_Kart w(c.dm());
    QVERIFY(showAndActivate(&w));
    QCOMPARE(footerText(&w), u"1"_s);
    button(&w, "btnKayitEkle")->click();

    QCOMPARE(gridNames(&w), (QStringList{u"Merkez"_s, QString()}));
    QCOMPARE(footerText(&w), u"2"_s);
    QCOMPARE(c.pending(u"TBL_KASA"_s, u"KASA"_s), (QStringList{u"Merkez"_s, u"<NULL>"_s}));
    QCOMPARE(c.committed(u"TBL_KASA"_s, u"KASA"_s), QStringList{u"Merkez"_s});
    QAbstractItemView* grid = gridOf(&w);
    QCOMPARE(grid->currentIndex().row(), 1);
    QCOMPARE(grid->currentIndex().column(), 1);
    QVERIFY(cellEditor());
    QCOMPARE(cellEditor()->parentWidget(), grid->viewport());

    button(&w, closeWith.toLatin1())->click();
    QVERIFY(!w.isVisible());
    QCOMPARE(c.committed(u"TBL_KASA"_s, u"KASA"_s), after);
    QVERIFY(!w.dataset().isOpen());  // the cash register list closes its dataset
}

// The hidden key column orders the rows by key, whatever order the database returns them in.
void TestLookupLists::rowsInOrderTheyWereAdded() {
    Lists c({u"INSERT INTO TBL_TUR_TANIM (ID, TUR) VALUES (50, 'Elli')"_s,
             u"INSERT INTO TBL_TUR_TANIM (ID, TUR) VALUES (7, 'Yedi')"_s,
             u"INSERT INTO TBL_TUR_TANIM (ID, TUR) VALUES (90, 'Doksan')"_s});
    admin::TFrm_Tur_Tanim w(c.dm());
    QVERIFY(showAndActivate(&w));
    QCOMPARE(gridNames(&w), (QStringList{u"Yedi"_s, u"Elli"_s, u"Doksan"_s}));
    w.dataset().first();  // the dataset's first row is not the grid's
    button(&w, "btnKayitEkle")->click();
    typeText(cellEditor(), u"Yeni"_s);
    button(&w, "btnKayitEkle")->click();
    QCOMPARE(gridNames(&w), (QStringList{u"Yedi"_s, u"Elli"_s, u"Doksan"_s, u"Yeni"_s, QString()}));
    QCOMPARE(gridNames(&w, 0).last(), u"102"_s);
}

void TestLookupLists::namesStoredAsTyped_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("quotes") << u"O'Neil \"Yatırım\" Bankası"_s;
    QTest::newRow("turkish letters") << u"İŞ ĞÜÇÖ ığüşöç Iı"_s;
    QTest::newRow("sql words") << u"'); DELETE FROM TBL_BANKA_TANIM; --"_s;
    QTest::newRow("blanks around") << u"  Vakıf  "_s;
    QTest::newRow("same as another") << u"Garanti"_s;
}

// Typed into the name cell and saved with F2, the name reaches the database exactly.
void TestLookupLists::namesStoredAsTyped() {
    QFETCH(QString, name);
    Lists c({u"INSERT INTO TBL_BANKA_TANIM (ID, BANKA) VALUES (1, 'Garanti')"_s});
    admin::TFrm_Banka_Tanim w(c.dm());
    QVERIFY(showAndActivate(&w));
    button(&w, "btnKayitEkle")->click();
    QLineEdit* editor = cellEditor();
    QVERIFY(editor);
    typeText(editor, name);
    QCOMPARE(editor->text(), name);
    QTest::keyClick(editor, Qt::Key_F2);
    QVERIFY(!w.isVisible());
    QCOMPARE(c.committed(u"TBL_BANKA_TANIM"_s, u"BANKA"_s), (QStringList{u"Garanti"_s, name}));
}

void TestLookupLists::escapeAndOutsideCloseKeepWork_data() {
    QTest::addColumn<QString>("member");
    QTest::newRow("banks") << "banka";
    QTest::newRow("item types") << "tur";
    QTest::newRow("cash registers") << "kasa";
}

// Esc reverts the name being typed and closes nothing, however often it is pressed; the window
// manager's close does nothing either. A row added before stays pending and "Kaydet" commits it.
void TestLookupLists::escapeAndOutsideCloseKeepWork() {
    QFETCH(QString, member);
    GarantiList l(member);
    auto& w = l.window;
    QVERIFY(showAndActivate(w.get()));
    button(w.get(), "btnKayitEkle")->click();
    typeText(cellEditor(), u"Yeni"_s);
    QAbstractItemView* grid = gridOf(w.get());
    grid->setCurrentIndex(grid->model()->index(0, 1));  // posts the new row
    QCOMPARE(l.pending(), (QStringList{u"Garanti"_s, u"Yeni"_s}));

    // Typing into the first row's name, then Esc three times.
    QVERIFY(cellEditor());
    typeText(cellEditor(), u" Bankası"_s);
    for (int i = 0; i < 3; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(w->isVisible());
    QCOMPARE(gridNames(w.get()), (QStringList{u"Garanti"_s, u"Yeni"_s}));

    QVERIFY(!test::closedByWindowManager(w.get()));
    QVERIFY(w->isVisible());
    QCOMPARE(l.pending(), (QStringList{u"Garanti"_s, u"Yeni"_s}));

    button(w.get(), "btnKaydet")->click();
    QVERIFY(!w->isVisible());
    QCOMPARE(l.committed(), (QStringList{u"Garanti"_s, u"Yeni"_s}));
}

// The name of the focused row, typed into at once after the window opens: the keys add to the
// name, nothing of it is replaced.
void TestLookupLists::typingAtOpenAddsToName() {
    QFETCH(QString, member);
    GarantiList l(member);
    auto& w = l.window;
    QVERIFY(showAndActivate(w.get()));
    QLineEdit* editor = cellEditor();
    QVERIFY(editor);
    QVERIFY(!editor->hasSelectedText());
    QCOMPARE(editor->cursorPosition(), editor->text().size());
    typeText(editor, u" Şube"_s);
    button(w.get(), "btnKaydet")->click();
    QCOMPARE(l.committed(), QStringList{u"Garanti Şube"_s});
}

// A name longer than the column: the editor takes the 100 characters KASA holds and says so
// once at the cell, the row posted before stays pending, and the name as the editor shows it
// saves with it. (Written past the editor, the database's refusal is the last guard: see
// tst_endofday_form and tst_errorbox.)
void TestLookupLists::tooLongNameIsCutAtTheColumn() {
    Lists c;
    admin::TFrm_Kasa_Kart w(c.dm());
    QVERIFY(showAndActivate(&w));
    button(&w, "btnKayitEkle")->click();
    typeText(cellEditor(), u"Merkez"_s);
    button(&w, "btnKayitEkle")->click();  // posts "Merkez"
    kit::dialogs::ScriptedAnswers answers;
    QLineEdit* editor = cellEditor();
    QVERIFY(editor);
    typeText(editor, QString(101, u'ş'));
    QCOMPARE(editor->text(), QString(100, u'ş'));
    auto* note = gridOf(&w)->findChild<QLabel*>(u"cellMessage"_s);
    QVERIFY(note && note->isVisible());
    QCOMPARE(note->text(), widgets::textLimitMessage(100));
    QCOMPARE(c.pending(u"TBL_KASA"_s, u"KASA"_s), (QStringList{u"Merkez"_s, u"<NULL>"_s}));
    QCOMPARE(c.committed(u"TBL_KASA"_s, u"KASA"_s), QStringList());

    QTest::mouseClick(button(&w, "btnKaydet"), Qt::LeftButton);
    QCOMPARE(answers.shown().size(), size_t(0));
    QVERIFY(!w.isVisible());
    QCOMPARE(c.committed(u"TBL_KASA"_s, u"KASA"_s), (QStringList{u"Merkez"_s, QString(100, u'ş')}));
}

int main(int argc, char** argv) {
    kit::LumoraApplication application(argc, argv);
    TestLookupLists test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lookuplists.moc"
