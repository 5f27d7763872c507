// Rows shared by two workstations on one server, each driving the program's own windows on its
// own attachments. When A has saved a change to a row that B's window read before, B's save of
// that row (another field or the same one) is refused with the Turkish message that someone else
// changed the record since it was opened; B's window keeps what B typed and A's values stay in
// the books. Closed and opened again, B's window saves B's change on top of A's. A deletion of a
// row changed or deleted meanwhile is refused the same way. A window's own earlier writes and
// the schema's triggers never count as someone else's change.
//
// The server comes from LUMORA_TEST_FB_HOST/PORT/PASSWORD/DIR (scripts/fbserver.sh env).
// Without them the test fails under CI and is skipped otherwise.

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "admin/companywindow.h"
#include "admin/gelirgider.h"
#include "admin/lookuplist.h"
#include "admin/userwindow.h"
#include "core/clock.h"
#include "core/formats.h"
#include "core/password.h"
#include "db/dataset.h"
#include "db/error.h"
#include "endofday/gunsonu.h"
#include "endofday/gunsonuliste.h"
#include "kit/application.h"
#include "kit/dialogs.h"
#include "support/dbfixture.h"
#include "support/stationwindows.h"
#include "support/workstation.h"
#include "widgets/datagrid.h"
#include "widgets/datasetmodel.h"
#include "widgets/recordgrid.h"

using namespace lumora;
using kit::dialogs::ScriptedAnswers;
using test::click;
using test::EntryForm;
using test::errorBoxes;
using test::gridOf;
using test::Workstation;
using widgets::RecordGridModel;

