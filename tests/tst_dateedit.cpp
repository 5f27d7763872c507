// The date editor: typed texts and what they become, the shown format, the calendar's
// buttons, the Delete key, and the bindings to an in-memory record and to a dataset field.

#include <QAccessible>
#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "data/datamodules.h"
#include "db/error.h"
#include "support/dbfixture.h"
#include "widgets/dateedit.h"
#include "widgets/dateeditrecord.h"

using namespace lumora;
using widgets::DateEdit;
using widgets::DateRecord;

namespace {

// An editor in a shown window, beside a second control that can take the focus away.
struct Form {
    // The window is a member and every child is created with it as parent, so the label, editor
    // and button are destroyed together with the Form.
    QWidget window;
    DateEdit* edit = nullptr;
    QPushButton* other = nullptr;

    Form() {
        auto* layout = new QVBoxLayout(&window);
        auto* label = new QLabel(QStringLiteral("Tarih :"), &window);
        edit = new DateEdit(&window);
        // The editor gets an object name that the tests never look it up by; they reach it through
        // the edit pointer instead.
        edit->setObjectName(QStringLiteral("cxDBDateEdit1"));
        // Making the editor the label's buddy is what namedByItsCaption relies on: the editor's
        // accessible name is expected to be the caption "Tarih :".
        label->setBuddy(edit);
        other = new QPushButton(QStringLiteral("Listele"), &window);
        layout->addWidget(label);
        layout->addWidget(edit);
        layout->addWidget(other);
        // The window is shown and activated so that focus changes and key clicks reach the editor;
        // every test that types or moves focus first checks waitShown.
        window.show();
        window.activateWindow();
    }

    // Returns false if the window does not become active within QTest's default wait; callers wrap
    // it in QVERIFY so that a test never types into a window without focus.
    bool waitShown() { return QTest::qWaitForWindowActive(&window); }

    // Empties the mask from the first position, as a user selecting all and pressing
    // Backspace, then types the digits.
    void type(const QString& digits) {
        edit->setFocus();
        edit->selectAll();
        // With the whole text selected, Backspace empties every mask position, so digits left from
        // the held date cannot mix with the newly typed ones.
        QTest::keyClick(edit, Qt::Key_Backspace);
        // The cursor goes back to the first position so that the digits fill the day first, then
        // the month, then the year.
        edit->setCursorPosition(0);
        QTest::keyClicks(edit, digits);
    }
};

}  // namespace

class TestDateEdit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void typedText_data();
    void typedText();
    void shownInProgramFormat();
    void namedByItsCaption();
    void calendarButtons_data();
    void calendarButtons();
    void calendarDayPicked();
    void deleteClears();
    void boundToRecord();
    void boundToDataset();
};

void TestDateEdit::initTestCase() {
    // Qt's own Turkish short date is d.MM.yyyy: the editor must not follow it.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
}

// Each row starts from the held date 2020-01-01; a refused row expects the editor still to hold
// that date, with its typed text left on screen.
void TestDateEdit::typedText_data() {
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QDate>("expected");  // what the editor holds afterwards
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("shown");  // its text after Enter

    const QDate held(2020, 1, 1);
    QTest::newRow("whole date") << "05032024" << QDate(2024, 3, 5) << false << "05.03.2024";
    QTest::newRow("leap day") << "29022024" << QDate(2024, 2, 29) << false << "29.02.2024";
    QTest::newRow("last day") << "31122025" << QDate(2025, 12, 31) << false << "31.12.2025";
    // Typing nothing clears the editor: Enter accepts the empty date, which shows as the bare mask
    // and counts as one change from 2020-01-01.
    QTest::newRow("emptied") << "" << QDate() << false << "__.__.____";
    QTest::newRow("31 February") << "31022024" << held << true << "31.02.2024";
    QTest::newRow("29.02 of a common year") << "29022023" << held << true << "29.02.2023";
    QTest::newRow("31 April") << "31042024" << held << true << "31.04.2024";
    QTest::newRow("month 13") << "01132024" << held << true << "01.13.2024";
    QTest::newRow("all zeros") << "00000000" << held << true << "00.00.0000";
    // Refused rows keep exactly what was typed, with underscores for the positions never filled;
    // for example, "1503202" leaves the last year position as "_".
    QTest::newRow("year short of a digit") << "1503202" << held << true << "15.03.202_";
    QTest::newRow("day only") << "15" << held << true << "15.__.____";
    QTest::newRow("one digit") << "1" << held << true << "1_.__.____";
}

