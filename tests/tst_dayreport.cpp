// The printed day report on real records: "Yazdır" of the list and of the entry form, read
// back from the PDF with poppler's pdftotext — title, date, register, items, amounts in their
// column, totals, audit stamps, signatures, Turkish letters —, pages that repeat the header,
// the printer path through the print dialog, unwritable targets and a full disk, and the
// entry form printing only what was saved.

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>

#include "core/formats.h"
#include "db/error.h"
#include "endofday/creation.h"
#include "endofday/gunsonu.h"
#include "endofday/gunsonuliste.h"
#include "endofday/gunsonuyazdir.h"
#include "kit/dialogs.h"
#include "support/filesizelimit.h"
#include "tst_endofday_fixture.h"
#include "widgets/datagrid.h"

#ifdef Q_OS_UNIX
#include <sys/resource.h>

#include <csignal>
#endif

using namespace lumora;
using endofday::DayReport;
using endofday::DayReportLine;
using endofday::EntryMode;
using kit::dialogs::Answer;
using kit::dialogs::Icon;
using kit::dialogs::ScriptedAnswers;
using lumora::test::FileSizeLimit;

// Answer is registered as a metatype so that it can be a QTest data column in
// formPrintsOnlyTheSavedState_data.
Q_DECLARE_METATYPE(lumora::kit::dialogs::Answer)

namespace {

// The title and register name are full of Turkish letters, so any text that the PDF loses or
// mangles shows up in the contains checks.
const QString kTitle = QStringLiteral("Özgür Çiçekçilik ve Dağıtım Ltd. Şti.");
const QString kKasa = QStringLiteral("İskele Şubesi Kasası");

// A company with its registry row open on both data modules, as after a login.
class PrintCompany : public test::Company {
public:
    // The register with ID 1 is the one every addRecord row points to through KASA_ID.
    PrintCompany() : test::Company(QStringLiteral("DEMO"), kTitle) {
        exec(QStringLiteral("INSERT INTO TBL_KASA(ID, KASA) VALUES (1, '%1')").arg(kKasa));
        test::logIn(QStringLiteral("Ayşe Yılmaz"), test::allRights());
        kit::session().companyId = id();
        kit::session().companyCode = code();
        // The clock is fixed at 2024-03-20 17:45. This gives the printed "Yazdırılma : 20.03.2024
        // 17:45" stamp and makes "the current month" March 2024, so records dated in March appear
        // in the list.
        clock::setFixedNow(QDateTime(QDate(2024, 3, 20), QTime(17, 45, 0)));
    }
    // The clock and session are reset so that one test's login and fixed time do not carry into
    // the next.
    ~PrintCompany() {
        clock::setFixedNow(QDateTime());
        kit::session() = kit::Session{};
    }