namespace {

QString refusal(db::RowConflict conflict, db::RowWrite write) {
    return db::rowConflictMessage(conflict, write);
}
const QString kChanged = refusal(db::RowConflict::Changed, db::RowWrite::Update);

// The saved record of the books (4 March, Nakit 100,00 and Masraf 20,00) and its Nakit line.
constexpr int64_t kRecord = 500;
constexpr int64_t kNakitLine = 600;
// The user and the company the registry windows change: neither is logged in.
constexpr int64_t kUser = 30;
constexpr int64_t kCompany = 31;

// The source row of the dataset row with the key; -1 when none has it.
int rowOf(const db::Dataset& ds, int64_t id) {
    const int key = ds.fieldIndex(QStringLiteral("ID"));
    for (int r = 0; key >= 0 && r < ds.rowCount(); ++r)
        if (ds.value(r, key).toInt() == id) return r;
    return -1;
}

// One window of one workstation on one row, as its operator changes and saves it.
class Window {
public:
    explicit Window(Workstation& ws) : ws_(ws) {}
    virtual ~Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The field takes the value as the operator gives it.
    virtual void set(const QString& field, const QString& value) = 0;
    // The window's save button.
    virtual void save() = 0;
    // The value the window shows for the field.
    virtual QString shown(const QString& field) const = 0;
    // Open with a change it has not saved.
    virtual bool unsaved() const = 0;
    // Closed without saving, as "İptal" closes it.
    virtual void leave() = 0;

protected:
    Workstation& ws_;
};

// A lookup list (cash registers, banks, item types) on its row with ID 1.
class LookupWindow : public Window {
public:
    LookupWindow(Workstation& ws, const QString& kind) : Window(ws) {
        if (kind == QLatin1String("kasa"))
            window_ = std::make_unique<admin::TFrm_Kasa_Kart>(ws.company());
        else if (kind == QLatin1String("banka"))
            window_ = std::make_unique<admin::TFrm_Banka_Tanim>(ws.company());
        else
            window_ = std::make_unique<admin::TFrm_Tur_Tanim>(ws.company());
        window_->show();
    }
    void set(const QString& field, const QString& value) override {
        QVERIFY(grid()->model()->setData(cell(field), value));
    }
    void save() override { QVERIFY(click(window_.get(), "btnKaydet")); }
    QString shown(const QString& field) const override { return cell(field).data().toString(); }
    bool unsaved() const override { return window_->isVisible(); }
    void leave() override { QVERIFY(click(window_.get(), "btnIptal")); }

private:
    widgets::DataGrid* grid() const { return gridOf(window_.get(), "cxGrid1DBTableView1"); }
    QModelIndex cell(const QString& field) const {
        return grid()->viewIndex(rowOf(window_->dataset(), 1),
                                 grid()->datasetModel()->columnOf(field));
    }
    std::unique_ptr<admin::LookupListWindow> window_;
};

// The items window on item 1 (Nakit). "SIRA" moves the item one row down; "AKTIF" is its box.
class ItemsWindow : public Window {
public:
    explicit ItemsWindow(Workstation& ws) : Window(ws) {
        window_ = std::make_unique<admin::TFrm_Gelir_Gider>(ws.company());
        window_->show();
    }
    void set(const QString& field, const QString& value) override {
        if (field == QLatin1String("SIRA")) {
            grid()->setCurrentIndex(cell(QStringLiteral("ACIKLAMA")));
            QVERIFY(click(window_.get(), "btnSatirAsagi"));
        } else if (field == QLatin1String("AKTIF")) {
            QVERIFY(grid()->model()->setData(
                cell(field), value == QLatin1String("1") ? Qt::Checked : Qt::Unchecked,
                Qt::CheckStateRole));
        } else {
            QVERIFY(grid()->model()->setData(cell(field), value));
        }
    }
    void save() override { press("btnKaydet"); }
    void press(const char* button) {
        // Adding checks the right of the workstation's user.
        ws_.activate();
        QVERIFY(click(window_.get(), button));
    }
    QString shown(const QString& field) const override {
        if (field == QLatin1String("AKTIF"))
            return cell(field).data(Qt::CheckStateRole).toInt() == Qt::Checked
                       ? QStringLiteral("1")
                       : QStringLiteral("2");
        return cell(field).data().toString();
    }
    bool unsaved() const override { return window_->isVisible(); }
    void leave() override { QVERIFY(click(window_.get(), "btnIptal")); }

private:
    widgets::DataGrid* grid() const { return gridOf(window_.get(), "cxGrid1DBTableView1"); }
    QModelIndex cell(const QString& field) const {
        return grid()->viewIndex(rowOf(ws_.company().Tbl_Gelir_Gider, 1),
                                 grid()->datasetModel()->columnOf(field));
    }
    std::unique_ptr<admin::TFrm_Gelir_Gider> window_;
};

// The entry form on the saved record, as "Düzenle" opens it: the description and the cash
// register of the header, the amount and the note of the Nakit line.
class RecordForm : public Window {
public:
    explicit RecordForm(Workstation& ws) : Window(ws), form_(EntryForm::forExisting(ws, kRecord)) {
        QVERIFY(form_);
    }
    void set(const QString& field, const QString& value) override {
        if (field == QLatin1String("ACIKLAMA"))
            form_->typeDescription(value);
        else if (field == QLatin1String("KASA_ID"))
            form_->chooseKasa(value.toInt());
        else
            QVERIFY(form_->type(QStringLiteral("Nakit"), value, qPrintable(field)));
    }
    void save() override { form_->save(); }
    QString shown(const QString& field) const override {
        if (field == QLatin1String("ACIKLAMA")) return form_->description();
        if (field == QLatin1String("KASA_ID")) return form_->kasa().toText();
        return form_->shown(QStringLiteral("Nakit"), qPrintable(field));
    }
    bool unsaved() const override { return form_->window->isVisible(); }
    void leave() override { form_->cancel(); }

private:
    std::unique_ptr<EntryForm> form_;
};

// The user or the company window on one row: "Değiştir", the record page, "Tamam".
class RegistryWindow : public Window {
public:
    RegistryWindow(Workstation& ws, bool users, int64_t id) : Window(ws), id_(id) {
        if (users)
            window_ = std::make_unique<admin::TFrm_Kullanici>(ws.registry());
        else
            window_ = std::make_unique<admin::TFrm_Firma_Tanimlari>(ws.registry());
        window_->show();
    }
    void set(const QString& field, const QString& value) override {
        if (!window_->isEditing()) {
            const int row =
                rowOf(users() ? ws_.registry().Tbl_Kullanici : ws_.registry().Tbl_Firma_Tanim, id_);
            QVERIFY(row >= 0);
            QAbstractItemModel* list = window_->cxGrid1DBTableView1->model();
            window_->cxGrid1DBTableView1->setCurrentIndex(list->index(row, 0));
            window_->cxButton2Click();
        }
        RecordGridModel* m = window_->cxDBVerticalGrid1->gridModel();
        const QModelIndex at = m->index(m->modelRowOf(field), RecordGridModel::ValueColumn);
        QVERIFY2(at.isValid(), qPrintable(field));
        if (field == QLatin1String("YONETICI"))
            QVERIFY(m->setData(at, value == QLatin1String("True") ? Qt::Checked : Qt::Unchecked,
                               Qt::CheckStateRole));
        else
            QVERIFY(m->setData(at, value, Qt::EditRole));
    }
    void save() override { QTest::mouseClick(window_->cxButton5, Qt::LeftButton); }
    QString shown(const QString& field) const override {
        RecordGridModel* m = window_->cxDBVerticalGrid1->gridModel();
        const QModelIndex at = m->index(m->modelRowOf(field), RecordGridModel::ValueColumn);
        if (field == QLatin1String("YONETICI"))
            return at.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStringLiteral("True")
                                                                      : QStringLiteral("False");
        return at.data().toString();
    }
    bool unsaved() const override { return window_->isEditing(); }
    void leave() override {
        QTest::mouseClick(window_->cxButton6, Qt::LeftButton);  // İptal
        QTest::mouseClick(window_->cxButton4, Qt::LeftButton);  // Kapat
    }

private:
    bool users() const { return qobject_cast<admin::TFrm_Kullanici*>(window_.get()) != nullptr; }
    int64_t id_;
    std::unique_ptr<admin::RecordWindow> window_;
};

std::unique_ptr<Window> openWindow(const QString& kind, Workstation& ws) {
    if (kind == QLatin1String("items")) return std::make_unique<ItemsWindow>(ws);
    if (kind == QLatin1String("header") || kind == QLatin1String("line"))
        return std::make_unique<RecordForm>(ws);
    if (kind == QLatin1String("users")) return std::make_unique<RegistryWindow>(ws, true, kUser);
    if (kind == QLatin1String("companies"))
        return std::make_unique<RegistryWindow>(ws, false, kCompany);
    return std::make_unique<LookupWindow>(ws, kind);
}

// "FIELD=value" taken apart.
std::pair<QString, QString> change(const QString& text) {
    const qsizetype at = text.indexOf(u'=');
    return {text.left(at), text.mid(at + 1)};
}

// Runs `drive` on the next modal window of type T once it is up; it ends with `context`.
template <typename T>
void whenModalShows(QObject* context, std::function<void(T*)> drive) {
    QTimer::singleShot(0, context, [context, drive = std::move(drive)] {
        auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!window) {
            whenModalShows<T>(context, drive);
            return;
        }
        drive(window);
    });
}

}  // namespace

