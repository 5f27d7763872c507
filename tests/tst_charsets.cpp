// Registry and company files whose text columns are of character set NONE or WIN1254, as
// Windows installations made them, next to the UTF8 files the program makes: Turkish text
// written by the program and read back, the bytes it leaves in the file, text a Windows client
// stored, searches on such columns, characters the Turkish code page lacks, the items window, the
// number of characters a text column takes, and a login with a Turkish user name.

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "admin/gelirgider.h"
#include "app/login.h"
#include "app/mainwindow.h"
#include "data/datamodules.h"
#include "db/error.h"
#include "kit/application.h"
#include "kit/dialogs.h"
#include "kit/session.h"
#include "support/company.h"
#include "support/dbfixture.h"
#include "widgets/datagrid.h"
#include "widgets/textlimit.h"

using namespace lumora;
using namespace Qt::StringLiterals;
using db::Value;

namespace {

// "ĞÜŞİÖÇğüşıöç" and the bytes Windows-1254 gives it.
const QString kLetters = u"ĞÜŞİÖÇğüşıöç"_s;
const QByteArray kLettersCp1254 = QByteArray::fromHex("D0DCDEDDD6C7F0FCFEFDF6E7");
// "Şeker" in Windows-1254.
const QByteArray kSekerCp1254 = QByteArray::fromHex("DE656B6572");

// The bytes a file of the given default character set holds for "<ascii>ĞÜŞİÖÇğüşıöç".
QByteArray storedBytes(const QString& charSet, const QByteArray& ascii) {
    if (charSet == u"UTF8") return ascii + kLetters.toUtf8();
    return ascii + kLettersCp1254;
}

// The shared company fixture in a database folder of one character set, with company "A".
struct Files : test::Company {
    explicit Files(const QString& charSet)
        : test::Company(u"A"_s, {}, charSet), companyFile(file()) {}
    const QString companyFile;
};

// Where a text lives and the program's dataset that writes it.
struct Target {
    QString table, column;
    bool inRegistry = false;
    db::Dataset* dataset = nullptr;
    db::Transaction* transaction = nullptr;
    // Fields a new row needs besides the text.
    QList<std::pair<QString, Value>> more;
};

Target target(Files& files, const QString& name) {
    if (name == u"firma unvani")
        return {u"FIRMA_TANIM"_s,
                u"UNVANI"_s,
                true,
                &files.registry().Tbl_Firma_Tanim,
                &files.registry().IBTransaction,
                {{u"FIRMA_KODU"_s, u"B"_s}}};
    if (name == u"kullanici adi")
        return {u"KULLANICI"_s,
                u"KULLANICI_ADI"_s,
                true,
                &files.registry().Tbl_Kullanici,
                &files.registry().IBTransaction,
                {{u"SIFRE"_s, u"x"_s}}};
    if (name == u"kalem aciklama")
        return {u"TBL_GELIR_GIDER"_s,
                u"ACIKLAMA"_s,
                false,
                &files.dm().Tbl_Gelir_Gider,
                &files.dm().Transaction2,
                {{u"TIPI"_s, 1}, {u"AKTIF"_s, 1}}};
    // A record's line note: the line goes under a record saved first.
    return {u"TBL_GUNSONU_DETAY"_s,
            u"NOTLAR"_s,
            false,
            &files.dm().Tbl_Gunsonu_Satir,
            &files.dm().Transaction,
            {{u"TIPI"_s, 1}, {u"TUTAR"_s, Value::money(1250)}}};
}

QByteArray hex(const QByteArray& bytes) {
    return bytes.toHex(' ');
}

// The file's bytes of a text column of one row.
QByteArray fileBytes(const QString& file, const QString& table, const QString& column, int64_t id) {
    test::TestDb db(file);
    const QList<QByteArray> raw = db.rawBytes(
        u"SELECT CAST(%1 AS VARCHAR(2000) CHARACTER SET OCTETS) FROM %2 WHERE ID = :ID"_s.arg(
            column, table),
        {{u"ID"_s, id}});
    return raw.isEmpty() ? QByteArray("<no row>") : raw.first();
}

// The text of a column of one row as the program reads it on an attachment of its own.
Value readBack(const QString& file, const QString& table, const QString& column, int64_t id) {
    test::TestDb db(file);
    return db.scalar(u"SELECT %1 FROM %2 WHERE ID = :ID"_s.arg(column, table), {{u"ID"_s, id}});
}

// Items stored as raw bytes, no conversion by anyone: a Windows client's Windows-1254 text.
void storeWindowsItems(const QString& file, const QList<std::pair<int, QByteArray>>& items) {
    test::TestDb db(file);
    for (const auto& [id, bytes] : items)
        db.exec(
            u"INSERT INTO TBL_GELIR_GIDER (ID, ACIKLAMA, TIPI, AKTIF, SIRA) "
            "VALUES (:ID, %1, 1, 1, :ID)"_s.arg(test::bytesLiteral(bytes)),
            {{u"ID"_s, id}});
    db.connection().executeImmediate(db.transaction(),
                                     u"SET GENERATOR GEN_TBL_GELIR_GIDER_ID TO 100"_s);
    db.commit();
}

void grantAll() {
    kit::session().user.flags.clear();
    for (const QString& f : data::rightFlagColumns())
        kit::session().user.flags.insert(f, u"True"_s);
}

widgets::DataGrid* gridOf(QWidget* w) {
    return w->findChild<widgets::DataGrid*>(u"cxGrid1DBTableView1"_s);
}

// A column's texts as the items grid shows them, top to bottom.
QStringList shown(QWidget* w, const QString& field) {
    widgets::DataGrid* grid = gridOf(w);
    QAbstractItemModel* m = grid->model();
    const int column = grid->datasetModel()->columnOf(field);
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, column).data().toString();
    return out;
}