    struct Line {
        QString item;
        int tipi;
        std::optional<int64_t> cents;
        QString note;
    };
    // A committed record with one item per line; the lines get keys in the given order.
    void addRecord(int id, const QDate& tarih, const QString& aciklama, const QList<Line>& lines) {
        // Rows are written through other() and committed, like data saved by another workstation,
        // which the data modules must then read.
        test::TestDb& d = other();
        d.exec(QStringLiteral(
                   "INSERT INTO TBL_GUNSONU(ID, TARIH, KASA_ID, ACIKLAMA, EKLEYEN, EKLEME_TARIH, "
                   "DUZENLEYEN, DUZENLEME_TARIH) VALUES (:ID, :T, 1, :A, :E, :ET, :D, :DT)"),
               {{QStringLiteral("ID"), id},
                {QStringLiteral("T"), db::Value(tarih)},
                {QStringLiteral("A"), aciklama},
                {QStringLiteral("E"), QStringLiteral("Ayşe Yılmaz")},
                {QStringLiteral("ET"), db::Value(QDateTime(tarih, QTime(18, 2, 3, 456)))},
                {QStringLiteral("D"), QStringLiteral("Mehmet Öztürk")},
                {QStringLiteral("DT"), db::Value(QDateTime(tarih.addDays(1), QTime(9, 15)))}});
        int n = 0;
        for (const Line& line : lines) {
            // Keys are id * 1000 + position; for example, record 8's fifth line gets key 8005,
            // which formPrintsOnlyTheSavedState looks for.
            const int key = id * 1000 + ++n;
            d.exec(QStringLiteral("INSERT INTO TBL_GELIR_GIDER(ID, ACIKLAMA, TIPI, AKTIF, SIRA) "
                                  "VALUES (:ID, :A, :T, 1, :S)"),
                   {{QStringLiteral("ID"), key},
                    {QStringLiteral("A"), line.item},
                    {QStringLiteral("T"), line.tipi},
                    {QStringLiteral("S"), key}});
            d.exec(
                QStringLiteral("INSERT INTO TBL_GUNSONU_DETAY(ID, GUNSONU_ID, GELIR_GIDER_ID, "
                               "TUTAR, TIPI, NOTLAR) VALUES (:ID, :G, :I, :TU, :TI, :N)"),
                {{QStringLiteral("ID"), key},
                 {QStringLiteral("G"), id},
                 {QStringLiteral("I"), key},
                 {QStringLiteral("TU"), line.cents ? db::Value::money(*line.cents) : db::Value()},
                 {QStringLiteral("TI"), line.tipi},
                 {QStringLiteral("N"), line.note}});
        }
        d.commit();
    }
    // The record's total as the database keeps it (its triggers), read by another workstation.
    int64_t storedTotal(int id) {
        // other()'s current transaction is committed before the read, and TOPLAM is returned in
        // cents.
        other().commit();
        return other()
            .scalar(QStringLiteral("SELECT TOPLAM FROM TBL_GUNSONU WHERE ID = :ID"),
                    {{QStringLiteral("ID"), id}})
            .toCents();
    }
};

// The record of the main test: income and expense lines, a negative, a zero and an empty
// amount, notes, Turkish letters everywhere.
QList<PrintCompany::Line> sampleLines() {
    // Amounts are in cents. Income is 123456789 + 25000 - 1230 + 0 = 123480559, expense is 4550,
    // and net is 123476009, which prints as 1.234.760,09.
    return {{QStringLiteral("Nakit Satış"), 1, 123456789, {}},
            {QStringLiteral("Kredi Kartı Ziraat"), 1, 25000, {}},
            {QStringLiteral("Kasa Farkı"), 1, -1230, QStringLiteral("Sayım farkı")},
            {QStringLiteral("Sıfır Kalem"), 1, 0, {}},
            {QStringLiteral("Çay Ocak Gideri"), 2, 4550, QStringLiteral("Şeker ve çay alındı")},
            {QStringLiteral("Boş Kalem"), 2, std::nullopt, {}}};
}
const QString kDescription = QStringLiteral("Pazartesi sayımı ığüşöç İĞÜŞÖÇ");

// Answers the save-file dialog with a fixed path while it lives, counting the questions.
class SaveAs {
public:
    explicit SaveAs(const QString& path) {
        // The answerer ignores the dialog's first argument, records the filter and always returns
        // the fixed path; the lambda keeps this, so the SaveAs object must outlive every dialog it
        // answers.
        kit::dialogs::setFileAnswerer([this, path](const QString&, const QString& filter) {
            ++asked;
            filters << filter;
            return path;
        });
    }
    // Clearing the answerer on destruction stops later dialogs from writing to a path from an
    // earlier test.
    ~SaveAs() { kit::dialogs::setFileAnswerer({}); }
    int asked = 0;
    QStringList filters;
};

class PrinterAnswer {
public:
    // The answerer gets the QPrinter that the print dialog would configure and returns whether the
    // dialog was accepted.
    explicit PrinterAnswer(endofday::PrintDialogAnswerer answerer) {
        endofday::setPrintDialogAnswerer(std::move(answerer));
    }
    ~PrinterAnswer() { endofday::setPrintDialogAnswerer({}); }
};

QString tool(const char* name) {
    const QString exe = QStandardPaths::findExecutable(QLatin1String(name));
    // qFatal ends the whole test run, not just the current test, when the poppler tool cannot be
    // found on PATH.
    if (exe.isEmpty()) qFatal("%s (poppler-utils) is needed by this test", name);
    return exe;
}

// The text of a PDF (one page, or all when page is 0), laid out as on the page.
QString pdfText(const QString& file, int page = 0) {
    // -layout keeps the columns roughly in place, which inColumn depends on; the output is read as
    // UTF-8 to keep the Turkish letters.
    QStringList args{QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
             << QString::number(page);
    // "-" sends the text to standard output instead of a file.
    args << file << QStringLiteral("-");
    QProcess p;
    p.start(tool("pdftotext"), args);
    // A timeout after 30 seconds or a failing exit gives an empty string, so every later contains
    // check on it fails.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString& file) {
    QProcess p;
    p.start(tool("pdfinfo"), {file});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return -1;
    // Only the "Pages:" line of pdfinfo's report is read; if it is missing or the tool fails, the
    // result is -1, which no page count equals.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QStringList linesOf(const QString& text) {
    return text.split(u'\n');
}

QString lineWith(const QString& text, const QString& needle) {
    for (const QString& line : linesOf(text))
        if (line.contains(needle)) return line;
    return {};
}

// Whether the words of `phrase` stand in `text` in that order, separated by any blanks (the
// page text keeps the layout's spacing only roughly).
bool hasPhrase(const QString& text, const QString& phrase) {
    // Each word is escaped so that characters such as "/" or "." count literally; for example,
    // "Sayfa 1 / 1" becomes Sayfa\s+1\s+/\s+1.
    QStringList words = phrase.split(u' ', Qt::SkipEmptyParts);
    for (QString& w : words) w = QRegularExpression::escape(w);
    return QRegularExpression(words.join(QStringLiteral("\\s+"))).match(text).hasMatch();
}

// The first line that starts with a word, blanks before it aside.
QString lineStarting(const QString& text, const QString& word) {
    for (const QString& line : linesOf(text))
        if (line.trimmed().startsWith(word + u' ')) return line;
    return {};
}

// Where a text ends in a line of the laid-out page text, or -1.
int endOf(const QString& line, const QString& text) {
    // Only the first occurrence counts. For example, "45,50" found at index 2 ends at 7; a missing
    // text gives -1.
    const int at = int(line.indexOf(text));
    return at < 0 ? -1 : at + int(text.size());
}

// Matches amounts such as 1.234.805,59, -12,30 and 0,00: dot-separated thousands, a comma and
// exactly two decimals.
const QRegularExpression kMoney(QStringLiteral("-?\\d{1,3}(\\.\\d{3})*,\\d\\d"));

QStringList amountsIn(const QString& line) {
    QStringList found;
    for (auto it = kMoney.globalMatch(line); it.hasNext();) found << it.next().captured();
    return found;
}

// The amount stands in the given column: it ends under that column's heading (both are
// right-aligned) rather than under the other amount column's.
bool inColumn(const QString& heading, const QString& line, const QString& amount,
              const QString& column) {
    const QString other = column == u"Gelir" ? QStringLiteral("Gider") : QStringLiteral("Gelir");
    const int end = endOf(line, amount);
    if (end < 0) return false;
    // Both headings are right-aligned over their columns, so the amount belongs to whichever
    // heading end is nearer to its own end.
    return std::abs(end - endOf(heading, column)) < std::abs(end - endOf(heading, other));
}

QString money(int64_t cents) {
    // Trimmed so that the result compares equal to a single amount picked out of the page text by
    // kMoney.
    return fmt::formatMoney(cents).trimmed();
}

QStringList entries(const QString& folder) {
    // Hidden entries are included, so a leftover temporary or partial file in the folder fails the
    // comparisons with the expected listing.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

struct List {
    std::unique_ptr<endofday::TFrm_GunsonuListe> window;
    explicit List(test::Company& c) {
        // The window opens on the current month, which the fixed clock of PrintCompany makes March
        // 2024.
        window = std::make_unique<endofday::TFrm_GunsonuListe>(c.dm(), c.registry());
        window->show();  // the current month, listed
    }
    void trigger(const char* action) {
        // Actions are found by object name; a missing one fails through QVERIFY, which returns
        // from this helper only, not from the calling test.
        QAction* a = window->findChild<QAction*>(QLatin1String(action));
        QVERIFY(a);
        a->trigger();
    }
};

// A report of `count` lines built in memory, item n named "Kalem 001"...
DayReport numberedReport(int count) {
    DayReport r;
    r.id = 1;
    r.companyTitle = kTitle;
    r.date = QDate(2024, 3, 5);
    r.cashRegister = kKasa;
    for (int n = 1; n <= count; ++n) {
        DayReportLine line;
        line.id = n;
        line.item = QStringLiteral("Kalem %1").arg(n, 3, 10, QLatin1Char('0'));
        line.amount = n * 100;
        line.income = n % 3 != 0;
        r.lines << line;
    }
    return r;
}

int pagesOf(const DayReport& report) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The report is rendered into memory on A4 with the same margins used by this check each time;
    // the page count is what renderDayReport returns.
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(15, 12, 15, 12), QPageLayout::Millimeter);
    // A fixed print time keeps the rendered text, and so the layout, the same on every call.
    return endofday::renderDayReport(report, writer, QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
}

}  // namespace

class TestDayReport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Clearing before each test stops scripted answers left by an earlier test from answering this
    // test's dialogs.
    void init() { kit::dialogs::clearAnswerer(); }
    void listPrintsTheSavedRecord();
    void manyLinesRepeatTheHeader();
    void totalsMoveToAPageOfTheirOwn();
    void printerThroughThePrintDialog_data();
    void printerThroughThePrintDialog();
    void listWithoutAPrintableRecord_data();
    void listWithoutAPrintableRecord();
    void unwritableFolder_data();
    void unwritableFolder();
    void fullDiskLeavesNoFile();
    void formPrintsOnlyTheSavedState_data();
    void formPrintsOnlyTheSavedState();
    void formCannotPrintANewRecord();
    void readingTransactionRefusesWrites();
};