class TestSharedRows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void saveOverAnotherSaveIsRefused_data();
    void saveOverAnotherSaveIsRefused();
    void deletionOrChangeOfARecordChangedMeanwhile_data();
    void deletionOrChangeOfARecordChangedMeanwhile();
    void ownWritesAreNoOneElsesChange();
    void addedCompanyIsNamedAndChangedAgain();

private:
    test::ServerDb& company() { return books_->company(); }
    test::ServerDb& registry() { return books_->registry(); }
    // The field of the row a kind of window writes, as the books hold it now.
    db::Value stored(const QString& kind, const QString& field);
    // True when the books hold the value the operator gave the field.
    bool holds(const QString& kind, const QString& field, const QString& value);

    test::ServerInfo server_;
    std::unique_ptr<test::ServerBooks> books_;
    std::unique_ptr<Workstation> a_, b_;
};

void TestSharedRows::initTestCase() {
    if (!test::testServer(server_)) return;
}

// The books with a saved record, a third user and a second company; two workstations logged
// in through the login window.
void TestSharedRows::init() {
    books_ = std::make_unique<test::ServerBooks>(server_);
    clock::setFixedNow(QDateTime(QDate(2026, 3, 5), QTime(10, 11, 12)));
    QCOMPARE(books_->savedRecord({{1, 10000}, {3, 2000}}), kRecord);
    registry().exec(
        QStringLiteral("INSERT INTO KULLANICI(ID, KULLANICI_ADI, SIFRE, ADI_SOYADI, YONETICI, "
                       "EKLE) VALUES (30, 'zeynep', 'gizli', 'Zeynep Yıldız', 'True', 'True')"));
    registry().exec(
        QStringLiteral("INSERT INTO FIRMA_TANIM(ID, FIRMA_KODU, UNVANI, DATA_YOL) VALUES "
                       "(31, 'IKINCI', 'İkinci Ticaret', 'IKINCI')"));

    a_ = std::make_unique<Workstation>(QStringLiteral("A"));
    b_ = std::make_unique<Workstation>(QStringLiteral("B"));
    QVERIFY(a_->logIn(QStringLiteral("DEMO"), QStringLiteral("ayse"), QStringLiteral("gizli")));
    QVERIFY(b_->logIn(QStringLiteral("DEMO"), QStringLiteral("mehmet"), QStringLiteral("gizli")));
}

