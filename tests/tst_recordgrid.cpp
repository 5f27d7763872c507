// The vertical record grid on real datasets: the model under the model tester, check-box and
// password rows, typing into the dataset's edit buffer without posting, Enter and the cursor
// skipping hidden and unfocusable rows, following the current row, and the value formats.

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "data/datamodules.h"
#include "support/dbfixture.h"
#include "widgets/recordgrid.h"

using namespace lumora;
using widgets::RecordGrid;
using widgets::RecordGridEditor;
using widgets::RecordGridModel;
using widgets::RecordGridRow;
using widgets::RecordGridStyle;
using State = db::Dataset::State;

namespace {

// Password seeded for the user ayse; passwordNeverShown checks that it never reaches the displayed
// text, the edit role or the accessible cell name, and that backspacing or Escape puts it back.
const QString kSecret = QStringLiteral("gizli-parola-123");

// The rows of the user window's edit page.
void addUserRows(RecordGrid& grid) {
    // modelUnderTester reads the first argument back as a bold font (FontRole) and the second as
    // the foreground brush colour.
    const RecordGridStyle red(true, Qt::red);
    const RecordGridStyle blue(true, Qt::blue);
    // The trailing space is part of the category caption, and the tests compare against it
    // exactly.
    grid.setCategory(QStringLiteral("KULLANICI TANIMLARI "));
    // The value style applies to the value column of every row, while caption styles are set row
    // by row.
    grid.setValueStyle(blue);
    grid.addRow(
        RecordGridRow::text(QStringLiteral("Kullanıcı Adı"), QStringLiteral("KULLANICI_ADI"))
            .setCaptionStyle(red));
    grid.addRow(RecordGridRow::password(QStringLiteral("Şifre"), QStringLiteral("SIFRE"))
                    .setCaptionStyle(red));
    grid.addRow(RecordGridRow::text(QStringLiteral("Adı Soyadı"), QStringLiteral("ADI_SOYADI"))
                    .setCaptionStyle(red));
    // The right-flag rows as caption/field pairs: captions hold Turkish letters and are read as
    // UTF-8, while field names are plain Latin-1.
    const std::pair<const char*, const char*> flags[] = {
        {"Ekle", "EKLE"},   {"Değiştir", "DEGISTIR"}, {"Sil", "SIL"},          {"İncele", "INCELE"},
        {"Liste", "LISTE"}, {"Rapor", "RAPOR"},       {"Tanımlar", "TANIMLAR"}};
    // INCELE is the one flag added hidden, so modelRowOf gives -1 for it until setFieldHidden
    // shows it again.
    for (const auto& [caption, field] : flags)
        grid.addRow(RecordGridRow::checkBox(QString::fromUtf8(caption), QString::fromLatin1(field))
                        .setHidden(QLatin1String(field) == QLatin1String("INCELE")));
    // The last row's caption takes the blue style instead of red, unlike the three text rows
    // above.
    grid.addRow(RecordGridRow::checkBox(QStringLiteral("Yönetici"), QStringLiteral("YONETICI"))
                    .setCaptionStyle(blue));
}

}  // namespace

// init gives each case a fresh data module and dialog, with the user table positioned on ayse.
// cleanup throws away whatever a case typed, so the cases share only the database folder made once
// in initTestCase.
class TestRecordGrid : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once: the temporary registry and its two users live for every case, and their IDs are
    // kept for locate.
    void initTestCase();
    void init();
    void cleanup();

    void modelUnderTester();
    void checkBoxRow_data();
    void checkBoxRow();
    void passwordNeverShown();
    void typingEditsWithoutPosting();
    void enterAndCursorSkipRows();
    void followsTheCurrentRow();
    void auditValuesFormatted();