void TestDayReport::listPrintsTheSavedRecord() {
    PrintCompany c;
    c.addRecord(7, QDate(2024, 3, 5), kDescription, sampleLines());
    QTemporaryDir folder;
    // The file name has a space and a Turkish letter, so the save path must handle both.
    const QString file = folder.filePath(QStringLiteral("gün sonu.pdf"));
    ScriptedAnswers answers;
    SaveAs saveAs(file);
    List list(c);
    list.trigger("actYazdirPdf");

    // No message box may appear; if one does, its text becomes the failure message.
    QVERIFY2(answers.shown().empty(),
             qPrintable(answers.shown().empty() ? QString() : answers.shown().front().text));
    QCOMPARE(saveAs.asked, 1);
    QCOMPARE(saveAs.filters, QStringList{QStringLiteral("PDF Belgesi (*.pdf)")});
    // The folder must hold only the report, with no temporary file left beside it.
    QCOMPARE(entries(folder.path()), QStringList{QStringLiteral("gün sonu.pdf")});
    QCOMPARE(pdfPages(file), 1);
    const QString text = pdfText(file);

    QVERIFY2(text.contains(kTitle), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Gün Sonu Raporu")));
    QVERIFY(lineWith(text, QStringLiteral("Tarih :")).contains(QStringLiteral("05.03.2024")));
    QVERIFY(lineWith(text, QStringLiteral("Kasa :")).contains(kKasa));
    QVERIFY(lineWith(text, QStringLiteral("Açıklama :")).contains(kDescription));

    // Every line with its amount in the program's money format, in its own column.
    const QString heading = lineWith(text, QStringLiteral("Notlar"));
    QVERIFY(heading.contains(QStringLiteral("Açıklama")) &&
            heading.contains(QStringLiteral("Gelir")) && heading.contains(QStringLiteral("Gider")));
    for (const PrintCompany::Line& l : sampleLines()) {
        const QString row = lineWith(text, l.item);
        QVERIFY2(!row.isEmpty(), qPrintable(l.item));
        if (!l.note.isEmpty()) QVERIFY2(row.contains(l.note), qPrintable(row));
        // A line with no amount must print no amount at all, not 0,00.
        if (!l.cents) {
            QVERIFY2(amountsIn(row).isEmpty(), qPrintable(row));
            continue;
        }
        QCOMPARE(amountsIn(row), QStringList{money(*l.cents)});
        const QString column = l.tipi == 1 ? QStringLiteral("Gelir") : QStringLiteral("Gider");
        QVERIFY2(inColumn(heading, row, money(*l.cents), column), qPrintable(row));
    }

    // Totals: income 1.234.567,89 + 250,00 - 12,30 + 0,00; expense 45,50; net their difference,
    // which is the total the database's triggers keep for the record.
    const QString totals = lineStarting(text, QStringLiteral("Toplam"));
    QVERIFY2(inColumn(heading, totals, QStringLiteral("1.234.805,59"), QStringLiteral("Gelir")),
             qPrintable(totals));
    QVERIFY2(inColumn(heading, totals, QStringLiteral("45,50"), QStringLiteral("Gider")),
             qPrintable(totals));
    // The net printed below must equal what the database computes, 123476009 cents.
    QCOMPARE(c.storedTotal(7), int64_t(123476009));
    QCOMPARE(amountsIn(lineWith(text, QStringLiteral("Net Toplam"))),
             QStringList{QStringLiteral("1.234.760,09")});

    // Who added and who changed the record, with the times; the signature lines.
    const QString stamps = lineWith(text, QStringLiteral("Ekleyen"));
    QVERIFY2(hasPhrase(stamps, QStringLiteral("Ekleyen : Ayşe Yılmaz 05.03.2024 18:02")),
             qPrintable(stamps));
    QVERIFY2(hasPhrase(stamps, QStringLiteral("Düzenleyen : Mehmet Öztürk 06.03.2024 09:15")),
             qPrintable(stamps));
    QVERIFY2(hasPhrase(lineWith(text, QStringLiteral("Teslim Eden")),
                       QStringLiteral("Teslim Eden Teslim Alan")),
             qPrintable(text));
    QVERIFY(hasPhrase(text, QStringLiteral("Yazdırılma : 20.03.2024 17:45")));
    QVERIFY(hasPhrase(text, QStringLiteral("Sayfa 1 / 1")));
}

void TestDayReport::manyLinesRepeatTheHeader() {
    PrintCompany c;
    QList<PrintCompany::Line> lines;
    for (int n = 1; n <= 90; ++n) {
        // Every seventh line carries a note long enough to wrap.
        const QString note = n % 7 == 0 ? QStringLiteral("uzun not ").repeated(12) : QString();
        lines.append({QStringLiteral("Kalem %1").arg(n, 3, 10, QLatin1Char('0')), n % 4 ? 1 : 2,
                      int64_t(n) * 1001, note});
    }
    c.addRecord(3, QDate(2024, 3, 8), QStringLiteral("Ay sonu"), lines);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("uzun.pdf"));
    SaveAs saveAs(file);
    List list(c);
    list.trigger("actYazdirPdf");

    const int pages = pdfPages(file);
    QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
    // The item numbers must continue without gaps or repeats across page breaks.
    int next = 1;  // the item expected next, in key order across the pages
    for (int page = 1; page <= pages; ++page) {
        const QString text = pdfText(file, page);
        const QString where = QStringLiteral("page %1:\n%2").arg(page).arg(text);
        // Each page must repeat the title, date, register, column headings and its "Sayfa n /
        // total" mark.
        QVERIFY2(text.contains(kTitle), qPrintable(where));
        QVERIFY2(lineWith(text, QStringLiteral("Tarih :")).contains(QStringLiteral("08.03.2024")),
                 qPrintable(where));
        QVERIFY2(lineWith(text, QStringLiteral("Kasa :")).contains(kKasa), qPrintable(where));
        const QString heading = lineWith(text, QStringLiteral("Notlar"));
        QVERIFY2(
            heading.contains(QStringLiteral("Gelir")) && heading.contains(QStringLiteral("Gider")),
            qPrintable(where));
        QVERIFY2(hasPhrase(text, QStringLiteral("Sayfa %1 / %2").arg(page).arg(pages)),
                 qPrintable(where));
        for (const QString& line : linesOf(text)) {
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("Kalem (\\d{3})")).match(line);
            if (!m.hasMatch()) continue;
            QCOMPARE(m.captured(1).toInt(), next);
            const QString amount = money(int64_t(next) * 1001);
            const QString column = next % 4 ? QStringLiteral("Gelir") : QStringLiteral("Gider");
            QVERIFY2(inColumn(heading, line, amount, column), qPrintable(line));
            ++next;
        }
        const bool last = page == pages;
        // Signatures and net total appear only on the last page.
        QCOMPARE(text.contains(QStringLiteral("Teslim Eden")), last);
        QCOMPARE(text.contains(QStringLiteral("Net Toplam")), last);
    }
    // 91 means each of the 90 lines was printed exactly once.
    QCOMPARE(next, 91);
}