void TestSharedRows::cleanup() {
    b_.reset();
    a_.reset();
    books_.reset();
    clock::setFixedNow(QDateTime());
}

db::Value TestSharedRows::stored(const QString& kind, const QString& field) {
    static const QHash<QString, std::pair<QString, int64_t>> rows = {
        {QStringLiteral("kasa"), {QStringLiteral("TBL_KASA"), 1}},
        {QStringLiteral("banka"), {QStringLiteral("TBL_BANKA_TANIM"), 1}},
        {QStringLiteral("tur"), {QStringLiteral("TBL_TUR_TANIM"), 1}},
        {QStringLiteral("items"), {QStringLiteral("TBL_GELIR_GIDER"), 1}},
        {QStringLiteral("header"), {QStringLiteral("TBL_GUNSONU"), kRecord}},
        {QStringLiteral("line"), {QStringLiteral("TBL_GUNSONU_DETAY"), kNakitLine}},
        {QStringLiteral("users"), {QStringLiteral("KULLANICI"), kUser}},
        {QStringLiteral("companies"), {QStringLiteral("FIRMA_TANIM"), kCompany}}};
    const auto [table, id] = rows.value(kind);
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE ID = %3").arg(field, table).arg(id);
    return kind == QLatin1String("users") || kind == QLatin1String("companies")
               ? registry().scalar(sql)
               : company().scalar(sql);
}

bool TestSharedRows::holds(const QString& kind, const QString& field, const QString& value) {
    const db::Value v = stored(kind, field);
    if (field == QLatin1String("TUTAR")) return fmt::parseMoney(value) == v.toCents();
    if (field == QLatin1String("SIFRE")) return password::verify(v.toText(), value);
    return v.toText() == value;
}

void TestSharedRows::saveOverAnotherSaveIsRefused_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("theirs");  // A's changes, "FIELD=value"
    QTest::addColumn<QString>("ours");        // B's change

    QTest::newRow("cash register: same name")
        << "kasa" << QStringList{"KASA=Ana Kasa"} << "KASA=Merkez Kasası";
    QTest::newRow("bank: same name")
        << "banka" << QStringList{"BANKA=Halkbank"} << "BANKA=Ziraat Bankası";
    QTest::newRow("item type: same name")
        << "tur" << QStringList{"TUR=Hizmet"} << "TUR=Satış ve Hizmet";
    QTest::newRow("item: active flag and order against name")
        << "items" << QStringList{"AKTIF=2", "SIRA=2"} << "ACIKLAMA=Nakit Tahsilat";
    QTest::newRow("item: same name")
        << "items" << QStringList{"ACIKLAMA=Peşin"} << "ACIKLAMA=Nakit Tahsilat";
    QTest::newRow("record: description against cash register")
        << "header" << QStringList{"ACIKLAMA=Çarşamba"} << "KASA_ID=2";
    QTest::newRow("record: same description")
        << "header" << QStringList{"ACIKLAMA=Çarşamba"} << "ACIKLAMA=Perşembe";
    QTest::newRow("line: amount against note")
        << "line" << QStringList{"TUTAR=150,00"} << "NOTLAR=Kasada fark var";
    QTest::newRow("line: same amount") << "line" << QStringList{"TUTAR=150,00"} << "TUTAR=175,10";
    QTest::newRow("user: right and password against full name")
        << "users" << QStringList{"YONETICI=False", "SIFRE=Yeni.Parola7"}
        << "ADI_SOYADI=Zeynep Kaya";
    QTest::newRow("user: same full name")
        << "users" << QStringList{"ADI_SOYADI=Zeynep Demir"} << "ADI_SOYADI=Zeynep Kaya";
    QTest::newRow("company: code against title")
        << "companies" << QStringList{"FIRMA_KODU=IKI"} << "UNVANI=İkinci Ticaret A.Ş.";
    QTest::newRow("company: same title")
        << "companies" << QStringList{"UNVANI=İkinci Ltd. Şti."} << "UNVANI=İkinci Ticaret A.Ş.";
}

