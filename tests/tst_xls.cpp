// .xls workbooks written by export/ and read back by an independent reader (xlrd, through
// tests/xls_read.py): every cell's type, value and style, shared strings that go on in CONTINUE
// records, merged ranges, sheets built from item models, the format's limits, and what a save
// that fails leaves behind.

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#endif

#include "export/modelsheet.h"
#include "export/xls.h"
#include "support/filesizelimit.h"

using namespace lumora::xls;
using lumora::test::FileSizeLimit;

// Lets a Value be held in a QVariant, which QVariant::fromValue and QTest data columns need for a
// custom type.
Q_DECLARE_METATYPE(lumora::xls::Value)

namespace {

// One sheet as the reader saw it; cells that are not there are empty.
struct ReadSheet {
    // The sheet name as the reader reports it, after the writer has adjusted it.
    QString name;
    // Row and column counts as xlrd reports them (nrows, ncols), not counts of non-empty cells.
    int rows = 0;
    int columns = 0;
    // Keyed by (row, column), both zero-based; each value is the reader's JSON for one cell, with
    // the keys t, v, iso, fmt, bold, color and fill that the tests look up.
    QHash<QPair<int, int>, QJsonObject> cells;
    // Each entry is [first row, row after the last, first column, column after the last].
    QJsonArray merged;
    // Keyed by the column index as decimal text; values are in 1/256 of a character width, so a
    // width of 30 reads back as 7680.
    QJsonObject widths;

    // Returns an empty object for a cell the reader did not list, because QHash::value gives a
    // default-constructed value for a missing key.
    QJsonObject at(int r, int c) const { return cells.value({r, c}); }
    // A cell that is absent reads as "empty", while a cell that is present keeps the reader's own
    // type, such as "blank" for a styled cell with no value.
    QString type(int r, int c) const {
        const QJsonObject cell = at(r, c);
        return cell.isEmpty() ? QStringLiteral("empty") : cell[u"t"].toString();
    }
};

// Returns an empty string when no python3 is found; initTestCase fails in that case, before any
// test reads a file.
QString python() {
    // The Debian interpreter first: python3-xlrd is installed for it.
    QString exe = QStandardPaths::findExecutable(QStringLiteral("python3"), {"/usr/bin"});
    // Falls back to a search of PATH when /usr/bin has no python3.
    if (exe.isEmpty()) exe = QStandardPaths::findExecutable(QStringLiteral("python3"));
    return exe;
}

// Reads the first sheet of a file; false with the reason when the reader cannot run or
// cannot read the file.
bool readBack(const QString& file, ReadSheet* out, QString* error) {
    // The script path is fixed at build time from QT_TESTCASE_SOURCEDIR, so the test does not
    // depend on the working directory.
    QProcess p;
    p.start(python(), {QStringLiteral(QT_TESTCASE_SOURCEDIR "/xls_read.py"), file});
    // Waits up to 300 seconds. A timeout, a crash and a non-zero exit code are all reported with
    // whatever the script wrote to stderr.
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode()) {
        *error = QStringLiteral("xls_read.py failed: ") + p.readAllStandardError();
        return false;
    }
    QJsonParseError parse;
    // The script prints a JSON array with one book per file it is given; with one file, anything
    // other than exactly one entry is a failure.
    const QJsonArray books = QJsonDocument::fromJson(p.readAllStandardOutput(), &parse).array();
    if (parse.error != QJsonParseError::NoError || books.size() != 1) {
        *error = QStringLiteral("xls_read.py printed no usable JSON");
        return false;
    }
    const QJsonObject book = books.first().toObject();
    // A file that xlrd cannot open is reported through an "error" key in the JSON rather than
    // through the exit code.
    if (book.contains(u"error")) {
        *error = QStringLiteral("xlrd: ") + book[u"error"].toString();
        return false;
    }
    // Only the first sheet is used; every workbook written in these tests has one sheet.
    const QJsonObject sheet = book[u"sheets"].toArray().first().toObject();
    out->name = sheet[u"name"].toString();
    out->rows = sheet[u"nrows"].toInt();
    out->columns = sheet[u"ncols"].toInt();
    out->merged = sheet[u"merged"].toArray();
    out->widths = sheet[u"widths"].toObject();
    // Each cell object carries its own r and c. If two objects share a position, the later one
    // replaces the earlier.
    for (const QJsonValue& c : sheet[u"cells"].toArray()) {
        const QJsonObject cell = c.toObject();
        out->cells.insert({cell[u"r"].toInt(), cell[u"c"].toInt()}, cell);
    }
    return true;
}