void TestDayReport::totalsMoveToAPageOfTheirOwn() {
    // The fewest lines with which the report needs a second page: the lines still fit on the
    // first, the totals and signatures under them do not.
    int n = 1;
    // The limit of 200 keeps the search from looping forever if the layout never needs a second
    // page.
    while (pagesOf(numberedReport(n)) == 1) {
        ++n;
        QVERIFY(n < 200);
    }
    QCOMPARE(pagesOf(numberedReport(n)), 2);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("sinir.pdf"));
    endofday::saveDayReportPdf(numberedReport(n), file, QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
    QCOMPARE(pdfPages(file), 2);
    const QString first = pdfText(file, 1);
    const QString second = pdfText(file, 2);
    // The last line, number n, still fits on the first page, so only the closing part moved to
    // page two.
    QVERIFY2(first.contains(QStringLiteral("Kalem %1").arg(n, 3, 10, QLatin1Char('0'))),
             qPrintable(first));
    QVERIFY(!first.contains(QStringLiteral("Teslim Eden")));
    // The second page carries no item, only the repeated header, the totals and the signatures.
    QVERIFY2(!second.contains(QStringLiteral("Kalem ")), qPrintable(second));
    for (const char* expected :
         {"Notlar", "Net Toplam", "Teslim Eden", "Teslim Alan", "Sayfa 2 / 2"})
        QVERIFY2(hasPhrase(second, QString::fromUtf8(expected)), qPrintable(second));
    QVERIFY(second.contains(kTitle));
}