void setCell(QWidget* w, int row, const QString& field, const QString& text) {
    widgets::DataGrid* grid = gridOf(w);
    QAbstractItemModel* m = grid->model();
    QVERIFY(m->setData(m->index(row, grid->datasetModel()->columnOf(field)), text, Qt::EditRole));
}

QPushButton* button(QWidget* w, const char* name) {
    return w->findChild<QPushButton*>(QString::fromLatin1(name));
}

void addCharSets(const QStringList& sets) {
    QTest::addColumn<QString>("charSet");
    for (const QString& s : sets) QTest::newRow(qPrintable(s)) << s;
}

}  // namespace

class TestCharsets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void programWritesAndReadsBack_data();
    void programWritesAndReadsBack();
    void windowsTextThroughSearches_data();
    void windowsTextThroughSearches();
    void characterOutsideCodePageRefused_data();
    void characterOutsideCodePageRefused();
    void itemsWindowShowsAndSavesWindowsText_data();
    void itemsWindowShowsAndSavesWindowsText();
    void itemsWindowRefusesCharacterInErrorBox();
    void textCapacityFromTheFile_data();
    void textCapacityFromTheFile();
    void itemsWindowCutsAtTheColumn_data();
    void itemsWindowCutsAtTheColumn();
    void loginWithTurkishNamesOnWindowsRegistry_data();
    void loginWithTurkishNamesOnWindowsRegistry();
};

void TestCharsets::init() {
    grantAll();
}

void TestCharsets::cleanup() {
    kit::dialogs::clearAnswerer();
}

void TestCharsets::programWritesAndReadsBack_data() {
    QTest::addColumn<QString>("charSet");
    QTest::addColumn<QString>("where");
    for (const char* set : {"NONE", "WIN1254", "UTF8"})
        for (const char* where : {"firma unvani", "kullanici adi", "kalem aciklama", "kayit notu"})
            QTest::addRow("%s %s", set, where)
                << QString::fromLatin1(set) << QString::fromLatin1(where);
}