// Declares `sheet` as the file read back, or fails the test.
#define READ_BACK(sheet, file)                                               \
    ReadSheet sheet;                                                         \
    do {                                                                     \
        QString readError;                                                   \
        QVERIFY2(readBack(file, &sheet, &readError), qPrintable(readError)); \
    } while (false)

// Includes hidden names and leaves out . and .., so a leftover temporary file from a save shows up
// in the comparisons.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// Returns an empty array when the file cannot be opened, so a missing file never compares equal to
// the earlier content.
QByteArray contents(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Throws on a failed open or a short write, so the test does not go on from a setup that was never
// made.
void writeFile(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + file.toStdString());
    }
}

// An amount as the decimal text of its cents: -123456 -> "-1234.56".
QString centsText(qint64 cents) {
    // The magnitude is formed in unsigned arithmetic, so even the most negative qint64 does not
    // overflow when negated. Example: -123456 gives 123456, which splits into 1234 and 56; 5 cents
    // gives "0.05" because of the two-digit zero padding.
    const quint64 mag = cents < 0 ? 0 - quint64(cents) : quint64(cents);
    return QStringLiteral("%1%2.%3")
        .arg(cents < 0 ? "-" : "")
        .arg(mag / 100)
        .arg(mag % 100, 2, 10, QLatin1Char('0'));
}

// A colour passed as std::nullopt leaves the field unset, which the cell cases expect to read back
// as "" (automatic font colour, no fill).
CellStyle styleOf(bool bold, std::optional<quint32> text, std::optional<quint32> fill) {
    CellStyle s;
    s.bold = bold;
    s.textColor = text;
    s.fillColor = fill;
    return s;
}

// Cells of every kind, all written into one workbook (so their formats, fonts and colours sit
// side by side in it), one case per row, the value in column 1 beside a label in column 0.
struct CellCase {
    // Used both as the QTest row name and as the label written in column 0, which confirms that
    // the rows line up.
    const char* name;
    // The value written to column 1 of the case's row.
    Value value;
    CellStyle style;
    QString type;       // as xlrd reports it
    // A QString is compared with the reader's iso field for dates and with v otherwise. Any other
    // QVariant is compared as a double with v, which includes the raw serial number of a date and
    // the error cell's code.
    QVariant expected;  // text; number (exact double); date as ISO text, or its serial number
    // The number format the reader reports for the cell.
    QString format;
    QString color;  // font colour, "" for automatic
    QString fill;   // "" for none
};