void TestDayReport::printerThroughThePrintDialog_data() {
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("copies");
    QTest::newRow("printed") << true << 1;
    QTest::newRow("two copies") << true << 2;
    QTest::newRow("dialog cancelled") << false << 1;
}

void TestDayReport::printerThroughThePrintDialog() {
    QFETCH(bool, accepted);
    QFETCH(int, copies);
    PrintCompany c;
    c.addRecord(4, QDate(2024, 3, 11), kDescription, sampleLines());
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("yazici.pdf"));
    // Qt's own print to file stands in for a printer: the pages the printer would get.
    int asked = 0;
    QString docName;
    // The answerer makes the printer write a PDF in place of a real device and sets the copy count
    // as a user would in the dialog.
    PrinterAnswer answer([&](QPrinter& printer) {
        ++asked;
        docName = printer.docName();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setCopyCount(copies);
        return accepted;
    });
    ScriptedAnswers answers;
    List list(c);
    list.trigger("actYazdirYazici");
    QCOMPARE(asked, 1);
    QVERIFY(answers.shown().empty());
    // The print dialog offers the name for a file printed to: it keeps the date and register
    // only without dots, which it would take for an extension.
    QCOMPARE(docName, QStringLiteral("Gün Sonu 11-03-2024 ") + kKasa);
    if (!accepted) {
        QVERIFY(entries(folder.path()).isEmpty());
        return;
    }
    // The sample record fits on one page, so the page count equals the number of copies.
    QCOMPARE(pdfPages(file), copies);
    for (int page = 1; page <= copies; ++page) {
        const QString text = pdfText(file, page);
        QVERIFY2(text.contains(kTitle) && text.contains(QStringLiteral("Çay Ocak Gideri")) &&
                     text.contains(QStringLiteral("Teslim Alan")),
                 qPrintable(text));
    }
}