// Both open the window on the same row; A changes it and saves. B's change of another field,
// or of the same one, is refused at B's save (in the entry form already at the line's write):
// the Turkish message, B's window open with B's value, A's values in the books and B's not.
// B closes the window, opens it again and makes the change again: it saves, on top of A's.
void TestSharedRows::saveOverAnotherSaveIsRefused() {
    QFETCH(QString, window);
    QFETCH(QStringList, theirs);
    QFETCH(QString, ours);
    const auto [field, value] = change(ours);
    ScriptedAnswers answers;
    auto wa = openWindow(window, *a_);
    auto wb = openWindow(window, *b_);
    const db::Value before = stored(window, field);

    for (const QString& c : theirs) {
        const auto [f, v] = change(c);
        wa->set(f, v);
    }
    wa->save();
    QCOMPARE(errorBoxes(answers), QStringList());
    QVERIFY(!wa->unsaved());
    for (const QString& c : theirs) {
        const auto [f, v] = change(c);
        QVERIFY2(holds(window, f, v), qPrintable(c));
    }

    wb->set(field, value);
    wb->save();
    const QStringList errors = errorBoxes(answers);
    QVERIFY2(!errors.isEmpty(), "B's save went through over A's");
    for (const QString& e : errors) QCOMPARE(e, kChanged);
    QVERIFY(wb->unsaved());
    QCOMPARE(wb->shown(field), value);
    bool sameField = false;
    for (const QString& c : theirs) {
        const auto [f, v] = change(c);
        QVERIFY2(holds(window, f, v), qPrintable(c));
        sameField = sameField || f == field;
    }
    if (!sameField) QVERIFY(stored(window, field) == before);

    wb->leave();
    QCOMPARE(errorBoxes(answers), QStringList());
    QVERIFY(!wb->unsaved());
    wb.reset();
    wb = openWindow(window, *b_);
    wb->set(field, value);
    wb->save();
    QCOMPARE(errorBoxes(answers), QStringList());
    QVERIFY(!wb->unsaved());
    QVERIFY(holds(window, field, value));
    for (const QString& c : theirs) {
        const auto [f, v] = change(c);
        if (f != field) QVERIFY2(holds(window, f, v), qPrintable(c));
    }
    wb.reset();
    wa.reset();
}

void TestSharedRows::deletionOrChangeOfARecordChangedMeanwhile_data() {
    QTest::addColumn<QString>("first");   // what A does to the record
    QTest::addColumn<QString>("second");  // what B does then
    QTest::addColumn<QString>("message");
    QTest::newRow("list Sil of a record changed since it was listed")
        << "change"
        << "delete" << refusal(db::RowConflict::Changed, db::RowWrite::Delete);
    QTest::newRow("list Sil of a record deleted since it was listed")
        << "delete"
        << "delete" << refusal(db::RowConflict::Deleted, db::RowWrite::Delete);
    QTest::newRow("entry form of a record deleted since it was opened")
        << "delete"
        << "type" << refusal(db::RowConflict::Deleted, db::RowWrite::Update);
}

