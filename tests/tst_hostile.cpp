// Hostile input to every parser of the program: amounts and dates as typed, the INI files of the
// "Ayarlar" folder read as bytes, the remembered password, the company file name (DATA_YOL), the
// named-parameter parser (with the statements the program writes) and the texts of the .xls
// writer (read back by xlrd through tests/xls_read.py). Each row gives the exact value or the
// exact refusal.

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <limits>
#include <memory>
#include <stdexcept>

#include "core/formats.h"
#include "core/remembered.h"
#include "core/settings.h"
#include "db/error.h"
#include "db/sqlparams.h"
#include "export/xls.h"
#include "support/dbfixture.h"
#include "widgets/dateedit.h"
#include "widgets/moneyedit.h"

using namespace lumora;

namespace {

// Feeds hostile input to the program's parsers and checks each result against an exact value or an
// exact refusal sentence, using Qt Test data-driven slots: each *_data function builds rows, and
// the matching slot fetches them with QFETCH. Editor rows drive real widgets through Form, which
// shows an editor in an active window and delivers text key by key or through the clipboard. INI,
// remembered-login and company-name rows write bytes under the temporary folder tmp_ and read them
// back through the settings and remember code. The .xls rows write a workbook and read it back
// with a Python script through readBack. initTestCase runs first and sets the Turkish default
// QLocale for every row.
const QString kMaxShown = QStringLiteral("9.999.999.999.999,99");

// General refusal for a text that is not an amount. The text is quoted exactly as given, so in
// rows holding NUL or control characters those characters are also compared inside the quotes.
QString notAmount(const QString& text) {
    return QStringLiteral("\"%1\" geçerli bir tutar değil.").arg(text);
}
// Refusal for more than two digits after the comma, as for "0,005" or for "9999999999999,991" at
// the limit.
QString tooManyDecimals(const QString& text) {
    return QStringLiteral(
               "\"%1\" geçerli bir tutar değil: virgülden sonra en çok iki basamak yazılabilir.")
        .arg(text);
}
// Refusal for a dot that cannot be a thousands separator, as in "1.,5" or "12.34", where the dot
// does not start a group of three digits.
QString badGrouping(const QString& text) {
    return QStringLiteral(
               "\"%1\" geçerli bir tutar değil: binler nokta ile üçer basamak ayrılır, kuruş "
               "virgülden sonra yazılır.")
        .arg(text);
}
// Refusal for an amount beyond the limit. The limit always appears as kMaxShown, so every tooLarge
// row also checks how the limit is spelled with grouping.
QString tooLarge(const QString& text) {
    return QStringLiteral("\"%1\" çok büyük: bir tutar en çok %2 olabilir.").arg(text, kMaxShown);
}

// Hint for a complete date that does not exist. shown is the editor's text after Enter, for
// example "31.02.2024" or "01.01.0000".
QString invalidDateHint(const QString& shown) {
    return QStringLiteral(
               "%1 geçerli bir tarih değil. Tarihi gg.aa.yyyy biçiminde yazınız (örnek: "
               "05.03.2024).")
        .arg(shown);
}
// Hint for a date left partly typed, as in the row where only four Arabic-Indic digits reached the
// mask.
const QString kPartialDateHint = QStringLiteral(
    "Tarih eksik girildi. Tarihi gg.aa.yyyy biçiminde eksiksiz yazınız (örnek: 05.03.2024) ya "
    "da Delete tuşu ile temizleyiniz.");

// Text of exactly n UTF-16 units, NULs included.
QString units(const char16_t* s, qsizetype n) {
    // QChar is one UTF-16 unit, so the char16_t array is read unit for unit. The explicit n keeps
    // a text such as u"12\0" "34" whole at five units instead of stopping at the NUL.
    return QString(reinterpret_cast<const QChar*>(s), n);
}

// 1,048,576 nines. The amount, date and xls rows all use this text: it is too large as an amount,
// overflows the date mask and is too long for a cell.
const QString kOneMegabyteOfNines(1 << 20, u'9');

// How a typed text reaches an editor: key by key, or pasted from the clipboard at once.
enum class Entry { Typed, Pasted };

// An editor in a shown window beside a button that can take the focus away.
template <class Editor>
struct Form {
    // Owns the label, editor, button and layout through Qt parenting. All of them are destroyed
    // when the Form goes out of scope at the end of its row, so every row starts from a fresh
    // editor.
    QWidget window;
    // Created in the constructor. Rows read the editor's text, error, date or cents through this
    // pointer after entering their input.
    Editor* edit = nullptr;
    QPushButton* other = nullptr;

    // Builds and shows the window at once. Callers still wait with qWaitForWindowActive before
    // entering text, because key events and the Paste shortcut must reach an editor that actually
    // holds the focus.
    explicit Form(const QString& caption) {
        auto* layout = new QVBoxLayout(&window);
        auto* label = new QLabel(caption, &window);
        edit = new Editor(&window);
        // The caption's buddy is the editor, so the label belongs to the field it names, as on the
        // program's forms.
        label->setBuddy(edit);
        other = new QPushButton(QStringLiteral("Listele"), &window);
        layout->addWidget(label);
        layout->addWidget(edit);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
    }

    // Gives the editor the focus first, so that both typed keys and the paste land in it. Typed
    // text goes one UTF-16 unit at a time, so a surrogate pair would arrive as two separate key
    // events.
    void enter(const QString& text, Entry how) {
        edit->setFocus();
        if (how == Entry::Typed) {
            // Key by key as a keyboard sends them, with the character as the key's text (QTest's
            // own helpers take ASCII letters and digits only).
            for (QChar c : text) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QApplication::sendEvent(edit, &press);
                QApplication::sendEvent(edit, &release);
            }
        } else {
            // Replaces the system clipboard's text and sends the platform's Paste shortcut. The
            // whole text arrives as one edit, line breaks and a megabyte of digits included.
            QApplication::clipboard()->setText(text);
            QTest::keySequence(edit, QKeySequence::Paste);
        }
    }
};

// Creates any missing parent folders, then truncates the file so that a row's bytes never follow
// those of an earlier row at the same path. A failed open or short write is recorded as a failure
// and returns from this helper.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Prefers python3 in /usr/bin and otherwise searches PATH. If no interpreter is found the result
// is empty; QProcess then cannot start, and readBack reports the script as failed.
QString python() {
    QString exe = QStandardPaths::findExecutable(QStringLiteral("python3"), {"/usr/bin"});
    if (exe.isEmpty()) exe = QStandardPaths::findExecutable(QStringLiteral("python3"));
    return exe;
}