private:
    // Value-column index of a field's row, looked up through modelRowOf so that hidden rows and
    // the category row are accounted for.
    QModelIndex valueIndex(const QString& field) const {
        return grid_->gridModel()->index(grid_->gridModel()->modelRowOf(field),
                                         RecordGridModel::ValueColumn);
    }
    QString shown(const QString& field) const { return valueIndex(field).data().toString(); }

    std::unique_ptr<test::TempDbFolder> folder_;
    // Database IDs returned by addUser, used with locate to move the user table between the two
    // records.
    int64_t ayse_ = 0, veli_ = 0;
    std::unique_ptr<data::TFrm_DataModule_Firma> dm_;
    // Points into dm_ (its Tbl_Kullanici), so it is only usable while dm_ lives.
    db::Dataset* users_ = nullptr;
    // Owns the dialog; grid_ and ok_ are its Qt children and go with it.
    std::unique_ptr<QDialog> window_;
    RecordGrid* grid_ = nullptr;
    QPushButton* ok_ = nullptr;
};

void TestRecordGrid::initTestCase() {
    folder_ = std::make_unique<test::TempDbFolder>();
    // ayse gets the EKLE and YONETICI rights; followsTheCurrentRow relies on YONETICI being
    // checked for ayse and unchecked for veli.
    ayse_ = folder_->addUser(QStringLiteral("ayse"), kSecret, QStringLiteral("Ayşe Yılmaz"),
                             {QStringLiteral("EKLE"), QStringLiteral("YONETICI")});
    veli_ = folder_->addUser(QStringLiteral("veli"), QStringLiteral("x"),
                             QStringLiteral("Veli Can"), {QStringLiteral("RAPOR")});
}

// A fresh module per case: it connects with the test credentials to the registry file, opens the
// user table and moves it to ayse.
void TestRecordGrid::init() {
    dm_ = std::make_unique<data::TFrm_DataModule_Firma>();
    dm_->setCredentials(test::dbUser(), test::dbPassword());
    dm_->IBDatabase.setDatabaseName(folder_->registryFile());
    dm_->IBDatabase.open();
    users_ = &dm_->Tbl_Kullanici;
    users_->open();
    QVERIFY(users_->locate(QStringLiteral("ID"), ayse_));

    window_ = std::make_unique<QDialog>();
    auto* layout = new QVBoxLayout(window_.get());
    grid_ = new RecordGrid(window_.get());
    grid_->setObjectName(QStringLiteral("cxDBVerticalGrid1"));
    ok_ = new QPushButton(QStringLiteral("Tamam"), window_.get());
    // As the default button, ok_ would take Enter if the grid let the key through; the Enter tests
    // count its clicks to prove it does not.
    ok_->setDefault(true);
    layout->addWidget(grid_);
    layout->addWidget(ok_);
    window_->resize(400, 400);
}

void TestRecordGrid::cleanup() {
    // Nothing a test wrote may reach the database the next test reads.
    window_.reset();
    // The window goes first so the grid and its editor are gone before the dataset they show is
    // cancelled. cancel drops the unposted edit buffer, and the rollback drops anything the
    // module's transaction holds.
    users_->cancel();
    dm_->IBTransaction.rollback();
    dm_.reset();
}