// B's list (or entry form) read the record before A changed or deleted it: B's "Sil" (or the
// amount B types) is refused with the message of what happened, and the record stays as A left
// it. Listed again, B's "Sil" deletes a record that is still there.
void TestSharedRows::deletionOrChangeOfARecordChangedMeanwhile() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, message);
    ScriptedAnswers answers;
    auto listB = std::make_unique<endofday::TFrm_GunsonuListe>(b_->company(), b_->registry());
    listB->show();
    QCOMPARE(listB->listModel()->rowCount(), 1);
    std::unique_ptr<EntryForm> formB;
    if (second == QLatin1String("type")) {
        formB = EntryForm::forExisting(*b_, kRecord);
        QVERIFY(formB);
    }
    const auto pressSil = [](Workstation& ws, endofday::TFrm_GunsonuListe& list) {
        // "Sil" checks the right of the workstation's user.
        ws.activate();
        widgets::DataGrid* grid = list.grid();
        grid->pressButton(rowOf(list.listModel()->dataset(), kRecord),
                          list.listModel()->columnOf(QStringLiteral("grd_del")));
        QCoreApplication::processEvents();
    };

    if (first == QLatin1String("change")) {
        auto formA = EntryForm::forExisting(*a_, kRecord);
        QVERIFY(formA);
        formA->typeDescription(QStringLiteral("Çarşamba"));
        formA->save();
    } else {
        endofday::TFrm_GunsonuListe listA(a_->company(), a_->registry());
        listA.show();
        pressSil(*a_, listA);
        listA.close();
    }
    QCOMPARE(errorBoxes(answers), QStringList());
    const int64_t left = first == QLatin1String("change") ? 1 : 0;
    const auto records = [this] {
        return company().scalar(QStringLiteral("SELECT COUNT(*) FROM TBL_GUNSONU")).toInt();
    };
    QCOMPARE(records(), left);

    if (second == QLatin1String("type")) {
        QVERIFY(formB->type(QStringLiteral("Masraf"), QStringLiteral("12,50")));
        QCOMPARE(errorBoxes(answers), QStringList{message});
        QVERIFY(formB->window->isVisible());
        QCOMPARE(formB->shown(QStringLiteral("Masraf")), QStringLiteral("12,50"));
        formB->cancel();
        QVERIFY(!formB->window->isVisible());
        QCOMPARE(errorBoxes(answers), QStringList());
    } else {
        pressSil(*b_, *listB);
        QCOMPARE(errorBoxes(answers), QStringList{message});
    }
    QCOMPARE(records(), left);
    if (left) {
        QCOMPARE(company().text(QStringLiteral("SELECT ACIKLAMA FROM TBL_GUNSONU")),
                 QStringLiteral("Çarşamba"));
        // Listed again, the record as it now stands goes.
        QVERIFY(click(listB.get(), "cxButton5"));
        pressSil(*b_, *listB);
        QCOMPARE(errorBoxes(answers), QStringList());
        QCOMPARE(records(), int64_t(0));
    }
    listB.reset();
}