// Built once as a function-local static; the index of a case is also its row in the workbook
// written by cells().
const std::vector<CellCase>& cellCases() {
    const QString general = QStringLiteral("General");
    const QString amount = QStringLiteral("#,##0.00");
    const QString date = QStringLiteral("dd\\.mm\\.yyyy");
    const QString dateTime = QStringLiteral("dd\\.mm\\.yyyy hh:mm:ss");
    // The largest amount case; its expected value is the same division by 100.0 that the writer's
    // result is compared against.
    const qint64 maxCents = 999'999'999'999'999;
    // Fields in order: name, value, style, type, expected, format, colour, fill. Empty values
    // (std::monostate, a null QString, an invalid QDate) leave no cell unless a style is given.
    // The case for 28 February 1900 expects its serial number 59.0 rather than an ISO date, and a
    // date before 1900 is written as dd.mm.yyyy text.
    static const std::vector<CellCase> cases = {
        {"Turkish text",
         QStringLiteral("ğüşıöçĞÜŞİÖÇ"),
         {},
         "text",
         QStringLiteral("ğüşıöçĞÜŞİÖÇ"),
         general,
         "",
         ""},
        {"text of one-byte letters",
         QStringLiteral("Kasa Ödeme Çek"),
         {},
         "text",
         QStringLiteral("Kasa Ödeme Çek"),
         general,
         "",
         ""},
        {"text on two lines",
         QStringLiteral("Satır 1\nSatır 2"),
         {},
         "text",
         QStringLiteral("Satır 1\nSatır 2"),
         general,
         "",
         ""},
        {"negative amount", Money{-123456}, {}, "number", -123456 / 100.0, amount, "", ""},
        {"one cent", Money{1}, {}, "number", 1 / 100.0, amount, "", ""},
        {"largest amount", Money{maxCents}, {}, "number", maxCents / 100.0, amount, "", ""},
        {"negative amount of 6 million",
         Money{-600'000'000},
         {},
         "number",
         -600'000'000 / 100.0,
         amount,
         "",
         ""},
        {"integer", qint64(42), {}, "number", 42.0, general, "", ""},
        {"large negative integer",
         qint64(-(qint64(1) << 40)),
         {},
         "number",
         -double(qint64(1) << 40),
         general,
         "",
         ""},
        {"number with few bits", 3.25, {}, "number", 3.25, general, "", ""},
        {"number with all bits", 0.1, {}, "number", 0.1, general, "", ""},
        {"not a number",
         std::numeric_limits<double>::quiet_NaN(),
         {},
         "error",
         0x24,
         general,
         "",
         ""},
        {"date",
         QDate(2024, 2, 29),
         {},
         "date",
         QStringLiteral("2024-02-29T00:00:00"),
         date,
         "",
         ""},
        {"1 March 1900",
         QDate(1900, 3, 1),
         {},
         "date",
         QStringLiteral("1900-03-01T00:00:00"),
         date,
         "",
         ""},
        {"28 February 1900", QDate(1900, 2, 28), {}, "date", 59.0, date, "", ""},
        {"date before 1900",
         QDate(1899, 12, 31),
         {},
         "text",
         QStringLiteral("31.12.1899"),
         general,
         "",
         ""},
        {"date-time",
         QDateTime(QDate(2025, 3, 15), QTime(14, 30, 5)),
         {},
         "date",
         QStringLiteral("2025-03-15T14:30:05"),
         dateTime,
         "",
         ""},
        {"empty", std::monostate{}, {}, "empty", {}, {}, "", ""},
        {"empty text", QString(), {}, "empty", {}, {}, "", ""},
        {"invalid date", QDate(), {}, "empty", {}, {}, "", ""},
        {"empty on a fill", std::monostate{}, styleOf(false, {}, 0xFEF4C5), "blank",
         QStringLiteral(""), general, "", "#fef4c5"},
        {"bold text", QStringLiteral("Başlık"), styleOf(true, {}, {}), "text",
         QStringLiteral("Başlık"), general, "", ""},
        {"red amount", Money{-500}, styleOf(false, 0xD40511, {}), "number", -5.0, amount, "#d40511",
         ""},
        {"text on a fill", QStringLiteral("Not"), styleOf(false, {}, 0xFEF4C5), "text",
         QStringLiteral("Not"), general, "", "#fef4c5"},
        {"bold amount on green", Money{123450}, styleOf(true, {}, 0xDCF8C6), "number", 1234.5,
         amount, "", "#dcf8c6"},
        {"bold red date", QDate(2024, 1, 2), styleOf(true, 0xD40511, {}), "date",
         QStringLiteral("2024-01-02T00:00:00"), date, "#d40511", ""},
        {"standard yellow fill", qint64(7), styleOf(false, {}, 0xFFFF00), "number", 7.0, general,
         "", "#ffff00"},
    };
    // Later calls return the same vector, so row indices stay stable across the data function and
    // every row of cells().
    return cases;
}

// A flat model of many rows whose cells must never be read.
class HugeModel : public QAbstractTableModel {
public:
    // Reports kMaxRows rows at the top level and none under any valid parent, so the model is
    // flat.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : kMaxRows;
    }
    // Two columns, matching the two columns that modelTooLarge exports.
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 2;
    }
    // Counts each call in reads; modelTooLarge expects the count to stay at zero.
    QVariant data(const QModelIndex&, int) const override {
        ++reads;
        return 1;
    }
    // Mutable because data() is const but still has to count its calls.
    mutable int reads = 0;
};

}  // namespace

// QtTest runs the private slots in the order they are declared, feeding each one the rows from its
// _data function. The cells() rows share one workbook through cellsSheet_, and most tests write
// into the single temporary directory dir_.
class TestXls : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cells_data();
    void cells();
    void textAcrossRecords_data();
    void textAcrossRecords();
    void manyLongStrings();
    void layout();
    void fromModel();
    void modelTooLarge();
    void limits_data();
    void limits();
    void saveFailures_data();
    void saveFailures();
    void savedFileIsTheOwnersOnly_data();
    void savedFileIsTheOwnersOnly();

private:
    // Files go into dir_ and are removed with it when the test object is destroyed.
    QString path(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
    // Empty until the first row of cells() writes and reads the shared workbook; every later row
    // reuses it.
    std::optional<ReadSheet> cellsSheet_;
};

// Any failure here aborts the whole run, because no test can read a workbook back without python3
// and xlrd.
void TestXls::initTestCase() {
    QVERIFY(dir_.isValid());
    const QString exe = python();
    QVERIFY2(!exe.isEmpty(), "python3 not found (scripts/deps.sh installs it)");
    QProcess p;
    p.start(exe, {"-c", "import xlrd"});
    // Allows 60 seconds for the interpreter to start and import xlrd.
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitCode() == 0, "python3-xlrd is missing (scripts/deps.sh installs it)");
}

