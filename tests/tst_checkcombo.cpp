// The check-list drop-down: its closed text and id list, toggling rows with the mouse and the
// keyboard while the list stays open, the close-up signal on every way of closing, the Delete
// key, and the number of rows shown.

#include <QAbstractItemView>
#include <QAccessible>
#include <QCompleter>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "widgets/checkcombo.h"

using lumora::widgets::CheckComboBox;

namespace {

// Each test builds its own Form: a top-level window with the combo above a line edit, so focus and
// clicks have a second widget to go to.
struct Form {
    QWidget window;
    CheckComboBox* combo = nullptr;
    QLineEdit* other = nullptr;

    // Entries 0 to 3 get fixed names and tags 3, 7, 12 and 5. Any entry i past those gets the name
    // "Kasa i+1" and tag 100+i, so the 30-entry row ends with "Kasa 30" and tag 129.
    explicit Form(int entries = 4) {
        auto* layout = new QVBoxLayout(&window);
        combo = new CheckComboBox(&window);
        combo->setObjectName(QStringLiteral("cxCheckComboBox1"));
        combo->setAccessibleName(QStringLiteral("Kasa"));
        other = new QLineEdit(&window);
        layout->addWidget(combo);
        layout->addWidget(other);
        layout->addStretch(1);
        window.resize(300, 200);
        // The tags are not in position order: Online, at position 3, has tag 5, below Depo's 12.
        // This lets the rows tell position order from tag order.
        const QList<std::pair<QString, int>> names = {{QStringLiteral("Merkez"), 3},
                                                      {QStringLiteral("Şube"), 7},
                                                      {QStringLiteral("Depo"), 12},
                                                      {QStringLiteral("Online"), 5}};
        for (int i = 0; i < entries; ++i) {
            if (i < names.size())
                combo->addItem(names[i].first, names[i].second);
            else
                combo->addItem(QStringLiteral("Kasa %1").arg(i + 1), 100 + i);
        }
        // Keys and clicks need an active window, so tests that use them call waitShown before
        // doing anything else.
        window.show();
        window.activateWindow();
    }

    bool waitShown() { return QTest::qWaitForWindowActive(&window); }
    QAbstractItemView* list() const { return combo->view(); }
    // The popup counts as open exactly while the combo's view is visible.
    bool popupOpen() const { return list()->isVisible(); }

    // Clicks the centre of the row's visual rectangle, in viewport coordinates. It only works
    // while the popup is open and its rows are laid out.
    void clickRow(int row) {
        const QRect r = list()->visualRect(list()->model()->index(row, 0));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, r.center());
    }
};

}  // namespace

class TestCheckCombo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void closedTextAndIds_data();
    void closedTextAndIds();
    void clickTogglesAndKeepsTheListOpen();
    void closeUpOnEveryClose_data();
    void closeUpOnEveryClose();
    void keyboard();
    void deleteUnchecksAll();
    void atMostTwentyRowsShown_data();
    void atMostTwentyRowsShown();
    void clearStartsAgain();
};

// Whatever order the entries are checked in, the closed text and the ids follow entry position.
// Checking 2, 0, 1 gives "Merkez,Şube,Depo" and "3,7,12".
void TestCheckCombo::closedTextAndIds_data() {
    QTest::addColumn<QList<int>>("check");  // entry positions, in the order they are checked
    QTest::addColumn<QString>("closed");
    QTest::addColumn<QString>("ids");
    QTest::newRow("none") << QList<int>{} << "Tümü"
                          << "";
    QTest::newRow("one") << QList<int>{0} << "Merkez"
                         << "3";
    QTest::newRow("three, checked out of order") << QList<int>{2, 0, 1} << "Merkez,Şube,Depo"
                                                 << "3,7,12";
    // Checking 3 then 1 lists position 1 before position 3, so the ids read "7,5": they are not
    // sorted by tag value.
    QTest::newRow("tags not sorted") << QList<int>{3, 1} << "Şube,Online"
                                     << "7,5";
}

void TestCheckCombo::closedTextAndIds() {
    QFETCH(QList<int>, check);
    QFETCH(QString, closed);
    QFETCH(QString, ids);

    Form form;
    // setChecked needs neither the window shown nor the popup open.
    for (int entry : check) form.combo->setChecked(entry, true);
    QCOMPARE(form.combo->closedText(), closed);
    QCOMPARE(form.combo->checkedIds(), ids);
    // Joining checkedTags with commas must give exactly the checkedIds string, so the two views of
    // the checks agree.
    QStringList tags;
    for (int t : form.combo->checkedTags()) tags << QString::number(t);
    QCOMPARE(tags.join(QLatin1Char(',')), ids);
    // What the closed drop-down shows is also what it reports to assistive tools.
    QCOMPARE(form.combo->currentText(), closed);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(form.combo);
    QVERIFY(a);
    QCOMPARE(a->text(QAccessible::Value), closed);
}