void TestDayReport::listWithoutAPrintableRecord_data() {
    QTest::addColumn<bool>("deletedMeanwhile");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");
    QTest::newRow("empty list") << false
                                << QStringLiteral("Yazdırmak için listeden bir kayıt seçiniz.")
                                << QStringLiteral("Uyarı");
    QTest::newRow("deleted by another workstation")
        << true << QStringLiteral("Kayıt bulunumadı !") << QStringLiteral("Bilgi");
}

void TestDayReport::listWithoutAPrintableRecord() {
    QFETCH(bool, deletedMeanwhile);
    QFETCH(QString, message);
    QFETCH(QString, title);
    PrintCompany c;
    // For the deletion case, record 5 is the only one listed, so it is the current row when the
    // window opens.
    if (deletedMeanwhile) c.addRecord(5, QDate(2024, 3, 2), {}, sampleLines());
    QTemporaryDir folder;
    SaveAs saveAs(folder.filePath(QStringLiteral("yok.pdf")));
    ScriptedAnswers answers;
    List list(c);
    if (deletedMeanwhile) {
        QCOMPARE(list.window->grid()->currentSourceRow(), 0);
        // The row is deleted and committed from the other connection after the list was loaded, so
        // the window still shows it.
        c.other().exec(QStringLiteral("DELETE FROM TBL_GUNSONU WHERE ID = 5"));
        c.other().commit();
    }
    list.trigger("actYazdirPdf");
    QCOMPARE(answers.shown().size(), size_t(1));
    QCOMPARE(answers.shown().front().text, message);
    QCOMPARE(answers.shown().front().title, title);
    QCOMPARE(answers.shown().front().icon, Icon::Information);
    // The check for a record comes before the save dialog, so no file is asked for and none is
    // written.
    QCOMPARE(saveAs.asked, 0);
    QVERIFY(entries(folder.path()).isEmpty());
}

void TestDayReport::unwritableFolder_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder missing") << "missing"
                                    << "klasör bulunamadı";
    QTest::newRow("folder read-only") << "read-only"
                                      << "klasöre yazılamıyor";