// Each row carries only the index of its case, so all the data stays in cellCases().
void TestXls::cells_data() {
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(cellCases().size()); ++i) QTest::newRow(cellCases()[i].name) << i;
}

void TestXls::cells() {
    QFETCH(int, index);
    const auto& cases = cellCases();
    // The first row to run writes every case into one workbook, so formats, fonts and colours from
    // all the cases have to coexist in it.
    if (!cellsSheet_) {
        Sheet sheet(QStringLiteral("Hücreler"));
        for (int i = 0; i < int(cases.size()); ++i) {
            sheet.setCell(i, 0, QString::fromUtf8(cases[i].name));
            sheet.setCell(i, 1, cases[i].value, cases[i].style);
        }
        writeWorkbook(path("cells.xls"), sheet);
        READ_BACK(read, path("cells.xls"));
        cellsSheet_ = read;
        // One sheet row per case, and two columns: the label and the value.
        QCOMPARE(cellsSheet_->rows, int(cases.size()));
        QCOMPARE(cellsSheet_->columns, 2);
    }
    const CellCase& c = cases[size_t(index)];
    // The label in column 0 confirms that this row of the sheet belongs to this case.
    QCOMPARE(cellsSheet_->at(index, 0)[u"v"].toString(), QString::fromUtf8(c.name));
    QCOMPARE(cellsSheet_->type(index, 1), c.type);
    // An empty cell has no value, format or style to check.
    if (c.type == u"empty") return;

    const QJsonObject cell = cellsSheet_->at(index, 1);
    // Example: the case for 29 February 2024 expects "2024-02-29T00:00:00" from the iso field,
    // while the text cases compare v directly.
    if (c.expected.typeId() == QMetaType::QString) {
        const QString got = c.type == u"date" ? cell[u"iso"].toString() : cell[u"v"].toString();
        QCOMPARE(got, c.expected.toString());
    } else {
        QCOMPARE(cell[u"v"].toDouble(), c.expected.toDouble());
    }
    // A Money value must also round to exactly its cents. For example, Money{-123456} reads back
    // as -1234.56, which formats to "-1234.56", the same as centsText(-123456).
    if (const Money* m = std::get_if<Money>(&c.value)) {
        QCOMPARE(QString::number(cell[u"v"].toDouble(), 'f', 2), centsText(m->cents));
    }
    // The format name, bold flag, font colour and fill are checked for every non-empty case,
    // including the ones with the default style.
    QCOMPARE(cell[u"fmt"].toString(), c.format);
    QCOMPARE(cell[u"bold"].toBool(), c.style.bold);
    QCOMPARE(cell[u"color"].toString(), c.color);
    // Fill colours come back as lowercase #rrggbb, for example 0xFEF4C5 gives "#fef4c5".
    QCOMPARE(cell[u"fill"].toString(), c.fill);
}

// A first string fills the shared-string record up to a few bytes before its end, so that
// the next strings' headers and characters meet the record boundary at every offset: a header
// that does not fit, one that fits with no character after it, a two-byte character that
// would be cut after its first byte, a string that ends exactly at the boundary.
void TestXls::textAcrossRecords_data() {
    // The length of the first string; the later strings are the same in every row.
    QTest::addColumn<int>("firstLength");
    // Twenty-two rows, 8195 to 8216; each step moves every later string one character further
    // along the record.
    for (int length = 8195; length <= 8216; ++length) {
        QTest::addRow("first string of %d characters", length) << length;
    }
}

void TestXls::textAcrossRecords() {
    QFETCH(int, firstLength);
    // The fifth string, one letter followed by 9000 more, cannot fit in a single record and has to
    // continue across records.
    const QStringList texts = {
        QString(firstLength, u'a'),
        QStringLiteral("İşlem ğüşıöç ĞÜŞİÖÇ açıklaması uzun bir metin"),
        QStringLiteral("Kasa Ödeme Çek ve diğer"),
        QStringLiteral("ı"),
        QStringLiteral("Ş") + QString(9000, u'ğ'),
        QStringLiteral("son"),
    };
    Sheet sheet;
    for (int i = 0; i < texts.size(); ++i) sheet.setCell(i, 0, texts[i]);
    // A separate file per row, so a failing row's file stays apart from the others in dir_.
    const QString file = path(QStringLiteral("boundary%1.xls").arg(firstLength));
    writeWorkbook(file, sheet);
    READ_BACK(read, file);
    // Every string must come back as text and unchanged, including the ones that straddle a record
    // boundary.
    for (int i = 0; i < texts.size(); ++i) {
        QCOMPARE(read.type(i, 0), QStringLiteral("text"));
        QCOMPARE(read.at(i, 0)[u"v"].toString(), texts[i]);
    }
}