// The first sheet of a workbook as xlrd reads it: its name and the texts of column 0.
struct ReadBook {
    // Non-empty when the script could not run, exited abnormally or reported an error for the
    // book. sheetName and texts stay empty in that case.
    QString error;
    QString sheetName;
    // Values of the cells in column 0, in the order the script lists them. The xls rows compare
    // row 0 and row 1 through this list.
    QStringList texts;
};

// Runs tests/xls_read.py on one file and parses its JSON output. The output is an array of books;
// each book holds either an error or a list of sheets, and each sheet holds a name and cells with
// a column c and a value v.
ReadBook readBack(const QString& file) {
    ReadBook out;
    QProcess p;
    p.start(python(), {QStringLiteral(QT_TESTCASE_SOURCEDIR "/xls_read.py"), file});
    // Waits up to 300,000 ms, five minutes, because some rows write texts of tens of thousands of
    // characters. A timeout, a crash or a non-zero exit code all yield the script's stderr as the
    // error.
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode()) {
        out.error = QStringLiteral("xls_read.py failed: ") + p.readAllStandardError();
        return out;
    }
    // Only the first book is read, since the script is given a single file.
    const QJsonObject book =
        QJsonDocument::fromJson(p.readAllStandardOutput()).array().first().toObject();
    if (book.contains(u"error")) {
        out.error = book[u"error"].toString();
        return out;
    }
    // Only the first sheet matters, because each workbook the rows write has one sheet.
    const QJsonObject sheet = book[u"sheets"].toArray().first().toObject();
    out.sheetName = sheet[u"name"].toString();
    for (const QJsonValue& c : sheet[u"cells"].toArray()) {
        const QJsonObject cell = c.toObject();
        // Cells of other columns are skipped. Only column 0 carries the row texts.
        if (cell[u"c"].toInt() == 0) out.texts << cell[u"v"].toString();
    }
    return out;
}

}  // namespace

// Registers Entry so that it can be the type of a QTest::addColumn column and be fetched with
// QFETCH.
Q_DECLARE_METATYPE(Entry)

class TestHostile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void amountText_data();
    void amountText();
    void amountInDatabase_data();
    void amountInDatabase();
    void amountEditor_data();
    void amountEditor();
    void dateEditor_data();
    void dateEditor();
    void iniBytes_data();
    void iniBytes();
    void rememberedPassword_data();
    void rememberedPassword();
    void companyFileName_data();
    void companyFileName();
    void namedParameters_data();
    void namedParameters();
    void xlsTexts_data();
    void xlsTexts();
    void xlsSheetName_data();
    void xlsSheetName();

private:
    // Holds every file the rows write. Paths are reused from row to row, and the folder and its
    // files are deleted together with the test object.
    QTemporaryDir tmp_;
    // Created by the first amountInDatabase row and kept for the rest of the run, so the database
    // template folder is built only once.
    std::unique_ptr<test::TempDbFolder> dbFolder_;
};

// Runs before any row. It checks that the temporary folder exists and makes Turkish the default
// QLocale for any code that builds a QLocale without arguments.
void TestHostile::initTestCase() {
    QVERIFY(tmp_.isValid());
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
}

// ---------------------------------------------------------------------------------------------
// Amounts: fmt::parseMoney and the sentence shown for a refusal.

void TestHostile::amountText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("cents");     // when accepted
    QTest::addColumn<QString>("refusal");  // moneyParseError(), empty when accepted

    // ok rows carry an empty refusal. bad rows carry 0 cents, which amountText never compares,
    // because parseMoney must then return no value.
    auto ok = [](const char* name, const QString& text, qint64 cents) {
        QTest::newRow(name) << text << cents << QString();
    };
    auto bad = [](const char* name, const QString& text, const QString& refusal) {
        QTest::newRow(name) << text << qint64(0) << refusal;
    };
    // The limit in cents. The rows below show that it equals 9999999999999,99, that is
    // 999,999,999,999,999 cents.
    const qint64 max = fmt::kMaxMoneyCents;

    // An empty text has its own sentence instead of the general one.
    bad("empty", "", QStringLiteral("Tutar yazılmadı."));
    // A megabyte of nines is refused as too large rather than as not an amount, and the refusal
    // quotes the whole megabyte.
    bad("1 MB of nines", kOneMegabyteOfNines, tooLarge(kOneMegabyteOfNines));
    // Leading zeros do not count toward the size: a megabyte of zeros reads as 0, and the same
    // zeros followed by "5,01" read as 501 cents.
    ok("1 MB of zeros", QString(1 << 20, u'0'), 0);
    ok("1 MB of zeros, then 5,01", QString(1 << 20, u'0') + QStringLiteral("5,01"), 501);
    // A control character or a NUL between the digits refuses the whole text. The NUL row checks
    // that the text is judged past the NUL.
    bad("control character inside", QStringLiteral("12\u000134"), notAmount("12\u000134"));
    bad("NUL inside",
        units(u"12\0"
              "34",
              5),
        notAmount(units(u"12\0"
                        "34",
                        5)));
    // Tab, CR, LF and no-break spaces around the number are trimmed away. A no-break or thin space
    // between digits is refused, so only the dot may separate thousands.
    ok("tab and line break around", QStringLiteral("\t12,5\r\n"), 1250);
    ok("no-break spaces around", QStringLiteral("\u00A012\u00A0"), 1200);
    bad("no-break space as thousands", QStringLiteral("1\u00A0234"), notAmount("1\u00A0234"));
    bad("thin space as thousands", QStringLiteral("1\u2009234"), notAmount("1\u2009234"));
    // Comma and dot in their English roles are refused with the general sentence. Only the dot
    // directly before the comma gets the grouping sentence.
    bad("English grouping", "1,234.56", notAmount("1,234.56"));
    bad("commas as thousands", "1,234,567", notAmount("1,234,567"));
    bad("dot group after the comma", "12,345.6", notAmount("12,345.6"));
    bad("dot right before the comma", "1.,5", badGrouping("1.,5"));
    // Only one ASCII minus at the very start is taken. Several minus signs, a minus inside or
    // after the digits, and U+2212 are refused.
    bad("three minus signs", "---5", notAmount("---5"));
    bad("minus between digits", "5-5", notAmount("5-5"));
    bad("minus after the comma", "5,-5", notAmount("5,-5"));
    bad("Unicode minus", QStringLiteral("\u22125"), notAmount(QStringLiteral("\u22125")));
    // Digits outside ASCII 0 to 9 are refused, even those that QChar counts as digits, such as
    // Eastern Arabic, full-width or superscript digits.
    bad("Eastern Arabic digits", QStringLiteral("\u06F1\u06F2\u06F3"),
        notAmount(QStringLiteral("\u06F1\u06F2\u06F3")));
    bad("full-width digits", QStringLiteral("\uFF11\uFF12"),
        notAmount(QStringLiteral("\uFF11\uFF12")));
    bad("superscript two", QStringLiteral("\u00B2"), notAmount(QStringLiteral("\u00B2")));
    // SQL and path texts are refused as not amounts, quoted unchanged in the sentence.
    bad("SQL text", "1; DROP TABLE GUNSONU", notAmount("1; DROP TABLE GUNSONU"));
    bad("SQL comment", "5 -- x", notAmount("5 -- x"));
    bad("SQL quote", "5'", notAmount("5'"));
    bad("path", "../5", notAmount("../5"));
    // Amounts are whole counts of cents: "0,01" is 1 and "-0,01" is -1.
    ok("one cent", "0,01", 1);
    ok("minus one cent", "-0,01", -1);
    // The limit is reached ungrouped, grouped and with leading zeros, and always reads as exactly
    // max or -max.
    ok("largest, ungrouped", "9999999999999,99", max);
    ok("smallest, grouped", "-9.999.999.999.999,99", -max);
    ok("largest with leading zeros", "0009999999999999,99", max);
    // One digit past the second decimal gets the decimals sentence, even at the limit, not the
    // size sentence.
    bad("largest and a third decimal", "9999999999999,991", tooManyDecimals("9999999999999,991"));
    // One cent past the limit is too large. The last row spells -9,223,372,036,854,775,808 cents,
    // the int64 minimum, and still gets the size sentence.
    bad("10^13", "10.000.000.000.000", tooLarge("10.000.000.000.000"));
    bad("-10^13 with cents", "-10000000000000,00", tooLarge("-10000000000000,00"));
    bad("fifteen nines before the comma", "999999999999999,99", tooLarge("999999999999999,99"));
    bad("beyond int64", "-92233720368547758,08", tooLarge("-92233720368547758,08"));
}