#ifdef Q_OS_LINUX
    // A folder that takes no new file from anyone, the administrator included.
    QTest::newRow("folder of the system") << "proc"
                                          << "klasöre yazılamıyor";
#endif
}

void TestDayReport::unwritableFolder() {
    QFETCH(QString, situation);
    QFETCH(QString, reason);
    PrintCompany c;
    c.addRecord(6, QDate(2024, 3, 4), {}, sampleLines());
    QTemporaryDir folder;
    QString file = folder.filePath(QStringLiteral("rapor.pdf"));
    if (situation == u"missing") {
        file = folder.filePath(QStringLiteral("yok/rapor.pdf"));
    } else if (situation == u"read-only") {
        QFile earlier(file);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier file");
        earlier.close();
        // The owner keeps read and list rights but loses write on the folder, which already holds
        // an earlier rapor.pdf.
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner);
        QFile probe(folder.filePath(QStringLiteral("probe")));
        // If the probe can still be created, the user writes past permissions; write rights are
        // restored so the temporary folder can be removed, and the test is skipped.
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QFile::setPermissions(folder.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("this user writes into read-only folders (root); the system folder case runs");
        }
    } else {
        // /proc/self takes no new files, even from the administrator.
        file = QStringLiteral("/proc/self/rapor.pdf");
    }
    const QStringList before = entries(folder.path());
    ScriptedAnswers answers;
    {
        SaveAs saveAs(file);
        List list(c);
        list.trigger("actYazdirPdf");
    }
    // Write rights are restored before the checks, so a failing check does not leave a folder that
    // cannot be removed.
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(answers.shown().size(), size_t(1));
    const kit::dialogs::Message& box = answers.shown().front();
    QCOMPARE(box.icon, Icon::Error);
    QCOMPARE(box.title, QString::fromUtf8(kit::kAppTitle));
    // The error must name the file in native separators, say it could not be saved, and give the
    // situation's reason.
    QVERIFY2(box.text.contains(QDir::toNativeSeparators(file)) &&
                 box.text.contains(QStringLiteral("kaydedilemedi")) && box.text.contains(reason),
             qPrintable(box.text));
    // A failed save must leave the folder's entries as they were.
    QCOMPARE(entries(folder.path()), before);
    if (situation == u"read-only") {
        QFile earlier(file);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier file"));
    } else {
        QVERIFY(!QFileInfo::exists(file));
    }
}

void TestDayReport::fullDiskLeavesNoFile() {
#ifdef Q_OS_UNIX
    // No database is open here: the limit holds for every file of the process.
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("rapor.pdf"));
    {
        QFile earlier(file);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier file");
    }
    QString message;
    {
        // The limit holds while limit lives, and the end of the block lifts it before the checks.
        FileSizeLimit limit(4096);
        try {
            // A 40-line report is expected to need more than 4096 bytes, so the save hits the
            // limit and throws PrintError.
            endofday::saveDayReportPdf(numberedReport(40), file,
                                       QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
        } catch (const endofday::PrintError& e) {
            message = QString::fromUtf8(e.what());
        }
    }
    QVERIFY2(message.contains(QStringLiteral("disk dolu olabilir")), qPrintable(message));
    // Only the earlier file remains, with its old content: no partial report replaced or joined
    // it.
    QCOMPARE(entries(folder.path()), QStringList{QStringLiteral("rapor.pdf")});
    QFile earlier(file);
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("earlier file"));
#else
    QSKIP("the file size limit is set through POSIX");
#endif
}

void TestDayReport::formPrintsOnlyTheSavedState_data() {
    QTest::addColumn<bool>("change");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("printed");
    QTest::newRow("nothing unsaved") << false << Answer::Yes << true;
    QTest::newRow("unsaved amount, print the saved state") << true << Answer::Yes << true;
    QTest::newRow("unsaved amount, do not print") << true << Answer::No << false;
}