// Writes 3000 random strings plus the two longest strings a cell holds, reads them all back, then
// checks that one character more is refused.
void TestXls::manyLongStrings() {
    // A fixed seed, so a failing run produces the same strings each time.
    QRandomGenerator random(20240229);
    const QString letters =
        QStringLiteral("abcçdefgğhıijklmnoöprsştuüvyzABCÇDEFGĞHIİJKLMNOÖPRSŞTUÜVYZ");
    const QString ascii = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789 ");
    Sheet sheet;
    QStringList texts;
    // Three strings per row, so the 3000 strings fill rows 0 to 999 and columns 0 to 2.
    for (int i = 0; i < 3000; ++i) {
        QString t;
        // Every tenth string repeats an earlier one. At i = 9 the list already holds nine strings,
        // so the list is never empty here.
        if (i % 10 == 9) {
            t = texts[random.bounded(int(texts.size()))];  // repeated: one shared string
        } else {
            // Every third string uses only ASCII letters and digits; the others mix in Turkish
            // letters.
            const QString& pool = i % 3 == 0 ? ascii : letters;
            // bounded(n) returns 0 to n-1, so lengths run from 1 to 1500, or to 20000 for every
            // fiftieth string.
            const int length = 1 + random.bounded(i % 50 == 0 ? 20000 : 1500);
            t.reserve(length);
            for (int k = 0; k < length; ++k) t += pool[random.bounded(int(pool.size()))];
        }
        texts << t;
        sheet.setCell(i / 3, i % 3, t);
    }
    // The longest texts a cell holds, in two-byte and in one-byte characters.
    texts << QString(kMaxTextLength, u'ş') << QString(kMaxTextLength, u'x');
    sheet.setCell(1000, 0, texts[3000]);
    sheet.setCell(1000, 1, texts[3001]);

    writeWorkbook(path("strings.xls"), sheet);
    READ_BACK(read, path("strings.xls"));
    for (int i = 0; i < 3000; ++i) {
        QCOMPARE(read.at(i / 3, i % 3)[u"v"].toString(), texts[i]);
    }
    QCOMPARE(read.at(1000, 0)[u"v"].toString(), texts[3000]);
    QCOMPARE(read.at(1000, 1)[u"v"].toString(), texts[3001]);

    // One character more does not fit in a cell: refused, nothing written.
    Sheet tooLong;
    // The message counts rows and columns from one, so the cell at index (2, 3) is expected to
    // appear as 3 and 4.
    tooLong.setCell(2, 3, QString(kMaxTextLength + 1, u'a'));
    try {
        writeWorkbook(path("toolong.xls"), tooLong);
        QFAIL("a text longer than a cell holds was written");
    } catch (const XlsError& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(u"Satır 3, sütun 4"), e.what());
    }
    // The refusal happens before the file is created.
    QVERIFY(!QFile::exists(path("toolong.xls")));
}