// Checks the refusal and the parse together. parseMoney must return a value exactly when
// moneyParseError is empty, and an accepted amount must come back unchanged from formatMoney
// followed by parseMoney.
void TestHostile::amountText() {
    QFETCH(QString, text);
    QFETCH(qint64, cents);
    QFETCH(QString, refusal);

    QCOMPARE(fmt::moneyParseError(text), refusal);
    const std::optional<qint64> read = fmt::parseMoney(text);
    QCOMPARE(read.has_value(), refusal.isEmpty());
    if (read) {
        QCOMPARE(*read, cents);
        QCOMPARE(fmt::parseMoney(fmt::formatMoney(*read)), read);
    }
}

// The limit of the text is the limit of the columns: a NUMERIC(15,2) parameter takes every
// amount up to 9.999.999.999.999,99 exactly and refuses one cent more.
void TestHostile::amountInDatabase_data() {
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<bool>("taken");

    const qint64 max = fmt::kMaxMoneyCents;
    QTest::newRow("largest") << max << true;
    QTest::newRow("smallest") << -max << true;
    QTest::newRow("one cent") << qint64(1) << true;
    // One cent past either end, and int64 max, must be refused both by the database column type
    // and by the text round trip.
    QTest::newRow("10^13") << max + 1 << false;
    QTest::newRow("-10^13") << -max - 1 << false;
    QTest::newRow("int64 max") << std::numeric_limits<qint64>::max() << false;
}

void TestHostile::amountInDatabase() {
    QFETCH(qint64, cents);
    QFETCH(bool, taken);

    // The folder is built on the first row and reused. Each row opens its own TestDb on the
    // folder's template file.
    if (!dbFolder_) dbFolder_ = std::make_unique<test::TempDbFolder>();
    test::TestDb db(dbFolder_->templateFile());
    // rdb$database is Firebird's one-row system table, so the statement returns only the cast
    // parameter. NUMERIC(15,2) allows 13 digits before the point.
    const QString sql = QStringLiteral("select cast(:V as numeric(15,2)) from rdb$database");
    if (taken) {
        // Sent as money and read back as cents, the value must return unchanged. Its text must
        // also survive formatMoney and parseMoney.
        QCOMPARE(db.scalar(sql, {{"V", db::Value::money(cents)}}).toCents(), cents);
        QCOMPARE(fmt::parseMoney(fmt::formatMoney(cents)), std::optional<qint64>(cents));
    } else {
        // Out of range, the scalar call must throw DbError, and parseMoney must refuse the text
        // that formatMoney makes of the value.
        QVERIFY_THROWS_EXCEPTION(db::DbError, db.scalar(sql, {{"V", db::Value::money(cents)}}));
        QCOMPARE(fmt::parseMoney(fmt::formatMoney(cents)), std::nullopt);
    }
}

// ---------------------------------------------------------------------------------------------
// The amount editor: what typing or pasting leaves in it, the amount and the refusal.