// A text with every Turkish letter, written through the program's dataset as a new row and then
// changed in place: read back by the program as written, and held in the file in the file's
// own encoding (Windows-1254 bytes in NONE and WIN1254 files).
void TestCharsets::programWritesAndReadsBack() {
    QFETCH(QString, charSet);
    QFETCH(QString, where);
    Files files(charSet);
    const Target t = target(files, where);
    const QString file = t.inRegistry ? files.folder().registryFile() : files.companyFile;

    int64_t header = 0;
    if (where == u"kayit notu") {
        db::Dataset& h = files.dm().Tbl_Gunsonu;
        h.open();
        h.append();
        h.setField(u"TARIH"_s, QDate(2026, 3, 14));
        h.setField(u"ACIKLAMA"_s, u"Açıklama "_s + kLetters);
        h.post();
        header = h.asInt(u"ID"_s);
    }
    db::Dataset& ds = *t.dataset;
    if (!ds.isOpen()) ds.open();
    ds.append();
    for (const auto& [field, value] : t.more) ds.setField(field, value);
    if (header) ds.setField(u"GUNSONU_ID"_s, header);
    ds.setField(t.column, u"Yeni "_s + kLetters);
    ds.post();
    const int64_t id = ds.asInt(u"ID"_s);
    // The row as re-read after the post.
    QCOMPARE(ds.asText(t.column), u"Yeni "_s + kLetters);
    t.transaction->commit();

    QCOMPARE(readBack(file, t.table, t.column, id), Value(u"Yeni "_s + kLetters));
    QCOMPARE(hex(fileBytes(file, t.table, t.column, id)), hex(storedBytes(charSet, "Yeni ")));

    if (!ds.isOpen()) ds.open();
    QVERIFY(ds.locate(u"ID"_s, Value(id)));
    QCOMPARE(ds.asText(t.column), u"Yeni "_s + kLetters);
    ds.edit();
    ds.setField(t.column, kLetters + u" değişti"_s);
    ds.post();
    t.transaction->commit();
    QCOMPARE(readBack(file, t.table, t.column, id), Value(kLetters + u" değişti"_s));
    const QByteArray changed = charSet == u"UTF8" ? (kLetters + u" değişti"_s).toUtf8()
                                                  : kLettersCp1254 + QByteArray::fromHex(
                                                                         "2064"
                                                                         "65F0"
                                                                         "69FE"
                                                                         "7469");
    QCOMPARE(hex(fileBytes(file, t.table, t.column, id)), hex(changed));

    if (header) {
        const QByteArray expected = charSet == u"UTF8" ? (u"Açıklama "_s + kLetters).toUtf8()
                                                       : "A\xE7\xFDklama " + kLettersCp1254;
        QCOMPARE(hex(fileBytes(file, u"TBL_GUNSONU"_s, u"ACIKLAMA"_s, header)), hex(expected));
    }
}

void TestCharsets::windowsTextThroughSearches_data() {
    QTest::addColumn<QString>("charSet");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("param");
    QTest::addColumn<QList<int>>("ids");
    const QString select = u"SELECT ID FROM TBL_GELIR_GIDER WHERE "_s;
    for (const QString& set : {u"NONE"_s, u"WIN1254"_s}) {
        const auto row = [&](const char* name, const QString& condition, const QString& param,
                             const QList<int>& ids) {
            QTest::addRow("%s %s", qPrintable(set), name)
                << set << select + condition + u" ORDER BY ID"_s << param << ids;
        };
        row("equal", u"ACIKLAMA = :P"_s, u"Şeker"_s, {1});
        row("equal other case", u"ACIKLAMA = :P"_s, u"şeker"_s, {});
        row("in", u"ACIKLAMA IN (:P, 'x')"_s, u"Çiğ köfte"_s, {3});
        row("like", u"ACIKLAMA LIKE :P"_s, u"%ğ%"_s, {2, 3});
        row("starting with", u"ACIKLAMA STARTING WITH :P"_s, u"Ş"_s, {1});
        row("containing", u"ACIKLAMA CONTAINING :P"_s, u"ğ"_s, {2, 3});
        row("no row", u"ACIKLAMA = :P"_s, u"Seker"_s, {});
    }
}

// Items a Windows client stored (raw Windows-1254 bytes) are found by conditions whose text
// parameters are the Turkish words as typed.
void TestCharsets::windowsTextThroughSearches() {
    QFETCH(QString, charSet);
    QFETCH(QString, sql);
    QFETCH(QString, param);
    QFETCH(QList<int>, ids);
    test::TempDbFolder folder(charSet);
    folder.addCompany(u"A"_s, u"A"_s);
    const QString file = folder.companyFile(u"A"_s);
    storeWindowsItems(file, {{1, kSekerCp1254},
                             {2, QByteArray("Da\xF0")},
                             {3, QByteArray("\xC7i\xF0 k\xF6"
                                            "fte")}});
    test::TestDb db(file);
    QList<int> found;
    for (const auto& r : db.rows(sql, {{u"P"_s, param}})) found << int(r.first().toInt());
    QCOMPARE(found, ids);
}

