// Money, number, date and time texts.

#include <QTest>
#include <limits>

#include "core/clock.h"
#include "core/formats.h"

using namespace lumora::fmt;

// Each test slot is paired with a _data slot that adds rows, and QtTest runs the slot once per
// row, reading the row's columns through QFETCH.
class TestFormats : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formatMoney_data();
    void formatMoney();
    void parseMoney_data();
    void parseMoney();
    void formatInteger_data();
    void formatInteger();
    void formatDate_data();
    void formatDate();
    void parseDate_data();
    void parseDate();
    void times_data();
    void times();
    void formatTimestamp_data();
    void formatTimestamp();
    void monthOfTheClock_data();
    void monthOfTheClock();
};

void TestFormats::formatMoney_data() {
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("expected");

    // Money text uses a comma for decimals and dots between groups of three, and ends in a
    // trailing blank: 123450 cents becomes "1.234,50 ". parseMoney accepts that trailing blank
    // back.
    QTest::newRow("zero") << qint64(0) << "0,00 ";
    QTest::newRow("one cent") << qint64(1) << "0,01 ";
    QTest::newRow("ten cents") << qint64(10) << "0,10 ";
    QTest::newRow("one") << qint64(100) << "1,00 ";
    QTest::newRow("below a thousand") << qint64(99999) << "999,99 ";
    QTest::newRow("a thousand") << qint64(100000) << "1.000,00 ";
    QTest::newRow("1234.5") << qint64(123450) << "1.234,50 ";
    QTest::newRow("millions") << qint64(123456789) << "1.234.567,89 ";
    QTest::newRow("negative") << qint64(-500) << "-5,00 ";
    // The sign is kept even when the whole part is zero: -1 cent gives "-0,01 ", not "0,01 ".
    QTest::newRow("negative cent") << qint64(-1) << "-0,01 ";
    QTest::newRow("negative grouped") << qint64(-123456789) << "-1.234.567,89 ";
    // kMaxMoneyCents is the largest NUMERIC(15,2) amount in cents, 999999999999999, so the text
    // has thirteen whole digits and two decimals.
    QTest::newRow("largest NUMERIC(15,2)") << qint64(kMaxMoneyCents) << "9.999.999.999.999,99 ";
    QTest::newRow("smallest NUMERIC(15,2)") << qint64(-kMaxMoneyCents) << "-9.999.999.999.999,99 ";
    // int64 min has no positive counterpart in int64, yet all of its digits must still come out.
    // It lies outside ±kMaxMoneyCents, so formatMoney skips the read-back for it.
    QTest::newRow("int64 min") << std::numeric_limits<qint64>::min()
                               << "-92.233.720.368.547.758,08 ";
}

void TestFormats::formatMoney() {
    QFETCH(qint64, cents);
    QFETCH(QString, expected);
    QCOMPARE(lumora::fmt::formatMoney(cents), expected);
    // What the program shows, it reads back as the same amount.
    if (cents >= -kMaxMoneyCents && cents <= kMaxMoneyCents) {
        // Only amounts within ±kMaxMoneyCents are read back, because parseMoney refuses anything
        // larger as too large, as the 10^13 rows of parseMoney_data show.
        QCOMPARE(lumora::fmt::parseMoney(expected), std::optional<int64_t>(cents));
    }
}