// One workstation alone, through every path where one window writes a row that another
// dataset still holds as read, or that the schema's triggers change after the window's write:
// none is refused. The list opens the entry form twice ("Düzenle"), each time writing lines
// (which change the header's total) and the header, then deletes the record it lists; the items
// window writes an item, moves it down and up (two rows' order each time), opens the bank and the
// item-type lists on the same transaction, and adds an item whose order the trigger gives; the
// user window adds a user with a password hashed before the post, changes it twice, once
// leaving the row by moving on the list.
void TestSharedRows::ownWritesAreNoOneElsesChange() {
    ScriptedAnswers answers;
    // A's user checks the rights and stamps the record; the entry mode is A's.
    a_->activate();
    {
        endofday::TFrm_GunsonuListe list(a_->company(), a_->registry());
        list.show();
        const auto edit = [&](const std::function<void(endofday::TFrm_Gunsonu*)>& drive) {
            bool ran = false;
            whenModalShows<endofday::TFrm_Gunsonu>(&list, [&](endofday::TFrm_Gunsonu* form) {
                ran = true;
                auto closeForm = qScopeGuard([form] {
                    if (form->isVisible()) form->cxButton2Click();
                });
                drive(form);
                QVERIFY(click(form, "cxButton1"));
                QVERIFY2(!form->isVisible(), "the form did not save");
            });
            list.grid()->pressButton(rowOf(list.listModel()->dataset(), kRecord),
                                     list.listModel()->columnOf(QStringLiteral("grd_edit")));
            QTRY_VERIFY(ran);
            QCOMPARE(errorBoxes(answers), QStringList());
        };
        const auto typeLine = [](endofday::TFrm_Gunsonu* form, const QString& item,
                                 const char* field, const QString& value) {
            widgets::DataGrid* g = form->grid();
            const int row = test::shownRow(g, QStringLiteral("ACIKLAMA"), item);
            QVERIFY(g->model()->setData(
                g->model()->index(row, form->gridColumn(QLatin1String(field))), value));
            QCoreApplication::processEvents();
        };
        edit([&](endofday::TFrm_Gunsonu* form) {
            typeLine(form, QStringLiteral("Nakit"), "TUTAR", QStringLiteral("150,00"));
            typeLine(form, QStringLiteral("Nakit"), "NOTLAR", QStringLiteral("Sabah"));
            auto* description = form->findChild<QLineEdit*>(QStringLiteral("edtAciklama"));
            description->selectAll();
            test::typeKeys(description, QStringLiteral("Pazartesi"));
            typeLine(form, QStringLiteral("Kredi Kartı"), "TUTAR", QStringLiteral("80,00"));
        });
        QCOMPARE(company().cents(QStringLiteral("SELECT TOPLAM FROM TBL_GUNSONU")),
                 int64_t(15000 + 8000 - 2000));
        edit([&](endofday::TFrm_Gunsonu* form) {
            typeLine(form, QStringLiteral("Masraf"), "TUTAR", QStringLiteral("30,00"));
        });
        QCOMPARE(company().text(QStringLiteral("SELECT ACIKLAMA FROM TBL_GUNSONU")),
                 QStringLiteral("Pazartesi"));
        QCOMPARE(company().cents(QStringLiteral("SELECT TOPLAM FROM TBL_GUNSONU")),
                 int64_t(15000 + 8000 - 3000));
        list.grid()->pressButton(rowOf(list.listModel()->dataset(), kRecord),
                                 list.listModel()->columnOf(QStringLiteral("grd_del")));
        QCoreApplication::processEvents();
        QCOMPARE(errorBoxes(answers), QStringList());
        QCOMPARE(company().scalar(QStringLiteral("SELECT COUNT(*) FROM TBL_GUNSONU")).toInt(),
                 int64_t(0));
        list.close();
    }

    {
        ItemsWindow items(*a_);
        items.set(QStringLiteral("ACIKLAMA"), QStringLiteral("Nakit Satış"));
        items.set(QStringLiteral("SIRA"), {});  // down: items 1 and 2 change places
        QCOMPARE(errorBoxes(answers), QStringList());
        for (const char* list : {"btnBankaEkle", "btnTurEkle"}) {
            bool ran = false;
            whenModalShows<admin::LookupListWindow>(qApp, [&](admin::LookupListWindow* l) {
                ran = true;
                auto closeList = qScopeGuard([l] {
                    if (l->isVisible()) l->reject();
                });
                QVERIFY(click(l, "btnKayitEkle"));
                widgets::DataGrid* g = gridOf(l, "cxGrid1DBTableView1");
                const int row = l->dataset().currentRow();
                QVERIFY(g->model()->setData(g->viewIndex(row, 1), QStringLiteral("Yeni ad")));
                QVERIFY(click(l, "btnKaydet"));
            });
            items.press(list);
            QVERIFY(ran);
            QCOMPARE(errorBoxes(answers), QStringList());
        }
        items.set(QStringLiteral("AKTIF"), QStringLiteral("2"));
        items.press("btnSatirYukari");  // up again: the two rows' order back
        items.press("btnKayitEkle");
        items.save();
        QCOMPARE(errorBoxes(answers), QStringList());
    }
    QCOMPARE(company().text(QStringLiteral("SELECT ACIKLAMA FROM TBL_GELIR_GIDER WHERE ID = 1")),
             QStringLiteral("Nakit Satış"));
    QCOMPARE(company().text(QStringLiteral("SELECT AKTIF || '/' || SIRA FROM TBL_GELIR_GIDER "
                                           "WHERE ID = 1")),
             QStringLiteral("2/1"));
    QCOMPARE(company().text(QStringLiteral("SELECT MAX(SIRA) FROM TBL_GELIR_GIDER")),
             QStringLiteral("4"));
    QCOMPARE(company().text(QStringLiteral("SELECT COUNT(*) FROM TBL_BANKA_TANIM WHERE BANKA = "
                                           "'Yeni ad'")),
             QStringLiteral("1"));

    {
        admin::TFrm_Kullanici users(a_->registry());
        users.show();
        const auto type = [&](const QString& field, const QVariant& value, int role) {
            RecordGridModel* m = users.cxDBVerticalGrid1->gridModel();
            QVERIFY(m->setData(m->index(m->modelRowOf(field), RecordGridModel::ValueColumn), value,
                               role));
        };
        const auto selectUser = [&](int64_t id) {
            const int row = rowOf(a_->registry().Tbl_Kullanici, id);
            QVERIFY(row >= 0);
            users.cxGrid1DBTableView1->setCurrentIndex(
                users.cxGrid1DBTableView1->model()->index(row, 0));
        };
        users.cxButton1Click();
        const int64_t id = a_->registry().Tbl_Kullanici.asInt(QStringLiteral("ID"));
        type(QStringLiteral("KULLANICI_ADI"), QStringLiteral("selin"), Qt::EditRole);
        type(QStringLiteral("SIFRE"), QStringLiteral("Ilk.Parola1"), Qt::EditRole);
        type(QStringLiteral("EKLE"), Qt::Checked, Qt::CheckStateRole);
        QTest::mouseClick(users.cxButton5, Qt::LeftButton);
        QCOMPARE(errorBoxes(answers), QStringList());
        selectUser(id);
        users.cxButton2Click();
        type(QStringLiteral("SIFRE"), QStringLiteral("Ikinci.Parola2"), Qt::EditRole);
        type(QStringLiteral("YONETICI"), Qt::Checked, Qt::CheckStateRole);
        selectUser(kUser);  // leaving the row writes it
        selectUser(id);
        users.cxButton2Click();
        type(QStringLiteral("ADI_SOYADI"), QStringLiteral("Selin Ak"), Qt::EditRole);
        QTest::mouseClick(users.cxButton5, Qt::LeftButton);
        QCOMPARE(errorBoxes(answers), QStringList());
        QVERIFY(!users.isEditing());
        const auto row =
            registry().scalar(QStringLiteral("SELECT SIFRE FROM KULLANICI WHERE ID = %1").arg(id));
        QVERIFY(password::verify(row.toText(), QStringLiteral("Ikinci.Parola2")));
        QCOMPARE(registry().text(QStringLiteral("SELECT ADI_SOYADI || '/' || YONETICI || '/' || "
                                                "EKLE FROM KULLANICI WHERE ID = %1")
                                     .arg(id)),
                 QStringLiteral("Selin Ak/True/True"));
    }
}