void TestDateEdit::typedText() {
    QFETCH(QString, digits);
    QFETCH(QDate, expected);
    QFETCH(bool, refused);
    QFETCH(QString, shown);

    Form form;
    QVERIFY(form.waitShown());
    // The held date is set before the spies are created, so this first change is not counted.
    form.edit->setDate(QDate(2020, 1, 1));
    QSignalSpy changed(form.edit, &DateEdit::dateChanged);
    QSignalSpy refusals(form.edit, &DateEdit::inputRefused);

    form.type(digits);
    QTest::keyClick(form.edit, Qt::Key_Return);

    QCOMPARE(form.edit->date(), expected);
    // A change is expected only when the held date moved: accepted rows and "emptied" give one,
    // and refused rows, which keep 2020-01-01, give none.
    QCOMPARE(changed.count(), expected == QDate(2020, 1, 1) ? 0 : 1);
    QCOMPARE(refusals.count(), refused ? 1 : 0);
    // The hint is expected to be empty exactly when nothing was refused, and so it is reset or
    // never set for accepted input.
    QCOMPARE(form.edit->refusalHint().isEmpty(), !refused);
    QCOMPARE(form.edit->displayText(), shown);
    if (refused) {
        QVERIFY(form.edit->refusalHint().contains(QStringLiteral("gg.aa.yyyy")));
        // Enter keeps the typed text for correction; leaving the editor shows the held date.
        QVERIFY(form.edit->hasFocus());
        // Moving focus to the other button makes the editor lose focus. For a refused text, this
        // is expected to raise a second refusal and to put back the text of the held date.
        form.other->setFocus();
        QCOMPARE(form.edit->date(), expected);
        QCOMPARE(form.edit->text(), QStringLiteral("01.01.2020"));
        QCOMPARE(refusals.count(), 2);
    }
}

// The editor is never shown here, so the format of displayText does not depend on a window, on
// focus or on the Turkish default locale.
void TestDateEdit::shownInProgramFormat() {
    DateEdit edit;
    edit.setDate(QDate(2024, 3, 5));
    QCOMPARE(edit.displayText(), QStringLiteral("05.03.2024"));
    // Only the day of the date-time is kept: the time 23:59:58 does not move the date to the next
    // day.
    edit.setDateTime(QDateTime(QDate(2025, 11, 9), QTime(23, 59, 58)));
    QCOMPARE(edit.date(), QDate(2025, 11, 9));
    QCOMPARE(edit.displayText(), QStringLiteral("09.11.2025"));
    edit.setDate(QDate(2025, 2, 30));  // no such day: the editor is cleared
    QVERIFY(edit.date().isNull());
    QCOMPARE(edit.displayText(), QStringLiteral("__.__.____"));
}

void TestDateEdit::namedByItsCaption() {
    Form form;
    form.edit->setDate(QDate(2024, 3, 5));
    // The accessible name comes from the buddy label set up in Form, and the value comes from the
    // displayed text.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(form.edit);
    QVERIFY(a);
    QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Tarih :"));
    QCOMPARE(a->text(QAccessible::Value), QStringLiteral("05.03.2024"));
}

// openWithF4 chooses how the popup is opened, so the rows between them use both F4 and Alt+Down.
void TestDateEdit::calendarButtons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QDate>("expected");
    QTest::addColumn<bool>("openWithF4");
    QTest::newRow("Temizle") << "btnTemizle" << QDate() << true;
    // Today's date is computed when the row is built, so a run that crosses midnight between
    // building the row and the click would see a different day.
    QTest::newRow("Şimdi") << "btnSimdi" << QDate::currentDate() << false;
    QTest::newRow("Bugün") << "btnBugun" << QDate::currentDate() << true;
}