void TestCharsets::characterOutsideCodePageRefused_data() {
    QTest::addColumn<QString>("charSet");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("character");  // the one named in the message; "" when stored
    for (const QString& set : {u"NONE"_s, u"WIN1254"_s, u"UTF8"_s}) {
        const bool refused = set != u"UTF8";
        const auto row = [&](const char* name, const QString& text, const QString& character) {
            QTest::addRow("%s %s", qPrintable(set), name)
                << set << text << (refused ? character : QString());
        };
        row("latin a macron", u"Kira ā"_s, u"ā"_s);
        row("cjk", u"日本"_s, u"日"_s);
        row("outside the basic plane", u"Çay 😀"_s, u"😀"_s);
        row("greek after euro", u"€ Ω"_s, u"Ω"_s);
    }
}

// A character with no Windows-1254 byte cannot go into a NONE or WIN1254 file: the post fails
// with a Turkish message naming the character and the field, nothing is stored and nothing stands
// in for it; the dataset keeps the row under edit. A UTF8 file stores it.
void TestCharsets::characterOutsideCodePageRefused() {
    QFETCH(QString, charSet);
    QFETCH(QString, text);
    QFETCH(QString, character);
    Files files(charSet);
    const QByteArray seker = charSet == u"UTF8" ? u"Şeker"_s.toUtf8() : kSekerCp1254;
    storeWindowsItems(files.companyFile, {{1, seker}});
    db::Dataset& ds = files.dm().Tbl_Gelir_Gider;
    ds.open();
    QVERIFY(ds.locate(u"ACIKLAMA"_s, Value(u"Şeker"_s)));
    ds.edit();
    ds.setField(u"ACIKLAMA"_s, text);
    if (character.isEmpty()) {
        ds.post();
        files.dm().Transaction2.commit();
        QCOMPARE(readBack(files.companyFile, u"TBL_GELIR_GIDER"_s, u"ACIKLAMA"_s, 1), Value(text));
        return;
    }
    try {
        ds.post();
        QFAIL("a character outside Windows-1254 was stored");
    } catch (const db::DbError& e) {
        QVERIFY2(e.message().contains(
                     u"\"%1\" karakteri bu veritabanı dosyasına yazılamaz"_s.arg(character)),
                 qPrintable(e.message()));
        QVERIFY2(e.message().contains(u"Windows-1254"_s), qPrintable(e.message()));
        QVERIFY2(e.message().contains(u"ACIKLAMA alanı"_s), qPrintable(e.message()));
    }
    QCOMPARE(ds.state(), db::Dataset::State::Edit);
    QCOMPARE(ds.asText(u"ACIKLAMA"_s), text);
    ds.cancel();
    files.dm().Transaction2.commit();
    QCOMPARE(hex(fileBytes(files.companyFile, u"TBL_GELIR_GIDER"_s, u"ACIKLAMA"_s, 1)), hex(seker));
}

void TestCharsets::itemsWindowShowsAndSavesWindowsText_data() {
    addCharSets({u"NONE"_s, u"WIN1254"_s});
}

// The items window over items a Windows client stored shows their Turkish names; a name changed
// in the grid and saved reaches the file as Windows-1254 bytes.
void TestCharsets::itemsWindowShowsAndSavesWindowsText() {
    QFETCH(QString, charSet);
    Files files(charSet);
    storeWindowsItems(files.companyFile, {{1, kSekerCp1254},
                                          {2, QByteArray("\xDD\xFE\xE7i \xFC"
                                                         "creti")},
                                          {3, kLettersCp1254}});
    admin::TFrm_Gelir_Gider w(files.dm());
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(shown(&w, u"ACIKLAMA"_s), (QStringList{u"Şeker"_s, u"İşçi ücreti"_s, kLetters}));

    setCell(&w, 1, u"ACIKLAMA"_s, u"İşçi ücreti (Ağustos)"_s);
    button(&w, "btnKaydet")->click();
    QVERIFY(!w.isVisible());
    QCOMPARE(hex(fileBytes(files.companyFile, u"TBL_GELIR_GIDER"_s, u"ACIKLAMA"_s, 2)),
             hex(QByteArray("\xDD\xFE\xE7i \xFC"
                            "creti (A\xF0ustos)")));
    QCOMPARE(hex(fileBytes(files.companyFile, u"TBL_GELIR_GIDER"_s, u"ACIKLAMA"_s, 3)),
             hex(kLettersCp1254));
}