// A company added in a local folder (the window copies the template into it): its row is posted
// when it is added and written again when "Tamam" names its file; changed afterwards in the same
// window, it saves.
void TestSharedRows::addedCompanyIsNamedAndChangedAgain() {
    test::TempDbFolder local;
    test::TempProgramFolder program(local);
    Workstation c(QStringLiteral("C"));
    ScriptedAnswers answers;
    c.registry().setCredentials(test::dbUser(), test::dbPassword());
    c.registry().IBDatabase.setDatabaseName(local.registryFile());
    c.registry().IBDatabase.open();
    {
        admin::TFrm_Firma_Tanimlari window(c.registry());
        window.show();
        const auto type = [&](const QString& field, const QString& value) {
            QVERIFY(test::typeInto(window, field, value));
        };
        window.cxButton1Click();  // Firma Ekle: the row is posted at once
        const int64_t id = c.registry().Tbl_Firma_Tanim.asInt(QStringLiteral("ID"));
        type(QStringLiteral("FIRMA_KODU"), QStringLiteral("YENI"));
        QTest::mouseClick(window.cxButton5, Qt::LeftButton);  // Tamam: the file is made, named
        QCOMPARE(errorBoxes(answers), QStringList());
        QVERIFY(!window.isEditing());
        const int row = rowOf(c.registry().Tbl_Firma_Tanim, id);
        window.cxGrid1DBTableView1->setCurrentIndex(
            window.cxGrid1DBTableView1->model()->index(row, 0));
        window.cxButton2Click();
        type(QStringLiteral("UNVANI"), QStringLiteral("Yeni Ticaret"));
        QTest::mouseClick(window.cxButton5, Qt::LeftButton);
        QCOMPARE(errorBoxes(answers), QStringList());
        QVERIFY(!window.isEditing());
        test::TestDb check(local.registryFile());
        const auto stored = check.rows(
            QStringLiteral("SELECT FIRMA_KODU, UNVANI, DATA_YOL FROM FIRMA_TANIM WHERE ID = %1")
                .arg(id));
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0][0].toText(), QStringLiteral("YENI"));
        QCOMPARE(stored[0][1].toText(), QStringLiteral("Yeni Ticaret"));
        QVERIFY(QFile::exists(local.companyFile(stored[0][2].toText())));
    }
}

int main(int argc, char** argv) {
    kit::LumoraApplication application(argc, argv);
    TestSharedRows test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sharedrows.moc"