void TestHostile::amountEditor_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<Entry>("how");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("refusal");

    auto ok = [](const char* name, const QString& input, Entry how, const QString& shown,
                 qint64 cents) {
        QTest::newRow(name) << input << how << shown << cents << QString();
    };
    auto bad = [](const char* name, const QString& input, Entry how, const QString& shown,
                  const QString& refusal) {
        QTest::newRow(name) << input << how << shown << qint64(0) << refusal;
    };
    const Entry typed = Entry::Typed;
    const Entry pasted = Entry::Pasted;

    // Typing groups thousands as the user goes: "1234567,89" shows as "1.234.567,89" and holds
    // 123,456,789 cents.
    ok("typed, grouped as typed", "1234567,89", typed, "1.234.567,89", 123456789);
    // The editor does not stop typing at the limit. Fifteen nines are kept and grouped, then
    // refused as too large, with the grouped text quoted.
    bad("fifteen digits typed", "999999999999999", typed, "999.999.999.999.999",
        tooLarge("999.999.999.999.999"));
    ok("control characters are not typed", "12\u000134\u0002", typed, "1.234", 123400);
    // Text that cannot be grouped stays exactly as typed and carries the same sentence the parser
    // gives for it.
    bad("two minus signs", "--5", typed, "--5", notAmount("--5"));
    bad("minus at the end", "5-", typed, "5-", notAmount("5-"));
    bad("own dots in wrong places", "12.34", typed, "12.34", badGrouping("12.34"));
    bad("two commas", "1,2,3", typed, "1,2,3", notAmount("1,2,3"));
    bad("Arabic-Indic digits", QStringLiteral("\u0661\u0662\u0663"), typed,
        QStringLiteral("\u0661\u0662\u0663"), notAmount(QStringLiteral("\u0661\u0662\u0663")));
    bad("SQL text", "'; drop table GUNSONU --", typed, "'; drop table GUNSONU --",
        notAmount("'; drop table GUNSONU --"));
    bad("three decimals", "0,005", typed, "0,005", tooManyDecimals("0,005"));
    bad("10^13 typed", "10000000000000", typed, "10.000.000.000.000",
        tooLarge("10.000.000.000.000"));
    // A paste is grouped like typing: "9999999999999,99" shows as kMaxShown and holds the largest
    // amount.
    ok("pasted, grouped", "9999999999999,99", pasted, kMaxShown, fmt::kMaxMoneyCents);
    // Unlike a typed control character, a pasted line break stays in the editor and is refused.
    bad("pasted with a line break", "12\n34", pasted, "12\n34", notAmount("12\n34"));
    bad("pasted English amount", "1,234.50", pasted, "1,234.50", notAmount("1,234.50"));
}