void TestDayReport::formPrintsOnlyTheSavedState() {
    QFETCH(bool, change);
    QFETCH(Answer, answer);
    QFETCH(bool, printed);
    PrintCompany c;
    c.addRecord(8, QDate(2024, 3, 6), kDescription, sampleLines());
    // The record opened as "Düzenle" of the list opens it.
    db::Dataset& header = c.dm().Tbl_Gunsonu;
    header.open();
    QVERIFY(header.locate(QStringLiteral("ID"), db::Value(8)));
    c.dm().Tbl_Gunsonu_Satir.open();
    header.edit();
    endofday::setEntryMode(EntryMode::Existing);
    auto form = std::make_unique<endofday::TFrm_Gunsonu>(c.dm(), c.registry());
    form->show();
    QVERIFY(form->findChild<QPushButton*>(QStringLiteral("btnYazdir"))->isEnabled());

    // "Çay Ocak Gideri" (45,50), the fifth line.
    db::Dataset& lines = c.dm().Tbl_Gunsonu_Satir;
    int row = -1;
    // The fifth line has key 8 * 1000 + 5 = 8005.
    for (int r = 0; r < lines.rowCount(); ++r)
        if (lines.value(r, lines.fieldIndex(QStringLiteral("ID"))).toInt() == 8005) row = r;
    QVERIFY(row >= 0);
    if (change) {
        // Written at once into the form's transaction, not saved.
        widgets::DataGrid* grid = form->grid();
        // 777 goes into the form's unsaved buffer; storedTotal shows that the database still holds
        // the old net.
        QVERIFY(grid->model()->setData(grid->viewIndex(row, form->gridColumn("TUTAR")),
                                       QStringLiteral("777")));
        QCOMPARE(c.storedTotal(8), int64_t(123476009));
    }

    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("form.pdf"));
    // The scripted answer replies to the confirmation shown for unsaved changes.
    ScriptedAnswers answers({answer});
    {
        SaveAs saveAs(file);
        form->findChild<QAction*>(QStringLiteral("actYazdirPdf"))->trigger();
        // With the answer No, nothing is asked and no file is written.
        QCOMPARE(saveAs.asked, printed ? 1 : 0);
    }
    if (change) {
        QCOMPARE(answers.shown().size(), size_t(1));
        QCOMPARE(answers.shown().front().title, QStringLiteral("Onay"));
        QCOMPARE(answers.shown().front().buttons, kit::dialogs::Buttons::YesNo);
        QVERIFY(answers.shown().front().text.contains(QStringLiteral("kaydedilmemiş")));
    } else {
        QVERIFY(answers.shown().empty());
    }
    QCOMPARE(QFileInfo::exists(file), printed);
    if (printed) {
        const QString text = pdfText(file);
        const QString row = lineWith(text, QStringLiteral("Çay Ocak Gideri"));
        // The printout shows the saved 45,50 and the saved net, not the unsaved 777.
        QCOMPARE(amountsIn(row), QStringList{QStringLiteral("45,50")});
        QVERIFY(!text.contains(QStringLiteral("777,00")));
        QCOMPARE(amountsIn(lineWith(text, QStringLiteral("Net Toplam"))),
                 QStringList{QStringLiteral("1.234.760,09")});
    }
    // The window stays open with its writes.
    QVERIFY(form->isVisible());
    // Printing does not throw away the unsaved write: the row still holds 77700 cents (777,00).
    QCOMPARE(lines.value(row, lines.fieldIndex(QStringLiteral("TUTAR"))).toCents(),
             int64_t(change ? 77700 : 4550));
    form->reject();
}

void TestDayReport::formCannotPrintANewRecord() {
    PrintCompany c;
    // Record 9 is added only so that its items exist and are active for the new record.
    c.addRecord(9, QDate(2024, 3, 1), {}, sampleLines());  // its items are active
    endofday::prepareNewRecord(c.dm());
    endofday::setEntryMode(EntryMode::New);
    auto form = std::make_unique<endofday::TFrm_Gunsonu>(c.dm(), c.registry());
    form->show();
    auto* button = form->findChild<QPushButton*>(QStringLiteral("btnYazdir"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Yazdır"));
    // A record that was never saved has nothing saved to print, so the button is shown but
    // disabled.
    QVERIFY(!button->isEnabled());
    form->reject();
}

void TestDayReport::readingTransactionRefusesWrites() {
    PrintCompany c;
    // A write inside a read-only snapshot transaction must throw DbError rather than go through.
    db::Transaction reading(c.dm().Database, nullptr, db::Transaction::Access::ReadSnapshot);
    QVERIFY_THROWS_EXCEPTION(
        db::DbError,
        c.dm().Database.executeImmediate(
            reading, QStringLiteral("INSERT INTO TBL_KASA(ID, KASA) VALUES (9, 'Yeni')")));
}

// QTEST_MAIN supplies main(); the moc include is needed for the Q_OBJECT class defined in this
// file.
QTEST_MAIN(TestDayReport)
#include "tst_dayreport.moc"