void TestXls::layout() {
    // The shape of a pivot export: captions over two data columns each, a row field merged
    // down its rows, and the sheet's own name and widths.
    Sheet sheet(QStringLiteral("Rapor: Gün/Sonu"));
    // Bold captions, like the header rows of a pivot export.
    CellStyle bold;
    bold.bold = true;
    sheet.setCell(0, 0, QStringLiteral("İşlem Tarihi"), bold);
    sheet.setCell(0, 1, QStringLiteral("Nakit"), bold);
    sheet.setCell(0, 3, QStringLiteral("Kredi Kartı"), bold);
    // The arguments are first row, first column, last row, last column, all inclusive: {0, 1, 0,
    // 2} reads back as [0, 1, 1, 3].
    sheet.mergeCells({0, 1, 0, 2});
    sheet.mergeCells({0, 3, 0, 4});
    sheet.setCell(1, 0, QDate(2024, 3, 15));
    // The date is merged down rows 1 to 3 of column 0.
    sheet.mergeCells({1, 0, 3, 0});
    for (int r = 1; r <= 3; ++r) {
        sheet.setCell(r, 1, Money{r * 1000});
        sheet.setCell(r, 2, QStringLiteral("not %1").arg(r));
    }
    // Width in characters; it reads back as 30 × 256.
    sheet.setColumnWidth(2, 30);
    // Accepted without error, and it does not appear in read.merged.
    sheet.mergeCells({5, 5, 5, 5});  // one cell: nothing to merge
    // This range shares cell (2, 0) with the merge down column 0 and must throw.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, sheet.mergeCells({2, 0, 2, 1}));
    // The last row comes before the first row, so this range must throw.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, sheet.mergeCells({3, 3, 2, 3}));

    writeWorkbook(path("layout.xls"), sheet);
    READ_BACK(read, path("layout.xls"));
    // The ':' and '/' in the requested name come back as '_'.
    QCOMPARE(read.name, QStringLiteral("Rapor_ Gün_Sonu"));
    // Rows 0 to 3 hold cells; the one-cell range at (5, 5) adds neither a row nor a column.
    QCOMPARE(read.rows, 4);
    QCOMPARE(read.columns, 5);
    // xlrd gives ranges as first row, row after the last, first column, column after the last.
    QCOMPARE(read.merged,
             QJsonArray({QJsonArray{0, 1, 1, 3}, QJsonArray{0, 1, 3, 5}, QJsonArray{1, 4, 0, 1}}));
    QCOMPARE(read.at(0, 3)[u"v"].toString(), QStringLiteral("Kredi Kartı"));
    QVERIFY(read.at(0, 3)[u"bold"].toBool());
    QCOMPARE(read.at(1, 0)[u"iso"].toString(), QStringLiteral("2024-03-15T00:00:00"));
    // Row 3 holds Money{3000}, which is 30.00.
    QCOMPARE(read.at(3, 1)[u"v"].toDouble(), 30.0);
    QCOMPARE(read.widths[u"2"].toInt(), 30 * 256);
    // A date column is made wide enough for dd.mm.yyyy, which the default width is not.
    QVERIFY2(read.widths[u"0"].toInt() >= 11 * 256,
             qPrintable(QString::number(read.widths[u"0"].toInt())));
}

void TestXls::fromModel() {
    // The list grid's shape: date, cash register, total, a hidden key, a button column.
    QStandardItemModel model(0, 5);
    const QStringList captions = {"Tarih", "Kasa", "Toplam", "ID", ""};
    for (int c = 0; c < captions.size(); ++c) model.setHeaderData(c, Qt::Horizontal, captions[c]);
    struct Line {
        QDate date;
        QString register_;
        QVariant total;
        qint64 id;
    };
    const QList<Line> lines = {
        {QDate(2024, 3, 1), "Merkez Şube", QVariant::fromValue(Money{150075}), 1},
        {QDate(2024, 3, 2), "Çarşı", QVariant::fromValue(Money{-2500}), 2},
        {QDate(2024, 3, 3), "Merkez Şube", QVariant(), 3},
        {QDate(2024, 3, 4), "Merkez Şube", QVariant::fromValue(Money{99}), 4},
    };
    for (const Line& l : lines) {
        QList<QStandardItem*> items;
        // Each item shows v.toString() and keeps the value itself under kExportValueRole, which
        // the proxy sorts by.
        for (const QVariant& v : {QVariant(l.date), QVariant(l.register_), l.total, QVariant(l.id),
                                  QVariant(QStringLiteral("Düzenle"))}) {
            auto* item = new QStandardItem(v.toString());
            item->setData(v, kExportValueRole);
            items << item;
        }
        model.appendRow(items);
    }

    // The grid shows "Merkez Şube" only, highest ID first.
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setFilterKeyColumn(1);
    proxy.setFilterFixedString(QStringLiteral("Merkez"));
    proxy.setSortRole(kExportValueRole);
    proxy.sort(3, Qt::DescendingOrder);

    // Only columns 0 to 2 are exported, so the ID and button columns do not appear in the sheet.
    writeWorkbook(path("list.xls"), sheetFromModel(proxy, {0, 1, 2}));
    READ_BACK(read, path("list.xls"));
    // Three filtered lines under one caption row.
    QCOMPARE(read.rows, 4);
    QCOMPARE(read.columns, 3);
    for (int c = 0; c < 3; ++c) {
        QCOMPARE(read.at(0, c)[u"v"].toString(), captions[c]);
        // The caption row is bold, and the data rows are checked below to be not bold.
        QVERIFY(read.at(0, c)[u"bold"].toBool());
    }
    const QList<int> order = {3, 2, 0};  // lines shown, top to bottom
    for (int r = 1; r <= 3; ++r) {
        const Line& l = lines[order[r - 1]];
        QCOMPARE(read.at(r, 0)[u"iso"].toString(), l.date.startOfDay().toString(Qt::ISODate));
        QCOMPARE(read.at(r, 1)[u"v"].toString(), l.register_);
        QVERIFY(!read.at(r, 0)[u"bold"].toBool());
        // The line whose total is an invalid QVariant leaves no cell in the total column.
        if (l.total.isValid()) {
            // For example, Money{99} reads back as 0.99.
            QCOMPARE(read.at(r, 2)[u"v"].toDouble(), l.total.value<Money>().cents / 100.0);
        } else {
            QCOMPARE(read.type(r, 2), QStringLiteral("empty"));
        }
    }

    // Child rows follow their parent.
    QStandardItemModel tree(0, 1);
    tree.setHeaderData(0, Qt::Horizontal, QStringLiteral("Açıklama"));
    auto item = [](const QString& text) {
        auto* i = new QStandardItem(text);
        i->setData(text, kExportValueRole);
        return i;
    };
    QStandardItem* group = item(QStringLiteral("grup"));
    group->appendRow(item(QStringLiteral("alt 1")));
    group->appendRow(item(QStringLiteral("alt 2")));
    tree.appendRow(group);
    tree.appendRow(item(QStringLiteral("sonra")));
    // Reads the Sheet directly, without writing a file. Row 0 holds the caption, and each group's
    // children follow it before the next top-level row.
    const Sheet treeSheet = sheetFromModel(tree, {0});
    QStringList texts;
    for (int r = 0; r < treeSheet.rowCount(); ++r) {
        // std::get throws if a cell holds anything but a QString, so a value that is not text
        // would end the test.
        texts << std::get<QString>(treeSheet.value(r, 0));
    }
    QCOMPARE(texts, QStringList({"Açıklama", "grup", "alt 1", "alt 2", "sonra"}));
}