void TestFormats::parseMoney_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("errorPart");  // a part of moneyParseError() for a refusal

    // Accepted rows carry an empty errorPart, and refused rows carry zero cents. parseMoney never
    // compares those cents because the optional is empty.
    auto ok = [](const char* name, const QString& text, qint64 cents) {
        QTest::newRow(name) << text << true << cents << QString();
    };
    auto bad = [](const char* name, const QString& text, const QString& errorPart) {
        QTest::newRow(name) << text << false << qint64(0) << errorPart;
    };

    // One decimal digit counts as tenths, so "1234,5" gives 5 tenths, which is 50 cents, for
    // 123450 in all.
    ok("one decimal", "1234,5", 123450);
    ok("grouped", "1.234,50", 123450);
    ok("grouped without decimals", "1.234", 123400);
    ok("two groups", "1.234.567,89", 123456789);
    ok("negative whole", "-5", -500);
    ok("negative grouped", "-1.234,05", -123405);
    ok("blanks around", " 12 ", 1200);
    ok("shown form with trailing blank", "1.234,50 ", 123450);
    ok("zero", "0", 0);
    ok("negative zero", "-0", 0);
    // A comma with digits on only one side is accepted: ",5" gives 50 and "5," gives 500. A comma
    // with no digits at all is refused.
    ok("only decimals", ",5", 50);
    ok("comma without decimals", "5,", 500);
    ok("leading zeros", "007,10", 710);
    // Leading zeros do not count toward the size limit. These twenty digits still come to 1, which
    // is 100 cents.
    ok("many leading zeros", "00000000000000000001", 100);
    ok("largest", "9.999.999.999.999,99", kMaxMoneyCents);
    ok("largest ungrouped negative", "-9999999999999,99", -kMaxMoneyCents);

    // Each of these is only a part of moneyParseError's text. The test checks that the message
    // contains it, not that the message equals it.
    const QString notAmount = QStringLiteral("geçerli bir tutar değil");
    const QString decimals = QStringLiteral("en çok iki basamak");
    const QString grouping = QStringLiteral("üçer basamak");
    const QString tooLarge = QStringLiteral("çok büyük");
    bad("empty", "", QStringLiteral("Tutar yazılmadı"));
    bad("blanks only", "   ", QStringLiteral("Tutar yazılmadı"));
    bad("letter", "12a", QStringLiteral("\"12a\" geçerli bir tutar değil."));
    bad("two commas", "1,2,3", notAmount);
    bad("minus alone", "-", notAmount);
    bad("comma alone", ",", notAmount);
    bad("double minus", "--5", notAmount);
    bad("plus sign", "+5", notAmount);
    bad("minus after", "5-", notAmount);
    bad("blank after minus", "- 5", notAmount);
    bad("blank inside", "1 234", notAmount);
    bad("exponent", "1e5", notAmount);
    bad("dot in decimals", "1,5.0", notAmount);
    // Only ASCII digits count. These Arabic-Indic digits are refused as not an amount, even though
    // they are digits.
    bad("non-ASCII digits", QString::fromUtf8("\u0661\u0662"), notAmount);
    bad("three decimals", "0,005", decimals);
    bad("three decimals, zero last", "1,500", decimals);
    // A dot is only ever a group separator. "1.23" is therefore refused for a short group, not
    // read as 1,23.
    bad("dot as decimal", "1.23", grouping);
    bad("dot as decimal, one digit", "12.5", grouping);
    bad("group of four", "1.2345,00", grouping);
    bad("first group of four", "1234.567", grouping);
    bad("leading dot", ".5", grouping);
    bad("trailing dot", "1.234.", grouping);
    bad("two dots", "1..234", grouping);
    // 10^13 whole units is 10^15 cents, exactly one past kMaxMoneyCents, the smallest whole amount
    // that is too large.
    bad("10^13", "10000000000000", tooLarge);
    bad("10^13 grouped", "10.000.000.000.000,00", tooLarge);
    bad("-10^13", "-10000000000000", tooLarge);
    // A number beyond int64 is still reported as too large, not refused as not an amount.
    bad("beyond int64", "99999999999999999999999", tooLarge);
}

void TestFormats::parseMoney() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(qint64, cents);
    QFETCH(QString, errorPart);

    // parseMoney and moneyParseError are checked on the same text. Accepted text must give an
    // empty error, and refused text must give an error holding the row's part.
    const std::optional<int64_t> parsed = lumora::fmt::parseMoney(text);
    QCOMPARE(parsed.has_value(), accepted);
    const QString error = moneyParseError(text);
    if (accepted) {
        QCOMPARE(*parsed, cents);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    } else {
        QVERIFY2(error.contains(errorPart), qPrintable(error));
    }
}