// Each row gets a fresh window. isAcceptable and cents must follow errorText; cents must be empty
// whenever a refusal is shown.
void TestHostile::amountEditor() {
    QFETCH(QString, input);
    QFETCH(Entry, how);
    QFETCH(QString, shown);
    QFETCH(qint64, cents);
    QFETCH(QString, refusal);

    Form<widgets::MoneyEdit> form(QStringLiteral("Tutar :"));
    QVERIFY(QTest::qWaitForWindowActive(&form.window));
    form.enter(input, how);
    QCOMPARE(form.edit->text(), shown);
    QCOMPARE(form.edit->errorText(), refusal);
    QCOMPARE(form.edit->isAcceptable(), refusal.isEmpty());
    QCOMPARE(form.edit->cents(), refusal.isEmpty() ? std::optional<qint64>(cents) : std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// The date editor: typed or pasted text, then Enter.

void TestHostile::dateEditor_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<Entry>("how");
    QTest::addColumn<QDate>("date");       // held after Enter
    QTest::addColumn<QString>("shown");    // the editor's text after Enter
    QTest::addColumn<QString>("refusal");  // the hint, empty when taken

    // The date set before each row. Rows whose text is refused expect this date still held after
    // Enter, so a refusal leaves the earlier date in place.
    const QDate held(2020, 1, 1);
    const Entry typed = Entry::Typed;
    const Entry pasted = Entry::Pasted;
    auto row = [](const char* name, const QString& input, Entry how, const QDate& date,
                  const QString& shown, const QString& refusal) {
        QTest::newRow(name) << input << how << date << shown << refusal;
    };

    // Digits are typed without dots and the editor's mask places them. A 31st of February, a 29th
    // of February in a non-leap year and 00.00.0000 are each refused, with the full text in the
    // hint.
    row("31.02.2024", "31022024", typed, held, "31.02.2024", invalidDateHint("31.02.2024"));
    row("00.00.0000", "00000000", typed, held, "00.00.0000", invalidDateHint("00.00.0000"));
    row("29.02.2023", "29022023", typed, held, "29.02.2023", invalidDateHint("29.02.2023"));
    row("29.02.2024", "29022024", typed, QDate(2024, 2, 29), "29.02.2024", "");
    row("year 0", "01010000", typed, held, "01.01.0000", invalidDateHint("01.01.0000"));
    // The mask holds only four year digits, so the fifth typed digit is dropped. "010110000"
    // becomes 01.01.1000, a valid date.
    row("year 10000: the fifth digit is not taken", "010110000", typed, QDate(1000, 1, 1),
        "01.01.1000", "");
    // Years 9999 and 1 are the ends that are taken.
    row("year 9999", "31129999", typed, QDate(9999, 12, 31), "31.12.9999", "");
    row("year 1", "01010001", typed, QDate(1, 1, 1), "01.01.0001", "");
    // Nothing of these is taken: the editor stays empty, and an empty editor holds no date.
    row("letters are not typed", "ab.cd", typed, QDate(), "__.__.____", "");
    // Arabic-Indic digits fill the mask's places but never make a date. Four of them give the
    // partial hint; eight give the invalid-date hint with those digits shown.
    row("Arabic-Indic digits, partly", QStringLiteral("\u0660\u0665\u0660\u0663"), typed, held,
        QStringLiteral("\u0660\u0665.\u0660\u0663.____"), kPartialDateHint);
    row("Arabic-Indic digits, whole",
        QStringLiteral("\u0660\u0665\u0660\u0663\u0662\u0660\u0662\u0664"), typed, held,
        QStringLiteral("\u0660\u0665.\u0660\u0663.\u0662\u0660\u0662\u0664"),
        invalidDateHint(QStringLiteral("\u0660\u0665.\u0660\u0663.\u0662\u0660\u0662\u0664")));
    row("SQL text", "'; drop table --", typed, QDate(), "__.__.____", "");
    // Pasted text may bring its own dots or slashes. "05/03/2024" shows with dots and reads as 5
    // March 2024.
    row("pasted date", "31.12.2025", pasted, QDate(2025, 12, 31), "31.12.2025", "");
    row("pasted date that does not exist", "31.04.2024", pasted, held, "31.04.2024",
        invalidDateHint("31.04.2024"));
    row("pasted with slashes", "05/03/2024", pasted, QDate(2024, 3, 5), "05.03.2024", "");
    // A pasted megabyte fills the mask and the rest is dropped, leaving 99.99.9999, which is
    // refused.
    row("pasted 1 MB", kOneMegabyteOfNines, pasted, held, "99.99.9999",
        invalidDateHint("99.99.9999"));
}

// Each row starts from 1 January 2020, then empties the editor as a user would and puts the cursor
// at the start, so input fills the mask from its first place. Enter then makes the editor take or
// refuse its text.
void TestHostile::dateEditor() {
    QFETCH(QString, input);
    QFETCH(Entry, how);
    QFETCH(QDate, date);
    QFETCH(QString, shown);
    QFETCH(QString, refusal);

    Form<widgets::DateEdit> form(QStringLiteral("Tarih :"));
    QVERIFY(QTest::qWaitForWindowActive(&form.window));
    form.edit->setDate(QDate(2020, 1, 1));
    // Emptied as a user selecting all and pressing Backspace.
    form.edit->setFocus();
    form.edit->selectAll();
    QTest::keyClick(form.edit, Qt::Key_Backspace);
    form.edit->setCursorPosition(0);
    form.enter(input, how);
    QTest::keyClick(form.edit, Qt::Key_Return);

    QCOMPARE(form.edit->displayText(), shown);
    QCOMPARE(form.edit->date(), date);
    QCOMPARE(form.edit->refusalHint(), refusal);
}

// ---------------------------------------------------------------------------------------------
// Db_Ayar.ini as bytes: what the program reads from it.

void TestHostile::iniBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("folder");    // "Veri Tabani Yol"
    QTest::addColumn<QString>("user");      // "Kullanici"
    QTest::addColumn<QString>("password");  // "Sifre"

    // CRLF section header of Db_Ayar.ini. Rows add key lines after it.
    const QByteArray head = "[DB_YOL]\r\n";
    const QString sysdba = QStringLiteral("SYSDBA");
    // The password used when Sifre is absent. When Kullanici is absent the user is SYSDBA, and the
    // folder defaults to empty.
    const QString defaultPassword = QStringLiteral("plumtrove");
    auto row = [](const char* name, const QByteArray& bytes, const QString& folder,
                  const QString& user, const QString& password) {
        QTest::newRow(name) << bytes << folder << user << password;
    };

    // An empty file, or one holding only NUL bytes, yields every default.
    row("empty file", "", "", sysdba, defaultPassword);
    row("only NULs", QByteArray(64, '\0'), "", sysdba, defaultPassword);
    // A megabyte line before the section does not hide the section after it, and a megabyte value
    // is kept whole.
    row("1 MB line before the section", QByteArray(1 << 20, 'x') + "\n" + head + "Kullanici=ali\n",
        "", "ali", defaultPassword);
    row("1 MB value", head + "Sifre=" + QByteArray(1 << 20, 'p') + "\n", "", sysdba,
        QString(1 << 20, u'p'));
    // Values are kept byte for byte. The explicit length 12 writes the NUL, and the NUL and
    // control characters stay in the password.
    row("NUL inside a value", head + QByteArray("Sifre=ab\0cd\n", 12), "", sysdba,
        units(u"ab\0cd", 5));
    row("control characters kept",
        head +
            "Sifre=a\x01\x1b"
            "b\n",
        "", sysdba, QStringLiteral("a\u0001\u001Bb"));
    // Each line is decoded on its own: as UTF-8 where it is valid, otherwise as Windows-1254. A
    // file may therefore mix both encodings line by line.
    row("Windows-1254 line", head + "Veri Tabani Yol=C:\\Veri\xDD\xFE\xF0\n",
        QStringLiteral("C:\\Veriİşğ"), sysdba, defaultPassword);
    row("UTF-8 and Windows-1254 lines side by side",
        head + "Kullanici=\xC5\x9F\x65\x66\r\nSifre=\xFE\x69\x66re\r\n", "", QStringLiteral("şef"),
        QStringLiteral("şifre"));
    // An overlong form, the UTF-8 bytes of a surrogate and a sequence cut at the end of the file
    // are not valid UTF-8. Each falls back to Windows-1254 characters, so, for example, no slash
    // appears in the folder.
    row("overlong UTF-8 slash",
        head +
            "Veri Tabani Yol=\xC0\xAF"
            "data\n",
        QStringLiteral("À¯data"), sysdba, defaultPassword);
    row("UTF-8 of a surrogate", head + "Sifre=\xED\xA0\x80\n", "", sysdba,
        QStringLiteral("í\u00A0€"));
    row("UTF-8 cut at the end of the file", head + "Sifre=ab\xC4", "", sysdba,
        QStringLiteral("abÄ"));
    // An unclosed section header, a key without "=", and an empty key are ignored, leaving the
    // defaults.
    row("section not closed", "[DB_YOL\nKullanici=ali\n", "", sysdba, defaultPassword);
    row("key without a value", head + "Kullanici\n", "", sysdba, defaultPassword);
    row("empty key", head + "=ali\n", "", sysdba, defaultPassword);
    // A present but empty value counts: the user becomes empty, not SYSDBA.
    row("empty value", head + "Kullanici=\n", "", "", defaultPassword);
    // Values are not cleaned. Separators, "..", text after ";" and SQL text stay exactly as
    // written.
    row("\"..\" and separators kept", head + "Veri Tabani Yol=..\\..//C:\\x\n",
        QStringLiteral("..\\..//C:\\x"), sysdba, defaultPassword);
    row("comment after a value is part of it", head + "Kullanici=ali ; yonetici\n", "",
        "ali ; yonetici", defaultPassword);
    row("SQL text kept", head + "Kullanici=x'; DROP TABLE KULLANICI; --\n", "",
        "x'; DROP TABLE KULLANICI; --", defaultPassword);
    // Lines starting with ";" or "#" are comments, so neither key is read.
    row("commented key", head + ";Kullanici=ali\n#Sifre=x\n", "", sysdba, defaultPassword);
    // Key names match regardless of letter case, and the first of two matching keys wins.
    row("first of two keys", head + "kullanici=ilk\nKULLANICI=ikinci\n", "", "ilk",
        defaultPassword);
    // A byte-order mark at the start of a line is no character of it.
    row("byte-order mark twice", "\xEF\xBB\xBF\xEF\xBB\xBF" + head + "Kullanici=ali\n", "", "ali",
        defaultPassword);
}

// Reads the bytes, then saves the file through IniFile and reads it again. Every row must read the
// same after the rewrite, defaults included.
void TestHostile::iniBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, folder);
    QFETCH(QString, user);
    QFETCH(QString, password);

    // Every row writes this one path, truncated by writeFile, so no row sees another row's keys.
    const QString path = tmp_.filePath(QStringLiteral("ini/Db_Ayar.ini"));
    writeFile(path, bytes);
    const settings::DbSettings read = settings::readDbSettings(path);
    QCOMPARE(read.folder, folder);
    QCOMPARE(read.user, user);
    QCOMPARE(read.password, password);

    // Written back as the program writes INI files, the file reads the same.
    settings::IniFile(path).save();
    const settings::DbSettings again = settings::readDbSettings(path);
    QCOMPARE(again.folder, folder);
    QCOMPARE(again.user, user);
    QCOMPARE(again.password, password);
}