// A name the file cannot hold: "Kaydet" shows the Turkish message in the error box and the window
// stays open with what was typed; the file keeps its old bytes.
void TestCharsets::itemsWindowRefusesCharacterInErrorBox() {
    Files files(u"NONE"_s);
    storeWindowsItems(files.companyFile, {{1, kSekerCp1254}});
    admin::TFrm_Gelir_Gider w(files.dm());
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    setCell(&w, 0, u"ACIKLAMA"_s, u"Şeker ≠ tuz"_s);
    kit::dialogs::ScriptedAnswers answers;
    QTest::mouseClick(button(&w, "btnKaydet"), Qt::LeftButton);
    QCOMPARE(answers.shown().size(), size_t(1));
    QCOMPARE(answers.shown().front().icon, kit::dialogs::Icon::Error);
    QVERIFY2(answers.shown().front().text.contains(
                 u"\"≠\" karakteri bu veritabanı dosyasına yazılamaz"_s),
             qPrintable(answers.shown().front().text));
    QVERIFY(w.isVisible());
    QCOMPARE(shown(&w, u"ACIKLAMA"_s), QStringList{u"Şeker ≠ tuz"_s});
    QCOMPARE(hex(fileBytes(files.companyFile, u"TBL_GELIR_GIDER"_s, u"ACIKLAMA"_s, 1)),
             hex(kSekerCp1254));
    button(&w, "btnIptal")->click();
    QVERIFY(!w.isVisible());
}

void TestCharsets::textCapacityFromTheFile_data() {
    programWritesAndReadsBack_data();
}

// The characters a text column takes, as the program reads it from its select, are those the
// file's own catalogue declares for the column, whatever the file's character set.
void TestCharsets::textCapacityFromTheFile() {
    QFETCH(QString, charSet);
    QFETCH(QString, where);
    Files files(charSet);
    const Target t = target(files, where);
    const QString file = t.inRegistry ? files.folder().registryFile() : files.companyFile;
    if (!t.dataset->isOpen()) t.dataset->open();
    test::TestDb catalogue(file);
    const Value declared = catalogue.scalar(
        u"SELECT F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS R JOIN RDB$FIELDS F "
        "ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
        "WHERE R.RDB$RELATION_NAME = :T AND R.RDB$FIELD_NAME = :C"_s,
        {{u"T"_s, t.table}, {u"C"_s, t.column}});
    QVERIFY(!declared.isNull());
    QVERIFY(declared.toInt() > 0);
    QCOMPARE(t.dataset->textCapacity(t.column), int(declared.toInt()));
    // Not text: no capacity.
    QCOMPARE(t.dataset->textCapacity(u"ID"_s), 0);
}

void TestCharsets::itemsWindowCutsAtTheColumn_data() {
    addCharSets({u"NONE"_s, u"WIN1254"_s, u"UTF8"_s});
}

// The items grid's name editor takes the 100 characters ACIKLAMA holds in a file of any
// character set: a longer paste of Turkish letters is cut there with the cell's message, and
// the file holds those 100 letters in its own encoding.
void TestCharsets::itemsWindowCutsAtTheColumn() {
    QFETCH(QString, charSet);
    Files files(charSet);
    if (charSet == u"UTF8")
        files.exec(
            u"INSERT INTO TBL_GELIR_GIDER (ID, ACIKLAMA, TIPI, AKTIF, SIRA) "
            "VALUES (1, 'Şeker', 1, 1, 1)"_s);
    else
        storeWindowsItems(files.companyFile, {{1, kSekerCp1254}});
    admin::TFrm_Gelir_Gider w(files.dm());
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    widgets::DataGrid* grid = gridOf(&w);
    const QModelIndex cell = grid->model()->index(0, grid->datasetModel()->columnOf(u"ACIKLAMA"_s));
    grid->setFocus();
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(grid->openEditor());
    QVERIFY(editor);
    QCOMPARE(editor->maxLength(), 100);
    editor->selectAll();
    QString letters;
    while (letters.size() < 150) letters += kLetters;
    QGuiApplication::clipboard()->setText(letters.left(150));
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(editor->text(), letters.left(100));
    auto* note = grid->findChild<QLabel*>(u"cellMessage"_s);
    QVERIFY(note && note->isVisible());
    QCOMPARE(note->text(), widgets::textLimitMessage(100));
    QTest::keyClick(editor, Qt::Key_Return);
    button(&w, "btnKaydet")->click();
    QVERIFY(!w.isVisible());
    const QByteArray stored = fileBytes(files.companyFile, u"TBL_GELIR_GIDER"_s, u"ACIKLAMA"_s, 1);
    QCOMPARE(hex(stored), hex(charSet == u"UTF8" ? letters.left(100).toUtf8()
                                                 : storedBytes(charSet, "").repeated(9).left(100)));
}