void TestFormats::formatInteger_data() {
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << qint64(0) << "0";
    QTest::newRow("three digits") << qint64(999) << "999";
    // formatInteger groups digits the same way as money, but has no decimals and no trailing
    // blank.
    QTest::newRow("four digits") << qint64(1000) << "1.000";
    QTest::newRow("seven digits") << qint64(1234567) << "1.234.567";
    QTest::newRow("negative") << qint64(-1234) << "-1.234";
    QTest::newRow("negative three digits") << qint64(-123) << "-123";
    QTest::newRow("int64 max") << std::numeric_limits<qint64>::max() << "9.223.372.036.854.775.807";
    QTest::newRow("int64 min") << std::numeric_limits<qint64>::min()
                               << "-9.223.372.036.854.775.808";
}

void TestFormats::formatInteger() {
    QFETCH(qint64, value);
    QFETCH(QString, expected);
    QCOMPARE(lumora::fmt::formatInteger(value), expected);
}

void TestFormats::formatDate_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected");
    QTest::newRow("padded") << QDate(2024, 3, 5) << "05.03.2024";
    QTest::newRow("end of year") << QDate(2024, 12, 31) << "31.12.2024";
    QTest::newRow("leap day") << QDate(2024, 2, 29) << "29.02.2024";
    // The year is padded to four digits, so 987 becomes "0987".
    QTest::newRow("small year") << QDate(987, 6, 7) << "07.06.0987";
    // An invalid date gives an empty text.
    QTest::newRow("invalid") << QDate() << "";
}

void TestFormats::formatDate() {
    QFETCH(QDate, date);
    QFETCH(QString, expected);
    QCOMPARE(lumora::fmt::formatDate(date), expected);
}

void TestFormats::parseDate_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected");  // invalid: refused

    QTest::newRow("two-digit day and month") << "05.03.2024" << QDate(2024, 3, 5);
    // The day and month may have one or two digits, but the year must have exactly four. The rows
    // below refuse two-digit and five-digit years and a three-digit day.
    QTest::newRow("one-digit day and month") << "5.3.2024" << QDate(2024, 3, 5);
    QTest::newRow("blanks around") << " 31.12.1999 " << QDate(1999, 12, 31);
    QTest::newRow("leap day") << "29.02.2024" << QDate(2024, 2, 29);
    // Dates that do not exist are refused, not rolled over into the next month.
    QTest::newRow("no leap day") << "29.02.2023" << QDate();
    QTest::newRow("April 31") << "31.04.2024" << QDate();
    QTest::newRow("day zero") << "00.01.2024" << QDate();
    QTest::newRow("month 13") << "05.13.2024" << QDate();
    // Year zero is refused, even though it has four digits.
    QTest::newRow("year zero") << "01.01.0000" << QDate();
    QTest::newRow("slashes") << "05/03/2024" << QDate();
    QTest::newRow("two-digit year") << "05.03.24" << QDate();
    QTest::newRow("five-digit year") << "05.03.02024" << QDate();
    QTest::newRow("three-digit day") << "005.03.2024" << QDate();
    QTest::newRow("year first") << "2024.03.05" << QDate();
    QTest::newRow("four parts") << "05.03.2024.1" << QDate();
    QTest::newRow("empty part") << "05..2024" << QDate();
    QTest::newRow("letters") << "a.b.cccc" << QDate();
    QTest::newRow("sign") << "+5.3.2024" << QDate();
    QTest::newRow("empty") << "" << QDate();
}

void TestFormats::parseDate() {
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    const std::optional<QDate> parsed = lumora::fmt::parseDate(text);
    QCOMPARE(parsed.has_value(), expected.isValid());
    if (parsed) {
        QCOMPARE(*parsed, expected);
        // Formatting a parsed date and parsing the result again gives the same date, so the shown
        // form reads back.
        QCOMPARE(lumora::fmt::parseDate(lumora::fmt::formatDate(*parsed)), parsed);
    }
}