// The tester is attached before any row exists, so every insert, remove and data-change signal
// from here on is checked against the model rules.
void TestRecordGrid::modelUnderTester() {
    RecordGridModel* model = grid_->gridModel();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Closing first lets the model be checked against a closed dataset: empty values and no
    // editable cells.
    users_->close();
    addUserRows(*grid_);
    grid_->setDataset(users_);
    // Category row, then eleven rows less the hidden one.
    QCOMPARE(model->rowCount(), 11);
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("KULLANICI TANIMLARI "));
    QCOMPARE(model->modelRowOf(QStringLiteral("INCELE")), -1);
    QVERIFY(shown(QStringLiteral("KULLANICI_ADI")).isEmpty());  // closed: nothing to show
    QVERIFY(!(model->flags(valueIndex(QStringLiteral("ADI_SOYADI"))) & Qt::ItemIsEditable));

    users_->open();
    // Moving the dataset's cursor is enough for the model to show the new record; setDataset is
    // not called again.
    QVERIFY(users_->locate(QStringLiteral("ID"), veli_));
    QCOMPARE(shown(QStringLiteral("KULLANICI_ADI")), QStringLiteral("veli"));
    QVERIFY(model->flags(valueIndex(QStringLiteral("ADI_SOYADI"))) & Qt::ItemIsEditable);
    // Writes go into the dataset's edit buffer; the cancel below drops both of them.
    QVERIFY(model->setData(valueIndex(QStringLiteral("ADI_SOYADI")), QStringLiteral("Veli Cem")));
    // Check-box rows are written through CheckStateRole, not the display role.
    QVERIFY(model->setData(valueIndex(QStringLiteral("RAPOR")), Qt::Unchecked, Qt::CheckStateRole));
    users_->cancel();
    // Unhiding INCELE inserts its row: 11 rows become 12.
    grid_->setFieldHidden(QStringLiteral("INCELE"), false);
    QCOMPARE(model->rowCount(), 12);
    // An empty category removes the category row, so 12 rows become 11 and row 0 becomes the first
    // field's caption.
    grid_->setCategory(QString());
    QCOMPARE(model->rowCount(), 11);
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Kullanıcı Adı"));
    // Styles: captions of the first rows bold red, values bold blue.
    QCOMPARE(model->index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    QVERIFY(model->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
    // Row 0, column 1 is the value of the first field, drawn with the grid-wide blue value style.
    QCOMPARE(model->index(0, 1).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::blue));
    users_->close();
}

void TestRecordGrid::checkBoxRow_data() {
    // Each data row gives the stored text, whether the box shows checked, and the text after a
    // Space toggle. Only the exact text "True" reads as checked; NULL and lowercase "true" read as
    // unchecked and toggle to "True".
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("shownChecked");
    QTest::addColumn<QString>("afterToggle");
    QTest::newRow("True") << QVariant(QStringLiteral("True")) << true << "False";
    QTest::newRow("False") << QVariant(QStringLiteral("False")) << false << "True";
    QTest::newRow("NULL") << QVariant() << false << "True";
    QTest::newRow("true in small letters") << QVariant(QStringLiteral("true")) << false << "True";
}

void TestRecordGrid::checkBoxRow() {
    QFETCH(QVariant, stored);
    QFETCH(bool, shownChecked);
    QFETCH(QString, afterToggle);

    {
        // Writes veli's LISTE from a separate connection and commits it; an invalid variant
        // becomes a NULL value.
        test::TestDb db(folder_->registryFile());
        db.exec(
            QStringLiteral("UPDATE KULLANICI SET LISTE = :V WHERE ID = :ID"),
            {{QStringLiteral("V"), stored.isValid() ? db::Value(stored.toString()) : db::Value()},
             {QStringLiteral("ID"), veli_}});
        db.commit();
    }
    // Reopening makes the module's dataset read the value just committed by the other connection.
    users_->close();
    users_->open();
    QVERIFY(users_->locate(QStringLiteral("ID"), veli_));
    addUserRows(*grid_);
    grid_->setDataset(users_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));

    const QModelIndex liste = valueIndex(QStringLiteral("LISTE"));
    QCOMPARE(liste.data(Qt::CheckStateRole).toInt() == Qt::Checked, shownChecked);
    // A check-box row shows its state through the check indicator and no text.
    QVERIFY(liste.data().toString().isEmpty());

    // Space on the row toggles it: the text goes into the edit buffer, unposted.
    grid_->focusField(QStringLiteral("LISTE"));
    QCOMPARE(grid_->currentField(), QStringLiteral("LISTE"));
    QTest::keyClick(grid_, Qt::Key_Space);
    QCOMPARE(users_->state(), State::Edit);
    QCOMPARE(users_->asText(QStringLiteral("LISTE")), afterToggle);
    // The check state follows the edit buffer at once, with nothing posted.
    QCOMPARE(liste.data(Qt::CheckStateRole).toInt() == Qt::Checked,
             afterToggle == QLatin1String("True"));
    // And a click on its check box toggles it back.
    QStyleOptionViewItem option;
    // Builds the same style option a view item with a check indicator gets, so subElementRect
    // returns the indicator's rectangle inside the cell and the click lands on the box itself.
    option.initFrom(grid_);
    option.rect = grid_->visualRect(liste);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box =
        grid_->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, grid_);
    QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, box.center());
    // The second toggle undoes the first, e.g. "False" → "True" → "False", and the dataset stays
    // in Edit because nothing was posted.
    QCOMPARE(users_->asText(QStringLiteral("LISTE")), afterToggle == QLatin1String("True")
                                                          ? QStringLiteral("False")
                                                          : QStringLiteral("True"));
    QCOMPARE(users_->state(), State::Edit);
}