// A click on a row toggles its check while the popup stays open, and no closeUp is emitted until
// the popup actually closes.
void TestCheckCombo::clickTogglesAndKeepsTheListOpen() {
    Form form;
    QVERIFY(form.waitShown());
    QSignalSpy closeUp(form.combo, &CheckComboBox::closeUp);
    form.combo->showPopup();
    QVERIFY(form.popupOpen());

    form.clickRow(1);
    QVERIFY(form.popupOpen());
    QVERIFY(form.combo->isChecked(1));
    // Checking entry 1, then 3, then unchecking 1 leaves only entry 3, whose tag is 5.
    form.clickRow(3);
    form.clickRow(1);
    QVERIFY(form.popupOpen());
    QVERIFY(!form.combo->isChecked(1));
    QCOMPARE(form.combo->checkedIds(), QStringLiteral("5"));
    QCOMPARE(closeUp.count(), 0);
    QCOMPARE(form.combo->currentText(), QStringLiteral("Online"));
}

// Each row names one way of closing the open list. The last two go round the combo's own key
// handling.
void TestCheckCombo::closeUpOnEveryClose_data() {
    QTest::addColumn<QString>("how");
    for (const char* how : {"Enter", "Escape", "F4", "Alt+Up", "hidePopup", "click elsewhere",
                            "closed by the system"})
        QTest::newRow(how) << QString::fromLatin1(how);
}

void TestCheckCombo::closeUpOnEveryClose() {
    QFETCH(QString, how);
    Form form;
    QVERIFY(form.waitShown());
    QSignalSpy closeUp(form.combo, &CheckComboBox::closeUp);
    form.combo->setFocus();

    // Two rounds show closeUp fires on every close, not only the first: after each round the count
    // equals the round number.
    for (int round = 1; round <= 2; ++round) {
        form.combo->showPopup();
        QVERIFY(form.popupOpen());
        // Round 1 checks entry 1 (tag 7) and round 2 checks entry 2 (tag 12), which gives the
        // final "7,12".
        form.clickRow(round);  // entries 1, then 2
        QAbstractItemView* list = form.list();
        if (how == QLatin1String("Enter"))
            QTest::keyClick(list, Qt::Key_Return);
        else if (how == QLatin1String("Escape"))
            QTest::keyClick(list, Qt::Key_Escape);
        else if (how == QLatin1String("F4"))
            QTest::keyClick(list, Qt::Key_F4);
        else if (how == QLatin1String("Alt+Up"))
            QTest::keyClick(list, Qt::Key_Up, Qt::AltModifier);
        else if (how == QLatin1String("hidePopup"))
            form.combo->hidePopup();
        else if (how == QLatin1String("click elsewhere"))
            // The open list holds the mouse: a click elsewhere reaches it outside its area.
            QTest::mouseClick(list->window(), Qt::LeftButton, {}, QPoint(-20, -20));
        else
            list->window()->close();  // as when the program loses the focus
        // QTRY_VERIFY polls, because closing the window or clicking outside may hide the list only
        // after further events are handled.
        QTRY_VERIFY(!form.popupOpen());
        QCOMPARE(closeUp.count(), round);
    }
    // Closing keeps the checks, whichever way it closed.
    QCOMPARE(form.combo->checkedIds(), QStringLiteral("7,12"));
    QCOMPARE(form.combo->currentText(), QStringLiteral("Şube,Depo"));
}

void TestCheckCombo::keyboard() {
    Form form;
    QVERIFY(form.waitShown());
    QSignalSpy closeUp(form.combo, &CheckComboBox::closeUp);
    form.combo->setFocus();

    // Closed, neither arrows nor letters pick an entry.
    QTest::keyClick(form.combo, Qt::Key_Down);
    QTest::keyClick(form.combo, Qt::Key_End);
    QTest::keyClicks(form.combo, QStringLiteral("D"));
    QCOMPARE(form.combo->currentText(), QStringLiteral("Tümü"));
    QVERIFY(!form.popupOpen());

    // Alt+Down opens the list with the keyboard on row 0.
    QTest::keyClick(form.combo, Qt::Key_Down, Qt::AltModifier);
    QVERIFY(form.popupOpen());
    QAbstractItemView* list = form.list();
    QCOMPARE(list->currentIndex().row(), 0);
    // Down then Space checks row 1. Down and Space twice checks and then unchecks row 2, so only
    // tag 7 is left.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Space);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Space);
    QTest::keyClick(list, Qt::Key_Space);  // again: unchecked
    QVERIFY(form.popupOpen());
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(!form.popupOpen());
    QCOMPARE(closeUp.count(), 1);
    QCOMPARE(form.combo->checkedIds(), QStringLiteral("7"));
    QCOMPARE(form.combo->currentText(), QStringLiteral("Şube"));

    // F4 and Space each open the list and Escape closes it. That adds two closeUps, for three in
    // all, and the checks are unchanged.
    QTest::keyClick(form.combo, Qt::Key_F4);
    QVERIFY(form.popupOpen());
    QTest::keyClick(list, Qt::Key_Escape);
    QTest::keyClick(form.combo, Qt::Key_Space);
    QVERIFY(form.popupOpen());
    QTest::keyClick(list, Qt::Key_Escape);
    QCOMPARE(closeUp.count(), 3);
    QCOMPARE(form.combo->checkedIds(), QStringLiteral("7"));
}