// ---------------------------------------------------------------------------------------------
// Acilis.ini: the remembered password as the file holds it.

void TestHostile::rememberedPassword_data() {
    QTest::addColumn<QByteArray>("sifre");  // the bytes after "SIFRE="
    QTest::addColumn<QString>("password");

    // The encoded texts come from encodePassword itself, as Latin-1 bytes, so these rows depend on
    // decoding only.
    const QByteArray abc = remember::encodePassword(QStringLiteral("abc"))->toLatin1();
    const QByteArray turkish = remember::encodePassword(QStringLiteral("Şifre-ğüı"))->toLatin1();
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("Turkish letters") << turkish << QStringLiteral("Şifre-ğüı");
    // Decoding stops at the first character outside the encoding's alphabet and keeps what came
    // before. In each of these rows the first "abc" survives and the second is lost.
    QTest::newRow("stops at a byte that is not UTF-8") << abc + "\xFF" + abc << "abc";
    QTest::newRow("stops at NUL") << abc + QByteArray(1, '\0') + abc << "abc";
    QTest::newRow("stops at a control character") << abc + "\x01" + abc << "abc";
    QTest::newRow("stops at a blank inside") << abc + " " + abc << "abc";
    // Blanks and tabs before or after the encoded text are trimmed and do not stop decoding.
    QTest::newRow("blanks around do not count") << "  " + abc + "\t"
                                                << "abc";
    QTest::newRow("stops at \"=\"") << abc + "="
                                    << "abc";
    QTest::newRow("stops at a Turkish letter") << abc + "\xC3\xBC" + abc << "abc";
    // A single character gives too few bits for a byte. SQL text stops at its first character.
    // Both yield an empty password.
    QTest::newRow("one character: too few bits") << QByteArray("R") << QString();
    QTest::newRow("SQL text") << QByteArray("'; drop table --") << QString();
    // "1" stands for six zero bits: 4 characters give three NUL bytes.
    QTest::newRow("zero bits") << QByteArray("1111") << QString(3, QChar(0));
    // "5" stands for 000001: four of them give the bytes 04 10 41.
    QTest::newRow("1 MB") << QByteArray(1 << 20, '5') + "!"
                          << QStringLiteral("\u0004\u0010A").repeated((1 << 20) / 4);
}

// Writes a complete Acilis.ini around the row's bytes. ANIMSA and KULLANICI must load the same in
// every row, so only the password varies.
void TestHostile::rememberedPassword() {
    QFETCH(QByteArray, sifre);
    QFETCH(QString, password);

    const QString path = tmp_.filePath(QStringLiteral("acilis/Acilis.ini"));
    writeFile(path,
              "[ACILIS]\r\nANIMSA=True\r\nFIRMA=F\r\nKULLANICI=ali\r\nSIFRE=" + sifre + "\r\n");
    const remember::RememberedLogin login = remember::load(path);
    QCOMPARE(login.remember, std::optional<bool>(true));
    QCOMPARE(login.user, QStringLiteral("ali"));
    QCOMPARE(login.password, password);
}

// ---------------------------------------------------------------------------------------------
// DATA_YOL: the company file named in the registry, refused unless it is a plain file name.

void TestHostile::companyFileName_data() {
    QTest::addColumn<QString>("stem");
    QTest::addColumn<QString>("fileName");  // in the database folder; empty when refused
    QTest::addColumn<QString>("shown");     // the name as the refusal shows it

    auto ok = [](const char* name, const QString& stem, const QString& file) {
        QTest::newRow(name) << stem << file << QString();
    };
    // bad rows quote the stem in the refusal unless shown gives another spelling, as for control
    // characters, which the sentence shows as U+FFFD.
    auto bad = [](const char* name, const QString& stem, const QString& shown = {}) {
        QTest::newRow(name) << stem << QString() << (shown.isEmpty() ? stem : shown);
    };

    // An accepted stem gets ".Fdb" appended and sits directly in the folder, so "." becomes
    // "..Fdb". SQL text is only part of a name.
    ok("plain", "2024_09_03_07", "2024_09_03_07.Fdb");
    ok("Turkish letters and blanks", "Şirket İç Ağ", "Şirket İç Ağ.Fdb");
    ok("SQL text is only a name", "x'; DROP TABLE FIRMALAR; --", "x'; DROP TABLE FIRMALAR; --.Fdb");
    ok("one dot", ".", "..Fdb");
    // Empty and blank-only stems are refused. In " \t " only the tab is shown as U+FFFD; the
    // blanks stay.
    bad("empty", "");
    bad("blanks only", "  ");
    bad("blanks", " \t ", " \uFFFD ");
    // "..", even inside a name, and any slash, backslash or colon are refused with the general
    // sentence. This covers parent paths, absolute and UNC paths, drives and server names.
    bad("parent folder", "..");
    bad("parent folder inside", "a..b");
    bad("parent path", "../FIRMA");
    bad("Windows parent path", "..\\FIRMA");
    bad("slash", "a/b");
    bad("absolute path", "/etc/passwd");
    bad("backslash", "a\\b");
    bad("UNC path", "\\\\sunucu\\pay\\x");
    bad("drive letter", "C:FIRMA");
    bad("drive", "C:");
    bad("server name", "sunucu:FIRMA");
    // C0 controls, DEL and C1 controls are refused, each shown as U+FFFD in the sentence.
    bad("NUL", units(u"a\0b", 3), "a\uFFFDb");
    bad("line break", "a\nb", "a\uFFFDb");
    bad("escape", "a\u001Bb", "a\uFFFDb");
    bad("DEL", "a\u007Fb", "a\uFFFDb");
    bad("C1 control (NEL)", "a\u0085b", "a\uFFFDb");
    bad("C1 control (CSI)", "a\u009Bb", "a\uFFFDb");
    // The registry's and the template's names are never a company's, in any letter case.
    auto reserved = [](const char* name, const QString& stem) {
        // The "reserved:" prefix tells companyFileName to expect the reserved-name sentence, which
        // quotes the stem as typed.
        QTest::newRow(name) << stem << QString() << QStringLiteral("reserved:") + stem;
    };
    reserved("the registry", "FIRMA");
    reserved("the registry in small letters", "firma");
    reserved("the registry in mixed letters", "FiRmA");
    reserved("the template", "DATA");
    reserved("the template in small letters", "data");
}