void TestXls::modelTooLarge() {
    // 65,536 rows and the caption row do not fit; refused before any cell is read.
    HugeModel model;
    try {
        sheetFromModel(model, {0, 1});
        QFAIL("a model larger than a sheet was accepted");
    } catch (const XlsError& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(u"65.537 satır"), e.what());
    }
    // No data() call is made, so the size check happens before any cell is read.
    QCOMPARE(model.reads, 0);
}

void TestXls::limits_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("refusal");  // part of the message; empty when it fits

    // Each limit is tested at its value and at one past it; a limit that fits has an empty
    // refusal.
    QTest::newRow("65,536 rows") << kMaxRows << 2 << "";
    QTest::newRow("65,537 rows") << kMaxRows + 1 << 2 << "65.537 satır";
    QTest::newRow("256 columns") << 2 << kMaxColumns << "";
    QTest::newRow("257 columns") << 2 << kMaxColumns + 1 << "257 sütun";
}

void TestXls::limits() {
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(QString, refusal);

    // A folder per row, so the entries check sees only this row's file.
    QTemporaryDir folder;
    const QString file = folder.filePath("limit.xls");
    // Earlier content, which a refused save must leave untouched.
    writeFile(file, "earlier file");

    // Up to a hundred first rows and the last row hold cells; the last row fills every column.
    Sheet sheet;
    // Fills up to 100 leading rows of column 0. With 65,536 rows that is rows 0 to 99; with 2 rows
    // it is row 0 only.
    for (int r = 0; r < std::min(100, rows - 1); ++r) sheet.setCell(r, 0, qint64(r));
    // The last row fills every column, so the sheet reaches its far corner, for example column
    // index 256 when there are 257 columns.
    for (int c = 0; c < columns; ++c) sheet.setCell(rows - 1, c, qint64(c));

    if (!refusal.isEmpty()) {
        try {
            writeWorkbook(file, sheet);
            QFAIL("a sheet beyond the format's limits was written");
        } catch (const XlsError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(refusal), e.what());
        }
        // The refusal leaves the earlier file unchanged and no temporary file next to it.
        QCOMPARE(contents(file), QByteArray("earlier file"));
        QCOMPARE(entries(folder.path()), QStringList{"limit.xls"});
        return;
    }
    writeWorkbook(file, sheet);
    // A successful save also leaves only the target file in the folder.
    QCOMPARE(entries(folder.path()), QStringList{"limit.xls"});
    READ_BACK(read, file);
    // Reading the counts back proves the sheet really reached the limit.
    QCOMPARE(read.rows, rows);
    QCOMPARE(read.columns, columns);
    for (int r = 0; r < std::min(100, rows - 1); ++r) {
        QCOMPARE(read.at(r, 0)[u"v"].toDouble(), double(r));
    }
    for (int c = 0; c < columns; ++c) QCOMPARE(read.at(rows - 1, c)[u"v"].toDouble(), double(c));
}