void TestDateEdit::calendarButtons() {
    QFETCH(QString, button);
    QFETCH(QDate, expected);
    QFETCH(bool, openWithF4);

    Form form;
    QVERIFY(form.waitShown());
    // Starting from 2001-02-03 means that each button's result differs from the held date, so an
    // ignored click fails the comparison.
    form.edit->setDate(QDate(2001, 2, 3));
    form.edit->setFocus();
    if (openWithF4)
        QTest::keyClick(form.edit, Qt::Key_F4);
    else
        QTest::keyClick(form.edit, Qt::Key_Down, Qt::AltModifier);
    QVERIFY(form.edit->isCalendarVisible());
    // The buttons are found by object name among the editor's descendants, which means the popup
    // is built as a child of the editor.
    auto* b = form.edit->findChild<QPushButton*>(button);
    QVERIFY(b);
    QVERIFY(b->isVisible());
    QTest::mouseClick(b, Qt::LeftButton);

    // Each of the buttons is expected to close the popup as well as set or clear the date.
    QVERIFY(!form.edit->isCalendarVisible());
    QCOMPARE(form.edit->date(), expected);
    // A null date shows as the empty mask; any other date shows as dd.MM.yyyy, for example
    // 05.03.2024.
    QCOMPARE(form.edit->displayText(), expected.isNull()
                                           ? QStringLiteral("__.__.____")
                                           : expected.toString(QStringLiteral("dd.MM.yyyy")));
}

void TestDateEdit::calendarDayPicked() {
    Form form;
    QVERIFY(form.waitShown());
    form.edit->setFocus();
    QTest::keyClick(form.edit, Qt::Key_F4);
    // The popup's calendar is looked up by its object name "calendar" under the editor.
    auto* calendar = form.edit->findChild<QCalendarWidget*>(QStringLiteral("calendar"));
    QVERIFY(calendar && calendar->isVisible());
    QCOMPARE(calendar->selectedDate(), QDate::currentDate());  // an empty editor starts today
    calendar->setSelectedDate(QDate(2024, 5, 17));
    // After opening, keyboard focus is expected to sit inside the calendar, so Return is sent to
    // the focused widget to pick the selected day.
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus && calendar->isAncestorOf(focus));
    QTest::keyClick(focus, Qt::Key_Return);
    QVERIFY(!form.edit->isCalendarVisible());
    QCOMPARE(form.edit->date(), QDate(2024, 5, 17));
    QCOMPARE(form.edit->text(), QStringLiteral("17.05.2024"));
}

void TestDateEdit::deleteClears() {
    Form form;
    QVERIFY(form.waitShown());
    form.edit->setDate(QDate(2024, 3, 5));
    form.edit->setFocus();
    // Position 4 lies inside the month part, yet Delete is expected to clear the whole date rather
    // than a single digit.
    form.edit->setCursorPosition(4);
    QSignalSpy changed(form.edit, &DateEdit::dateChanged);
    QTest::keyClick(form.edit, Qt::Key_Delete);
    QVERIFY(form.edit->date().isNull());
    QCOMPARE(changed.count(), 1);
    // The first argument of the single dateChanged emission is the new date, which is null here.
    QVERIFY(changed.at(0).at(0).toDate().isNull());
    QCOMPARE(form.edit->displayText(), QStringLiteral("__.__.____"));
}

void TestDateEdit::boundToRecord() {
    DateRecord sorgu(QStringLiteral("Tbl_Sorgu"),
                     {QStringLiteral("ILK_TARIH"), QStringLiteral("SON_TARIH")});
    Form form;
    QVERIFY(form.waitShown());
    // The record declares its fields in upper case while the editor is bound with "ilk_tarih"; the
    // test expects the binding to succeed and to follow ILK_TARIH.
    form.edit->bindField(&sorgu, QStringLiteral("ilk_tarih"));
    QVERIFY(form.edit->date().isNull());

    // The record keeps dates only.
    sorgu.setDateTime(QStringLiteral("ILK_TARIH"), QDateTime(QDate(2024, 3, 1), QTime(14, 30)));
    QCOMPARE(sorgu.date(QStringLiteral("ILK_TARIH")), QDate(2024, 3, 1));
    QCOMPARE(form.edit->text(), QStringLiteral("01.03.2024"));
    // Writing the other field of the record must leave this editor on its own field's value.
    sorgu.setDate(QStringLiteral("SON_TARIH"), QDate(2024, 3, 31));
    QCOMPARE(form.edit->date(), QDate(2024, 3, 1));

    // No Enter follows the typing: the valid date reaches the record while it is being typed.
    form.type(QStringLiteral("15032024"));
    QCOMPARE(sorgu.date(QStringLiteral("ILK_TARIH")), QDate(2024, 3, 15));
    // The refused 31.02.2024 never reaches the record; even after focus leaves, ILK_TARIH keeps
    // the last accepted 15.03.2024.
    form.type(QStringLiteral("31022024"));
    form.other->setFocus();
    QCOMPARE(sorgu.date(QStringLiteral("ILK_TARIH")), QDate(2024, 3, 15));

    form.edit->setFocus();
    // Delete nulls only the bound field; SON_TARIH keeps 31.03.2024.
    QTest::keyClick(form.edit, Qt::Key_Delete);
    QVERIFY(sorgu.isNull(QStringLiteral("ILK_TARIH")));
    QCOMPARE(sorgu.date(QStringLiteral("SON_TARIH")), QDate(2024, 3, 31));

    sorgu.setDate(QStringLiteral("ILK_TARIH"), QDate(2024, 4, 1));
    // clear() nulls every field of the record, and the bound editor follows it even though it just
    // held 01.04.2024.
    sorgu.clear();
    QVERIFY(form.edit->date().isNull());
    QVERIFY(sorgu.isNull(QStringLiteral("SON_TARIH")));

    // Binding to a field that the record does not have throws DbError; it is not ignored silently.
    QVERIFY_THROWS_EXCEPTION(db::DbError, form.edit->bindField(&sorgu, QStringLiteral("TARIH")));
}