// Accepted rows compare the full path. Refused rows must throw std::runtime_error whose message is
// either the reserved-name sentence with the stem or the general sentence with shown.
void TestHostile::companyFileName() {
    QFETCH(QString, stem);
    QFETCH(QString, fileName);
    QFETCH(QString, shown);

    // The folder is created before the call, so a refusal cannot come from a missing folder.
    const QString folder = tmp_.filePath(QStringLiteral("veri"));
    QVERIFY(QDir().mkpath(folder));
    if (!fileName.isEmpty()) {
        QCOMPARE(settings::companyFile(folder, stem), folder + u'/' + fileName);
        return;
    }
    try {
        const QString file = settings::companyFile(folder, stem);
        // Reaching this line means companyFile returned a path for a stem that must be refused.
        QFAIL(qPrintable(QStringLiteral("taken as %1").arg(file)));
    } catch (const std::runtime_error& e) {
        if (shown.startsWith(QLatin1String("reserved:"))) {
            QCOMPARE(QString::fromStdString(e.what()),
                     QStringLiteral("Firma veri dosyası adı geçersiz: \"%1\". Bu ad firmalar veri "
                                    "tabanına ya da boş firma şablonuna aittir.")
                         .arg(stem));
            return;
        }
        QCOMPARE(QString::fromStdString(e.what()),
                 QStringLiteral("Firma veri dosyası adı geçersiz: \"%1\". Ad boş olamaz; \"/\", "
                                "\"\\\", \":\", \"..\" ve denetim karakterleri içeremez.")
                     .arg(shown));
    }
}

// ---------------------------------------------------------------------------------------------
// Named parameters.

void TestHostile::namedParameters_data() {
    QTest::addColumn<QString>("sql");
    // One upper-cased name per "?" in order of appearance, repeats included.
    QTest::addColumn<QString>("rewritten");
    QTest::addColumn<QStringList>("positions");

    auto row = [](const char* name, const QString& sql, const QString& rewritten,
                  const QStringList& positions) {
        QTest::newRow(name) << sql << rewritten << positions;
    };
    const QStringList none;

    // Statements as the program writes them.
    row("plain", "select * from t where a=:id", "select * from t where a=?", {"ID"});
    row("repeated, any case", "where (a >=:p1 and b <=:P2) or c = :p1",
        "where (a >=? and b <=?) or c = ?", {"P1", "P2", "P1"});
    row("old value", "UPDATE T SET A = :A WHERE ID = :OLD_ID", "UPDATE T SET A = ? WHERE ID = ?",
        {"A", "OLD_ID"});
    // Nothing inside a string literal, a quoted identifier, or a line or block comment is a
    // parameter. A doubled quote stays inside its literal.
    row("inside literal", "select ':x', 'it''s :y' from t where a = :z",
        "select ':x', 'it''s :y' from t where a = ?", {"Z"});
    row("quoted identifier only", "select \":q\" from t", "select \":q\" from t", none);
    row("comments", "select 1 -- :a\nfrom t /* :b */ where x=:c",
        "select 1 -- :a\nfrom t /* :b */ where x=?", {"C"});
    // A colon followed by a blank, a digit, another colon or the end of text is left unchanged,
    // and so is a name after "::" or ":::".
    row("no name after colon", "select a from t where b = ': ' and c = :1",
        "select a from t where b = ': ' and c = :1", none);
    row("double and triple colons before a name", "select a::b, c:::d from t where e = :e",
        "select a::b, c:::d from t where e = ?", {"E"});
    // q'…' literals with bracket delimiters are skipped as well, but only when the q starts a
    // word. In "aq':b'" the quote opens an ordinary string instead.
    row("q literal", "select q'{it's :x}', Q'<:y>' from t where z = :z",
        "select q'{it's :x}', Q'<:y>' from t where z = ?", {"Z"});
    row("q as name end", "select aq':b' from t", "select aq':b' from t", none);

    // Hostile ones.
    row("name in a string", "a = ':X' and b = :Y", "a = ':X' and b = ?", {"Y"});
    row("doubled quote in a string", "'it'':s :X' || :Y", "'it'':s :X' || ?", {"Y"});
    // An unclosed string, comment or q literal runs to the end of the text, so nothing after its
    // start becomes a parameter.
    row("string not closed", "'; drop table t; -- :X", "'; drop table t; -- :X", none);
    row("quoted identifier", "select \":X\" from t where a = :A",
        "select \":X\" from t where a = ?", {"A"});
    row("line comment", "-- :X\n= :Y", "-- :X\n= ?", {"Y"});
    row("line comment to the end", "= :Y -- :X", "= ? -- :X", {"Y"});
    row("block comment", "/* :X */ :Y /* :Z", "/* :X */ ? /* :Z", {"Y"});
    row("comment markers in a string", "'--' = :A and '/*' = :B", "'--' = ? and '/*' = ?",
        {"A", "B"});
    row("alternate literal", "q'{:X}' = :Y", "q'{:X}' = ?", {"Y"});
    row("alternate literal not closed", "q'(:X", "q'(:X", none);
    row("double colon", "a::b", "a::b", none);
    row("three colons", "a:::b", "a:::b", none);
    row("colon at the end", "a = :", "a = :", none);
    row("colon and blank", "a = : b", "a = : b", none);
    row("digit after the colon", "a = :1", "a = :1", none);
    row("repeated in any case", ":ad, :AD, :Ad", "?, ?, ?", {"AD", "AD", "AD"});
    // Names are upper-cased as Unicode: :şube_İç becomes ŞUBE_İÇ. $, digits and _ belong to the
    // name, while ";" ends it.
    row("Turkish name", "a = :şube_İç", "a = ?", {"ŞUBE_İÇ"});
    row("name with $ and digits", ":a$1_b", "?", {"A$1_B"});
    row("name runs into the next word", ":a;:b", "?;?", {"A", "B"});
    // NUL and control characters are copied into the rewritten text and end the name before them.
    row("NUL and control characters", units(u":a\0:b\u0001:c", 8), units(u"?\0?\u0001?", 5),
        {"A", "B", "C"});

    QString many;
    QString rewritten;
    QStringList names;
    // The 10,000 names :P0 to :P9999 check that every parameter is found, in order, in one long
    // text.
    for (int i = 0; i < 10000; ++i) {
        many += QStringLiteral(":P%1,").arg(i);
        rewritten += QStringLiteral("?,");
        names << QStringLiteral("P%1").arg(i);
    }
    row("10,000 parameters", many, rewritten, names);
}