void TestXls::savedFileIsTheOwnersOnly_data() {
    QTest::addColumn<bool>("replacing");
    // One row creates a file; the other writes over a file that group and others can read.
    QTest::newRow("a new file") << false;
    QTest::newRow("over a file every user could read") << true;
}

// A workbook holds the books: whoever else uses the computer cannot read it, also when it
// takes the place of a file that everyone could.
void TestXls::savedFileIsTheOwnersOnly() {
    QFETCH(bool, replacing);
    const QString file = path(replacing ? "acik.xls" : "yeni.xls");
    // Makes sure the target does not exist before the row starts.
    QFile::remove(file);
    if (replacing) {
        writeFile(file, "eski");
        // Owner read and write, and read for group and others.
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ReadOther));
    }
    Sheet sheet(QStringLiteral("Liste"));
    sheet.setCell(0, 0, QStringLiteral("Nakit"));
    writeWorkbook(file, sheet);
    // Every group and other bit must be clear after the save, whether the file is new or replaces
    // one.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFileInfo(file).permissions() & others, QFileDevice::Permissions());
    // The owner must still be able to read the file.
    QVERIFY(QFileInfo(file).permissions() & QFileDevice::ReadOwner);
}

void TestXls::saveFailures_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("reason");  // part of the message
    // Each reason is only part of the expected message.
    QTest::newRow("folder missing") << "missing"
                                    << "klasör bulunamadı";
    QTest::newRow("folder read-only") << "read-only"
                                      << "klasöre yazılamıyor";
    QTest::newRow("target is a folder") << "folder"
                                        << "bu adda bir klasör var";
    QTest::newRow("disk full") << "full"
                               << "disk dolu olabilir";
}

void TestXls::saveFailures() {
    QFETCH(QString, situation);
    QFETCH(QString, reason);

    // A fresh folder per row, so the entries comparison sees only this row's files.
    QTemporaryDir folder;
    QString file = folder.filePath("rapor.xls");
    QStringList before;
    Sheet sheet;
    // 3000 rows of text and amounts, enough to run past the 16 KiB size limit in the disk-full
    // row.
    for (int r = 0; r < 3000; ++r) {
        sheet.setCell(r, 0, QStringLiteral("satır %1 ğüşıöç").arg(r));
        sheet.setCell(r, 1, Money{r * 101});
    }

    std::optional<FileSizeLimit> limit;
    if (situation == u"missing") {
        // The subfolder is never created.
        file = folder.filePath("yok/rapor.xls");
    } else if (situation == u"read-only") {
        writeFile(file, "earlier file");
        // Only owner read and execute, with an earlier file already inside.
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner);
        // If a file can still be created, as it can for root, the permissions are restored and the
        // row is skipped.
        QFile probe(folder.filePath("probe"));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QFile::setPermissions(folder.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("this user writes into read-only folders (root)");
        }
    } else if (situation == u"folder") {
        // A directory takes the target's name.
        QVERIFY(QDir(folder.path()).mkdir("rapor.xls"));
    } else {
#ifdef Q_OS_UNIX
        writeFile(file, "earlier file");
        // A FileSizeLimit of 16 KiB stays in force until limit is reset.
        limit.emplace(16 * 1024);
#else
        QSKIP("the file size limit is set through POSIX");
#endif
    }
    // Taken after the setup, so anything left behind by the failed save shows up as a difference.
    before = entries(folder.path());

    try {
        writeWorkbook(file, sheet);
        // The limit is lifted straight after the call, on both paths, so the checks below run
        // without it.
        limit.reset();
        QFAIL("the save did not fail");
    } catch (const XlsError& e) {
        limit.reset();
        // Restores write permission so the temporary folder can be removed afterwards.
        QFile::setPermissions(folder.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString message = QString::fromUtf8(e.what());
        // The message names the target in native separators.
        QVERIFY2(message.contains(QDir::toNativeSeparators(file)), e.what());
        QVERIFY2(message.contains(u"kaydedilemedi") && message.contains(reason), e.what());
    }
    // The folder must look exactly as before: no new file and no temporary file.
    QCOMPARE(entries(folder.path()), before);
    // In the read-only and disk-full rows the earlier file must still hold its old bytes; in the
    // folder row the target is a directory, so it is skipped.
    if (before.contains(u"rapor.xls") && QFileInfo(file).isFile()) {
        QCOMPARE(contents(file), QByteArray("earlier file"));
    }
}

// Runs the tests with a QCoreApplication; none of them needs a GUI application object.
QTEST_GUILESS_MAIN(TestXls)
#include "tst_xls.moc"