void TestDateEdit::boundToDataset() {
    test::TempDbFolder folder;
    folder.addCompany(QStringLiteral("A"), QStringLiteral("A"));
    const QString file = folder.companyFile(QStringLiteral("A"));
    {
        test::TestDb setup(file);
        setup.exec(QStringLiteral("INSERT INTO TBL_GUNSONU (ID, TARIH) VALUES (1, '2024-03-05')"));
        setup.exec(QStringLiteral("INSERT INTO TBL_GUNSONU (ID, TARIH) VALUES (2, NULL)"));
    }
    // The data module opens its Database on the company file with the test credentials;
    // Tbl_Gunsonu itself stays closed until header.open().
    data::TFrm_DataModule dm;
    dm.setCredentials(test::dbUser(), test::dbPassword());
    dm.Database.setDatabaseName(file);
    dm.Database.open();
    db::Dataset& header = dm.Tbl_Gunsonu;

    Form form;
    QVERIFY(form.waitShown());
    // The editor is bound while the dataset is still closed, so the binding must react to the
    // dataset opening later.
    form.edit->bindField(&header, QStringLiteral("TARIH"));
    QVERIFY(form.edit->isReadOnly());  // closed dataset: nothing to show or write

    header.open();
    QVERIFY(header.locate(QStringLiteral("ID"), 1));
    QVERIFY(!form.edit->isReadOnly());
    QCOMPARE(form.edit->text(), QStringLiteral("05.03.2024"));
    // Moving to the row with the null date must empty the editor, not keep the previous row's
    // value.
    QVERIFY(header.locate(QStringLiteral("ID"), 2));
    QVERIFY(form.edit->date().isNull());
    // Going back to row 1 shows its date again, so the empty value of row 2 did not stick.
    QVERIFY(header.locate(QStringLiteral("ID"), 1));
    QCOMPARE(form.edit->date(), QDate(2024, 3, 5));

    // Typing writes into the edit buffer; nothing is posted.
    form.type(QStringLiteral("07032024"));
    // Typing put the dataset into Edit state by itself; the test never calls edit() before it.
    QCOMPARE(header.state(), db::Dataset::State::Edit);
    QCOMPARE(header.asDate(QStringLiteral("TARIH")), QDate(2024, 3, 7));
    form.edit->setFocus();
    QTest::keyClick(form.edit, Qt::Key_Delete);
    QVERIFY(header.isNull(QStringLiteral("TARIH")));
    // cancel() throws away the buffer with both the typed date and the cleared value, and the
    // editor returns to the stored 2024-03-05.
    header.cancel();
    QCOMPARE(form.edit->date(), QDate(2024, 3, 5));

    // A value written by the window into the buffer shows at once.
    header.edit();
    // The value is written through the dataset, not the editor; the editor is expected to show it
    // without any focus change.
    header.setField(QStringLiteral("TARIH"), QDate(2024, 12, 31));
    QCOMPARE(form.edit->text(), QStringLiteral("31.12.2024"));
    header.cancel();

    // Closing the dataset returns the editor to its unbound look: empty and read-only.
    header.close();
    QVERIFY(form.edit->date().isNull());
    QVERIFY(form.edit->isReadOnly());
}

// QTEST_MAIN supplies main() with a QApplication; the moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(TestDateEdit)
#include "tst_dateedit.moc"