void TestCharsets::loginWithTurkishNamesOnWindowsRegistry_data() {
    addCharSets({u"NONE"_s, u"WIN1254"_s});
}

// A registry a Windows client filled (company code, user name, a legacy plain password and the
// full name, all raw Windows-1254 bytes): the login window lists the company and logs in with the
// names as typed; the session holds them as Turkish text.
void TestCharsets::loginWithTurkishNamesOnWindowsRegistry() {
    QFETCH(QString, charSet);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    test::TempDbFolder folder(charSet);
    folder.addCompany(u"X"_s, u"SIRKET"_s);
    {
        test::TestDb db(folder.registryFile());
        db.exec(u"UPDATE FIRMA_TANIM SET FIRMA_KODU = %1, UNVANI = %2"_s.arg(
            test::bytesLiteral("\xDE"
                               "irket"),
            test::bytesLiteral("\xD6z\xE7"
                               "elik Ltd. \xDE"
                               "ti.")));
        db.exec(
            u"INSERT INTO KULLANICI (ID, KULLANICI_ADI, SIFRE, ADI_SOYADI, EKLE, SIL, "
            "DEGISTIR, INCELE, YONETICI, RAPOR, LISTE, TANIMLAR) VALUES (50, %1, %2, %3, "
            "'True', 'False', 'False', 'False', 'False', 'False', 'True', 'False')"_s.arg(
                test::bytesLiteral("\xDE\xFCkr\xFC"), test::bytesLiteral("\xF0\xFC\xFE\xDD\xFD"),
                test::bytesLiteral("\xDE\xFCkr\xFC \xD6zt\xFCrk")));
        db.commit();
    }
    test::TempProgramFolder program(folder);
    kit::session() = kit::Session{};
    std::vector<kit::dialogs::Message> messages;
    kit::dialogs::setAnswerer([&messages](const kit::dialogs::Message& m) {
        messages.push_back(m);
        return kit::dialogs::Answer::Ok;
    });

    auto dlg = std::make_unique<app::TFrm_Giris>();
    dlg->show();
    QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
    QCOMPARE(dlg->cxComboBox1->count(), 1);
    QCOMPARE(dlg->cxComboBox1->itemText(0), u"Şirket"_s);
    dlg->cxComboBox1->setEditText(u"Şirket"_s);
    dlg->cxTextEdit1->setText(u"Şükrü"_s);
    dlg->cxTextEdit2->setText(u"ğüşİı"_s);
    QTest::mouseClick(dlg->cxButton1, Qt::LeftButton);

    QVERIFY2(messages.empty(), messages.empty() ? "" : qPrintable(messages.front().text));
    QVERIFY(app::mainWindow());
    QCOMPARE(kit::session().user.id, int64_t(50));
    QCOMPARE(kit::session().user.userName, u"Şükrü"_s);
    QCOMPARE(kit::session().user.fullName, u"Şükrü Öztürk"_s);
    QCOMPARE(kit::session().companyCode, u"Şirket"_s);
    QCOMPARE(kit::session().companyFile, u"SIRKET"_s);
    QVERIFY(kit::hasRight(u"LISTE"_s));
    QVERIFY(!kit::hasRight(u"RAPOR"_s));

    delete app::mainWindow();
    dlg.reset();
    data::Frm_DataModule->Database.close();
    data::Frm_DataModule_Firma->IBDatabase.close();
}

int main(int argc, char** argv) {
    kit::LumoraApplication application(argc, argv);
    TestCharsets test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_charsets.moc"