// uniqueNames must list each name once, in order of first appearance, as rebuilt here from
// positions.
void TestHostile::namedParameters() {
    QFETCH(QString, sql);
    QFETCH(QString, rewritten);
    QFETCH(QStringList, positions);

    const db::ParsedSql parsed = db::parseNamedParams(sql);
    QCOMPARE(parsed.sql, rewritten);
    QCOMPARE(parsed.positions, positions);
    QStringList unique;
    for (const QString& n : positions) {
        if (!unique.contains(n)) unique << n;
    }
    QCOMPARE(parsed.uniqueNames, unique);
}

// ---------------------------------------------------------------------------------------------
// The .xls writer's texts, read back by xlrd.

void TestHostile::xlsTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("readBack");  // empty when the sheet is refused
    QTest::addColumn<QString>("refusal");

    // Texts written whole use row. Refused texts are added with newRow directly and carry the
    // writer's sentence.
    auto row = [](const char* name, const QString& text, const QString& read) {
        QTest::newRow(name) << text << read << QString();
    };
    // Control characters, NUL, tabs and line breaks come back unchanged, and a text starting with
    // "=" is stored as text, not as a formula.
    row("control characters", QStringLiteral("a\u0001b\u001Fc\u007F"),
        QStringLiteral("a\u0001b\u001Fc\u007F"));
    row("NUL", units(u"a\0b", 3), units(u"a\0b", 3));
    row("tab and line breaks", "a\tb\r\nc", "a\tb\r\nc");
    row("formula text stays text", "=HYPERLINK(\"http://x\";\"y\")",
        "=HYPERLINK(\"http://x\";\"y\")");
    row("SQL text", "'; DROP TABLE GUNSONU; --", "'; DROP TABLE GUNSONU; --");
    // Exactly kMaxTextLength characters, 32,767, are written both for the row named one-byte and
    // for the row named two-byte characters.
    row("32,767 one-byte characters", QString(xls::kMaxTextLength, u'ş'),
        QString(xls::kMaxTextLength, u'ş'));
    row("32,767 two-byte characters", QString(xls::kMaxTextLength, u'ğ'),
        QString(xls::kMaxTextLength, u'ğ'));
    // 9,000 letters followed by 9,000 surrogate pairs make a text that spans records. Every pair
    // must come back whole.
    row("surrogate pairs across records", QString(9000, u'a') + QStringLiteral("😀").repeated(9000),
        QString(9000, u'a') + QStringLiteral("😀").repeated(9000));
    // An unpaired surrogate comes back as U+FFFD, one per unpaired unit, including both units of a
    // reversed pair.
    row("lone high surrogate", QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b"),
        QStringLiteral("a\uFFFDb"));
    row("lone low surrogate", QStringLiteral("a") + QChar(0xDE00), QStringLiteral("a\uFFFD"));
    row("pair reversed", QString(QChar(0xDE00)) + QChar(0xD83D), QStringLiteral("\uFFFD\uFFFD"));
    // One character past the limit refuses the whole workbook. The sentence names row 1, column 1
    // and the length with Turkish grouping.
    QTest::newRow("32,768 characters")
        << QString(xls::kMaxTextLength + 1, u'a') << QString()
        << QStringLiteral(
               "Satır 1, sütun 1 hücresindeki metin 32.768 karakter; bir hücreye en çok 32.767 "
               "karakter yazılabilir.");
    QTest::newRow("1 MB") << kOneMegabyteOfNines << QString()
                          << QStringLiteral(
                                 "Satır 1, sütun 1 hücresindeki metin 1.048.576 karakter; bir "
                                 "hücreye en çok 32.767 karakter yazılabilir.");
}

void TestHostile::xlsTexts() {
    QFETCH(QString, text);
    QFETCH(QString, readBack);
    QFETCH(QString, refusal);

    // Row 1 holds "son", so reading back also checks that the cell after a long text is intact and
    // in its place.
    xls::Sheet sheet;
    sheet.setCell(0, 0, text);
    sheet.setCell(1, 0, QStringLiteral("son"));
    const QString file = tmp_.filePath(QStringLiteral("metin.xls"));
    // Removes any file left by an earlier row, so the exists check after a refusal shows that
    // nothing was written.
    QFile::remove(file);
    if (!refusal.isEmpty()) {
        try {
            xls::writeWorkbook(file, sheet);
            QFAIL("the sheet was written");
        } catch (const xls::XlsError& e) {
            QCOMPARE(QString::fromStdString(e.what()), refusal);
        }
        // A refused workbook leaves no file behind.
        QVERIFY(!QFile::exists(file));
        return;
    }
    xls::writeWorkbook(file, sheet);
    const ReadBook book = ::readBack(file);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.texts, QStringList({readBack, QStringLiteral("son")}));
}

void TestHostile::xlsSheetName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("readBack");

    // Each character the format forbids in a sheet name becomes one "_".
    QTest::newRow("characters the format forbids") << "Rapor[1]:2024/03*?\\"
                                                   << "Rapor_1__2024_03___";
    // Names are cut to 31 characters. A surrogate pair that would be split by the cut is dropped
    // whole, leaving 30.
    QTest::newRow("40 characters") << QString(40, u'ş') << QString(31, u'ş');
    QTest::newRow("pair at the cut")
        << QString(30, u'a') + QStringLiteral("😀") << QString(30, u'a');
    QTest::newRow("lone surrogate")
        << QStringLiteral("Rapor") + QChar(0xD800) << QStringLiteral("Rapor\uFFFD");
    // An empty or blank name falls back to "Sayfa1".
    QTest::newRow("empty") << ""
                           << "Sayfa1";
    QTest::newRow("blanks") << "   "
                            << "Sayfa1";
}

// The name is given to the Sheet constructor and read back as the workbook's first sheet name.
void TestHostile::xlsSheetName() {
    QFETCH(QString, name);
    QFETCH(QString, readBack);

    xls::Sheet sheet(name);
    sheet.setCell(0, 0, QStringLiteral("x"));
    const QString file = tmp_.filePath(QStringLiteral("sayfa.xls"));
    xls::writeWorkbook(file, sheet);
    const ReadBook book = ::readBack(file);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.sheetName, readBack);
}

// QTEST_MAIN creates the QApplication that the windows and clipboard of the editor rows need, and
// runs every private slot in declaration order.
QTEST_MAIN(TestHostile)
#include "tst_hostile.moc"