void TestFormats::times_data() {
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("longText");
    QTest::addColumn<QString>("shortText");
    // Long times have no trailing blank, but short ones end in a blank like money does.
    QTest::newRow("midnight") << QTime(0, 0, 0) << "00:00:00"
                              << "00:00 ";
    QTest::newRow("morning, padded") << QTime(9, 5, 7) << "09:05:07"
                                     << "09:05 ";
    // Seconds and milliseconds are cut off, not rounded: 13:00:59.999 shows as "13:00 ", not
    // "13:01 ".
    QTest::newRow("afternoon, 24-hour") << QTime(13, 0, 59, 999) << "13:00:59"
                                        << "13:00 ";
    QTest::newRow("last second") << QTime(23, 59, 59) << "23:59:59"
                                 << "23:59 ";
    QTest::newRow("invalid") << QTime() << ""
                             << "";
}

void TestFormats::times() {
    QFETCH(QTime, time);
    QFETCH(QString, longText);
    QFETCH(QString, shortText);
    QCOMPARE(formatTime(time), longText);
    QCOMPARE(formatShortTime(time), shortText);
}

void TestFormats::formatTimestamp_data() {
    QTest::addColumn<QDateTime>("stamp");
    QTest::addColumn<QString>("expected");
    // A timestamp is the date text, a blank, then the short time with its trailing blank. The
    // milliseconds here do not show.
    QTest::newRow("afternoon") << QDateTime(QDate(2024, 3, 5), QTime(14, 7, 33, 123))
                               << "05.03.2024 14:07 ";
    QTest::newRow("just after midnight")
        << QDateTime(QDate(2023, 12, 31), QTime(0, 1)) << "31.12.2023 00:01 ";
    QTest::newRow("invalid") << QDateTime() << "";
}

void TestFormats::formatTimestamp() {
    QFETCH(QDateTime, stamp);
    QFETCH(QString, expected);
    QCOMPARE(lumora::fmt::formatTimestamp(stamp), expected);
}

// The current month as the list and report windows take it, through a fixed clock.
void TestFormats::monthOfTheClock_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    // 2024 is a leap year, so the last day of February is the 29th. The 2025 row ends on the 28th.
    QTest::newRow("leap February") << QDate(2024, 2, 10) << QDate(2024, 2, 1) << QDate(2024, 2, 29);
    QTest::newRow("February") << QDate(2025, 2, 28) << QDate(2025, 2, 1) << QDate(2025, 2, 28);
    QTest::newRow("March") << QDate(2025, 3, 15) << QDate(2025, 3, 1) << QDate(2025, 3, 31);
    QTest::newRow("December") << QDate(2023, 12, 31) << QDate(2023, 12, 1) << QDate(2023, 12, 31);
}

void TestFormats::monthOfTheClock() {
    QFETCH(QDate, today);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    // The fixed clock is set to the last millisecond of the day. This checks that today() still
    // gives that day and does not roll over.
    lumora::clock::setFixedNow(QDateTime(today, QTime(23, 59, 59, 999)));
    QCOMPARE(lumora::clock::today(), today);
    QCOMPARE(lumora::clock::firstDayOfMonth(lumora::clock::today()), first);
    QCOMPARE(lumora::clock::lastDayOfMonth(lumora::clock::today()), last);
    // An invalid QDateTime returns the clock to real time. Without this reset, later tests in the
    // same run would read the fixed time. The five-second check confirms that now() follows the
    // system clock again.
    lumora::clock::setFixedNow(QDateTime());
    QVERIFY(qAbs(lumora::clock::now().secsTo(QDateTime::currentDateTime())) < 5);
}

// The tests run with a QCoreApplication only, because none of them opens a window.
QTEST_GUILESS_MAIN(TestFormats)
#include "tst_formats.moc"