void TestRecordGrid::passwordNeverShown() {
    addUserRows(*grid_);
    grid_->setDataset(users_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    const QModelIndex sifre = valueIndex(QStringLiteral("SIFRE"));

    QCOMPARE(sifre.data().toString(), RecordGridModel::passwordMask());
    // An empty edit role means an editor never starts out holding the stored password.
    QVERIFY(sifre.data(Qt::EditRole).toString().isEmpty());
    // The accessibility table is another way the cell's text can leave the grid, so its name is
    // checked too.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid_);
    QVERIFY(table && table->tableInterface());
    QAccessibleInterface* cell = table->tableInterface()->cellAt(sifre.row(), sifre.column());
    QVERIFY(cell);
    QVERIFY(!cell->text(QAccessible::Name).contains(kSecret));

    grid_->focusField(QStringLiteral("SIFRE"));
    auto* editor = qobject_cast<QLineEdit*>(grid_->editor());
    QVERIFY(editor && editor->isVisible());
    QCOMPARE(editor->echoMode(), QLineEdit::Password);
    QVERIFY(editor->text().isEmpty());

    // Each typed character goes into the buffer; the display keeps the mask while SIFRE holds
    // "yeni".
    QTest::keyClicks(editor, QStringLiteral("yeni"));
    QCOMPARE(users_->state(), State::Edit);
    QCOMPARE(users_->asText(QStringLiteral("SIFRE")), QStringLiteral("yeni"));
    QCOMPARE(sifre.data().toString(), RecordGridModel::passwordMask());
    // Emptying the editor again, or Escape, leaves the password as it was.
    for (int i = 0; i < 4; ++i) QTest::keyClick(editor, Qt::Key_Backspace);
    QCOMPARE(users_->asText(QStringLiteral("SIFRE")), kSecret);
    QTest::keyClicks(editor, QStringLiteral("baska"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QCOMPARE(users_->asText(QStringLiteral("SIFRE")), kSecret);

    // An empty password shows nothing at all.
    users_->setField(QStringLiteral("SIFRE"), db::Value());
    // The mask is shown only when the field holds a value; a NULL password shows an empty cell.
    QVERIFY(sifre.data().toString().isEmpty());
}

void TestRecordGrid::typingEditsWithoutPosting() {
    addUserRows(*grid_);
    grid_->setDataset(users_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QSignalSpy okClicked(ok_, &QPushButton::clicked);

    grid_->focusField(QStringLiteral("KULLANICI_ADI"));
    auto* editor = qobject_cast<QLineEdit*>(grid_->editor());
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("ayse"));
    // The editor is filled from the record without writing to it; only a key that changes the text
    // starts the edit.
    QCOMPARE(users_->state(), State::Browse);  // opening the editor changes nothing
    // End moves the text cursor to the end so the typed "2" is appended: "ayse" becomes "ayse2".
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, QStringLiteral("2"));
    QCOMPARE(users_->state(), State::Edit);
    QCOMPARE(users_->asText(QStringLiteral("KULLANICI_ADI")), QStringLiteral("ayse2"));
    QTest::keyClick(editor, Qt::Key_Return);
    // QTRY because the move to the next row after Enter may not happen before keyClick returns.
    QTRY_COMPARE(grid_->currentField(), QStringLiteral("SIFRE"));
    QCOMPARE(okClicked.count(), 0);  // Enter belongs to the grid, not the default button

    // Focus leaving to a button (the window's "Tamam") keeps what was typed, unposted.
    grid_->focusField(QStringLiteral("ADI_SOYADI"));
    editor = qobject_cast<QLineEdit*>(grid_->editor());
    QVERIFY(editor && editor->isVisible());
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Ayse Kaya"));
    // Moving focus to the button ends the editor; what was typed stays in the buffer, unposted.
    ok_->setFocus();
    QCOMPARE(users_->asText(QStringLiteral("ADI_SOYADI")), QStringLiteral("Ayse Kaya"));
    QCOMPARE(users_->state(), State::Edit);
    {
        // A separate connection still reads the committed "ayse", so neither edit reached the
        // database.
        test::TestDb check(folder_->registryFile());
        QCOMPARE(check
                     .scalar(QStringLiteral("SELECT KULLANICI_ADI FROM KULLANICI WHERE ID = :ID"),
                             {{QStringLiteral("ID"), ayse_}})
                     .toText(),
                 QStringLiteral("ayse"));
    }

    users_->cancel();
    // After cancel both rows show the stored values again, so the model follows the buffer being
    // dropped.
    QCOMPARE(shown(QStringLiteral("KULLANICI_ADI")), QStringLiteral("ayse"));
    QCOMPARE(shown(QStringLiteral("ADI_SOYADI")), QStringLiteral("Ayşe Yılmaz"));
}

void TestRecordGrid::enterAndCursorSkipRows() {
    // Rows: category, KULLANICI_ADI, read-only unfocusable ID, hidden INCELE, check-box EKLE,
    // ADI_SOYADI. From KULLANICI_ADI, Enter passes over ID and INCELE and lands on EKLE.
    grid_->setCategory(QStringLiteral("KAYIT"));
    grid_->addRow(
        RecordGridRow::text(QStringLiteral("Kullanıcı Adı"), QStringLiteral("KULLANICI_ADI")));
    grid_->addRow(RecordGridRow::readOnly(QStringLiteral("Kayıt No"), QStringLiteral("ID"))
                      .setFocusable(false));
    grid_->addRow(
        RecordGridRow::checkBox(QStringLiteral("İncele"), QStringLiteral("INCELE")).setHidden());
    grid_->addRow(RecordGridRow::checkBox(QStringLiteral("Ekle"), QStringLiteral("EKLE")));
    grid_->addRow(RecordGridRow::text(QStringLiteral("Adı Soyadı"), QStringLiteral("ADI_SOYADI")));
    grid_->setDataset(users_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QSignalSpy okClicked(ok_, &QPushButton::clicked);
    // An unfocusable row still shows its value.
    QCOMPARE(shown(QStringLiteral("ID")), QString::number(ayse_));

    grid_->focusField(QStringLiteral("KULLANICI_ADI"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // in the open editor
    QTRY_COMPARE(grid_->currentField(), QStringLiteral("EKLE"));
    QTest::keyClick(grid_, Qt::Key_Return);  // a check-box row has no editor
    // On a check-box row Enter moves at once; the editor on the text row opens later, hence
    // QTRY_VERIFY.
    QCOMPARE(grid_->currentField(), QStringLiteral("ADI_SOYADI"));
    QTRY_VERIFY(grid_->isEditing());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The wait gives any queued move time to happen before checking that the last row keeps the
    // cursor.
    QTest::qWait(50);
    QCOMPARE(grid_->currentField(), QStringLiteral("ADI_SOYADI"));  // the last row keeps it
    QCOMPARE(okClicked.count(), 0);
    QCOMPARE(users_->state(), State::Browse);  // nothing was typed

    // The arrow keys pass by the same rows, the category row and the captions included.
    QTest::keyClick(grid_, Qt::Key_Up);
    QCOMPARE(grid_->currentField(), QStringLiteral("EKLE"));
    QTest::keyClick(grid_, Qt::Key_Up);
    QCOMPARE(grid_->currentField(), QStringLiteral("KULLANICI_ADI"));
    QTest::keyClick(grid_, Qt::Key_Up);
    // Up from the first field stays there: the category row is never current, and the column stays
    // the value column.
    QCOMPARE(grid_->currentField(), QStringLiteral("KULLANICI_ADI"));
    QCOMPARE(grid_->currentIndex().column(), int(RecordGridModel::ValueColumn));
    // A click on the unfocusable row does not take the cursor there.
    QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {},
                      grid_->visualRect(valueIndex(QStringLiteral("ID"))).center());
    QCOMPARE(grid_->currentField(), QStringLiteral("KULLANICI_ADI"));

    // With an editor open, a click on another value or focusField lands on that row, not past
    // it; commitEditor writes what is typed and stays.
    grid_->focusField(QStringLiteral("KULLANICI_ADI"));
    QTRY_VERIFY(grid_->isEditing());
    QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {},
                      grid_->visualRect(valueIndex(QStringLiteral("EKLE"))).center());
    QTRY_COMPARE(grid_->currentField(), QStringLiteral("EKLE"));
    grid_->focusField(QStringLiteral("ADI_SOYADI"));
    QTRY_VERIFY(grid_->isEditing());
    grid_->focusField(QStringLiteral("KULLANICI_ADI"));
    QTRY_COMPARE(grid_->currentField(), QStringLiteral("KULLANICI_ADI"));
    QTRY_VERIFY(grid_->isEditing());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    // Called while the editor is open.
    grid_->commitEditor();
    QVERIFY(!grid_->isEditing());
    QCOMPARE(grid_->currentField(), QStringLiteral("KULLANICI_ADI"));
    QVERIFY(users_->asText(QStringLiteral("KULLANICI_ADI")).endsWith(u'x'));
    // Drops the typed "x" so nothing reaches cleanup in the buffer.
    users_->cancel();
}

void TestRecordGrid::followsTheCurrentRow() {
    addUserRows(*grid_);
    grid_->setDataset(users_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QCOMPARE(shown(QStringLiteral("ADI_SOYADI")), QStringLiteral("Ayşe Yılmaz"));
    QCOMPARE(valueIndex(QStringLiteral("YONETICI")).data(Qt::CheckStateRole).toInt(),
             int(Qt::Checked));

    // An editor left open on one user does not carry over to the next.
    grid_->focusField(QStringLiteral("ADI_SOYADI"));
    QVERIFY(grid_->isEditing());
    // Moving to another record closes the open editor without writing to either record; the state
    // stays Browse.
    QVERIFY(users_->locate(QStringLiteral("ID"), veli_));
    QVERIFY(!grid_->isEditing());
    QCOMPARE(shown(QStringLiteral("ADI_SOYADI")), QStringLiteral("Veli Can"));
    QCOMPARE(valueIndex(QStringLiteral("YONETICI")).data(Qt::CheckStateRole).toInt(),
             int(Qt::Unchecked));
    QCOMPARE(users_->state(), State::Browse);

    // A row re-read from the database shows its new values.
    {
        test::TestDb db(folder_->registryFile());
        db.exec(QStringLiteral("UPDATE KULLANICI SET ADI_SOYADI = 'Veli Cem' WHERE ID = :ID"),
                {{QStringLiteral("ID"), veli_}});
        db.commit();
    }
    // refresh re-reads the current record from the database.
    users_->refresh();
    QCOMPARE(shown(QStringLiteral("ADI_SOYADI")), QStringLiteral("Veli Cem"));
    {
        test::TestDb db(folder_->registryFile());
        // Puts the committed name back: the folder outlives this case and cleanup's rollback
        // cannot undo another connection's commit.
        db.exec(QStringLiteral("UPDATE KULLANICI SET ADI_SOYADI = 'Veli Can' WHERE ID = :ID"),
                {{QStringLiteral("ID"), veli_}});
        db.commit();
    }

    // A new row shows its empty values and takes what is typed.
    users_->append();
    QVERIFY(shown(QStringLiteral("KULLANICI_ADI")).isEmpty());
    QVERIFY(grid_->gridModel()->setData(valueIndex(QStringLiteral("KULLANICI_ADI")),
                                        QStringLiteral("yeni")));
    QCOMPARE(users_->state(), State::Insert);
    QCOMPARE(users_->asText(QStringLiteral("KULLANICI_ADI")), QStringLiteral("yeni"));
    users_->cancel();

    users_->close();
    // After close the values are empty and writes are refused.
    QVERIFY(shown(QStringLiteral("ADI_SOYADI")).isEmpty());
    QVERIFY(!grid_->gridModel()->setData(valueIndex(QStringLiteral("ADI_SOYADI")),
                                         QStringLiteral("x")));
}

void TestRecordGrid::auditValuesFormatted() {
    // A separate company database, reached through its own module and not the registry module dm_.
    folder_->addCompany(QStringLiteral("A"), QStringLiteral("A"));
    const QString file = folder_->companyFile(QStringLiteral("A"));
    {
        test::TestDb db(file);
        db.exec(
            QStringLiteral("INSERT INTO TBL_GUNSONU (ID, TARIH, TOPLAM, EKLEYEN, "
                           "EKLEME_TARIH) VALUES (1, '2024-03-05', 1234.5, 'Ayşe Yılmaz', "
                           "'2024-03-05 09:07:09.123')"));
        db.commit();
    }
    data::TFrm_DataModule company;
    company.setCredentials(test::dbUser(), test::dbPassword());
    company.Database.setDatabaseName(file);
    company.Database.open();
    company.Tbl_Gunsonu.open();

    RecordGrid grid;
    grid.setCaptionWidth(130);
    for (const auto& [caption, field] :
         {std::pair{"Ekleme Tarihi", "EKLEME_TARIH"}, std::pair{"Ekleyen Kullanıcı", "EKLEYEN"},
          std::pair{"Güncelleme Tarihi", "DUZENLEME_TARIH"},
          std::pair{"Güncelleyen Kullanıcı", "DUZENLEYEN"}, std::pair{"Tarih", "TARIH"},
          std::pair{"Toplam", "TOPLAM"}})
        grid.addRow(
            RecordGridRow::readOnly(QString::fromUtf8(caption), QString::fromLatin1(field)));
    grid.setDataset(&company.Tbl_Gunsonu);
    // The grid is disabled, so the values are shown without editing through the widget.
    grid.setEnabled(false);
    QCOMPARE(grid.captionWidth(), 130);

    RecordGridModel* m = grid.gridModel();
    // Reads the display text of a field's value column, column 1.
    const auto value = [m](const char* field) {
        return m->index(m->modelRowOf(QString::fromLatin1(field)), 1).data().toString();
    };
    // A timestamp is shown as day.month.year and hours:minutes with a trailing space; its seconds
    // and fraction are dropped.
    QCOMPARE(value("EKLEME_TARIH"), QStringLiteral("05.03.2024 09:07 "));
    QCOMPARE(value("EKLEYEN"), QStringLiteral("Ayşe Yılmaz"));
    // A NULL timestamp gives an empty string, with no trailing space.
    QCOMPARE(value("DUZENLEME_TARIH"), QString());
    // A date-only field shows no time part and no trailing space.
    QCOMPARE(value("TARIH"), QStringLiteral("05.03.2024"));
    // Money is shown with a decimal comma, two places and a trailing space.
    QCOMPARE(value("TOPLAM"), QStringLiteral("0,00 "));  // kept by the database: no lines
    // Read-only rows are not editable, and setData is refused even though the dataset is open, so
    // it stays in Browse.
    QVERIFY(!(m->flags(m->index(0, 1)) & Qt::ItemIsEditable));
    QVERIFY(!m->setData(m->index(0, 1), QStringLiteral("x")));
    QCOMPARE(company.Tbl_Gunsonu.state(), State::Browse);
}

QTEST_MAIN(TestRecordGrid)
#include "tst_recordgrid.moc"
