#pragma once

// The printed day report of one end-of-day record: the company title, date, cash register and
// description, every line with its item, its amount in the income or the expense column and
// its note, the income, expense and net totals, who added and who last changed the record,
// and two signature lines. It is read as the database holds it (the last save), laid out on
// the pages of any paged device, and sent to a printer through the print dialog or saved as a
// PDF file.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

class QPagedPaintDevice;
class QPrinter;
class QPushButton;
class QWidget;

namespace lumora::data {
class TFrm_DataModule;
class TFrm_DataModule_Firma;
}  // namespace lumora::data

namespace lumora::db {
class Connection;
}

namespace lumora::endofday {

struct DayReportLine {
    int64_t id = 0;
    QString item;                   // the item's description; empty when the item was deleted
    std::optional<int64_t> amount;  // TUTAR in cents; empty when none was entered
    bool income = true;             // TIPI 1: income; any other value: expense
    QString note;
};

struct DayReport {
    int64_t id = 0;
    QString companyTitle;
    QDate date;
    std::optional<int64_t> cashRegisterId;
    QString cashRegister;
    QString description;
    QList<DayReportLine> lines;  // in the order of their keys, as the entry form shows them
    QString addedBy;
    QDateTime addedAt;
    QString changedBy;
    QDateTime changedAt;

    // Sums of the lines' amounts on each side, and income minus expense; exact, in cents. The
    // net is the record's total as the database keeps it.
    int64_t incomeTotal() const;
    int64_t expenseTotal() const;
    int64_t netTotal() const { return incomeTotal() - expenseTotal(); }
};

// Reads record `id` from the company database as last saved: header and lines in one
// read-only snapshot of the committed rows, so rows written but not yet saved by this program
// or any other never show. The company title is UNVANI of the registry row `companyId`
// (its code when the title is empty); without a registry connection it stays empty. Nothing
// when the record does not exist. Database errors propagate.
std::optional<DayReport> readDayReport(db::Connection& company, db::Connection* registry,
                                       int64_t companyId, int64_t id);
// The same on a run's data modules, for the company of this run: the company module's
// database and the registry module's; without a title, the company's code.
std::optional<DayReport> readDayReport(data::TFrm_DataModule& dm,
                                       data::TFrm_DataModule_Firma& registry, int64_t id);

// Lays the report out on the device's pages (its page size and margins as set) and paints it;
// `printedAt` goes into every page's footer. Returns the number of pages.
int renderDayReport(const DayReport& report, QPagedPaintDevice& device, const QDateTime& printedAt);

// A report that could not be printed or saved; what() is a Turkish sentence for the user.
class PrintError : public std::runtime_error {
public:
    explicit PrintError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Saves the report as a PDF file (A4 portrait): it is written to a temporary file beside
// `path` and put in place only when complete, so a failure leaves any earlier file as it was
// and no partial file behind. Throws PrintError.
void saveDayReportPdf(const DayReport& report, const QString& path, const QDateTime& printedAt);

// The print dialog (any printer, or Qt's own print to file) for `printer`; false when the user
// cancels. Tests answer it instead with setPrintDialogAnswerer (an empty function restores the
// real dialog).
bool choosePrinter(QPrinter& printer, QWidget* parent);
using PrintDialogAnswerer = std::function<bool(QPrinter& printer)>;
void setPrintDialogAnswerer(PrintDialogAnswerer answerer);

// The two "Yazdır" commands.
enum class PrintTarget { Printer, Pdf };

// Prints record `id` of the company module `dm` (its title from `registry`) as last saved to
// the target the user picks: the print dialog, or the save-file dialog for a PDF. `confirm`,
// when given, sees the record as read and may stop the print (it returns false). A record that
// no longer exists is reported with "Kayıt bulunumadı !". Returns true when something was
// printed or saved. Errors propagate.
bool printDayReport(data::TFrm_DataModule& dm, data::TFrm_DataModule_Firma& registry, int64_t id,
                    PrintTarget target, QWidget* parent,
                    const std::function<bool(const DayReport&)>& confirm = {});

// The "Yazdır" button of a window (objectName "btnYazdir") with its menu of two commands:
// "Yazıcıya Gönder…" ("actYazdirYazici") and "PDF Olarak Kaydet…" ("actYazdirPdf").
QPushButton* makePrintButton(QWidget* parent);

}  // namespace lumora::endofday