void TestCheckCombo::deleteUnchecksAll() {
    Form form;
    QVERIFY(form.waitShown());
    form.combo->setChecked(0, true);
    form.combo->setChecked(2, true);
    form.combo->setFocus();

    QStringList seenByHandler;
    // Records the ids at the moment keyDown reports Delete. The test needs the combo to have
    // cleared its checks already when it emits.
    connect(form.combo, &CheckComboBox::keyDown, form.combo, [&](int key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_Delete) seenByHandler << form.combo->checkedIds();
    });
    QTest::keyClick(form.combo, Qt::Key_Delete);
    // Exactly one Delete emission is expected, and it must see an empty id string.
    QCOMPARE(seenByHandler, QStringList{QString()});
    QCOMPARE(form.combo->checkedTags(), QList<int>{});
    QCOMPARE(form.combo->currentText(), QStringLiteral("Tümü"));
}

// At most twenty rows are in sight: 30 entries still show 20.
void TestCheckCombo::atMostTwentyRowsShown_data() {
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("shown");
    QTest::newRow("5") << 5 << 5;
    QTest::newRow("20") << 20 << 20;
    QTest::newRow("30") << 30 << 20;
}

void TestCheckCombo::atMostTwentyRowsShown() {
    QFETCH(int, entries);
    QFETCH(int, shown);
    Form form(entries);
    // The windows' small font: the list's rows are then lower than its delegate's size hint.
    QFont small = form.window.font();
    small.setPointSize(8);
    form.window.setFont(small);
    QVERIFY(form.waitShown());
    // Being non-editable with no completer is checked here, alongside the row-count test.
    QVERIFY(!form.combo->isEditable());
    QVERIFY(!form.combo->completer());
    form.combo->showPopup();
    QAbstractItemView* list = form.list();
    // A row counts if any part of it meets the viewport, so a partly visible 21st row would make
    // the count fail.
    int rowsInSight = 0;
    for (int row = 0; row < entries; ++row)
        if (list->viewport()->rect().intersects(list->visualRect(list->model()->index(row, 0))))
            ++rowsInSight;
    QCOMPARE(rowsInSight, shown);
    // The first entry is at the top, with the keyboard on it.
    QCOMPARE(list->indexAt(QPoint(5, 2)).row(), 0);
    QCOMPARE(list->currentIndex().row(), 0);
}

void TestCheckCombo::clearStartsAgain() {
    Form form;
    form.combo->setChecked(1, true);
    // The spy is attached after the first check. The count of 1 then means clear() emitted no
    // checksChanged, although it dropped a check, and the later setChecked emitted exactly one.
    QSignalSpy changes(form.combo, &CheckComboBox::checksChanged);
    form.combo->clear();
    QCOMPARE(form.combo->entryCount(), 0);
    QCOMPARE(form.combo->currentText(), QStringLiteral("Tümü"));
    QCOMPARE(form.combo->checkedIds(), QString());
    // Positions start again at 0 after clear(), so position 1 is "Banka 2" with tag 42.
    form.combo->addItem(QStringLiteral("Banka 1"), 41);
    form.combo->addItem(QStringLiteral("Banka 2"), 42);
    form.combo->setChecked(1, true);
    QCOMPARE(form.combo->description(1), QStringLiteral("Banka 2"));
    QCOMPARE(form.combo->tag(1), 42);
    QCOMPARE(form.combo->checkedIds(), QStringLiteral("42"));
    QCOMPARE(form.combo->currentText(), QStringLiteral("Banka 2"));
    QCOMPARE(changes.count(), 1);
}

// QTEST_MAIN builds the application object and runs each private slot as a test. The moc include
// is needed because Q_OBJECT is declared in this .cpp.
QTEST_MAIN(TestCheckCombo)
#include "tst_checkcombo.moc"
