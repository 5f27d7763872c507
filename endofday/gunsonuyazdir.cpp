/*
 * Reads one end-of-day record, its header and lines, from the company database in a single read
 * snapshot, adds the company title from the registry, and paints the result as an A4 report on a
 * printer or into a PDF file. ReportLayout measures everything once in its constructor: header,
 * rows, closing block and page breaks. paintPage then only draws. Its height arithmetic must stay
 * in step with what the paint methods actually advance. printDayReport joins the pieces in this
 * order: read, optional confirmation, choice of target, output. choosePrinter can hand the printer
 * dialog to an answerer stored by setPrintDialogAnswerer.
 */
#include "endofday/gunsonuyazdir.h"

#include <QAction>
#include <QBuffer>
#include <QFontMetricsF>
#include <QMenu>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextLayout>
#include <algorithm>
#include <memory>
#include <vector>

#include "core/clock.h"
#include "core/formats.h"
#include "core/savefile.h"
#include "data/datamodules.h"
#include "db/connection.h"
#include "db/dataset.h"
#include "db/transaction.h"
#include "kit/dialogs.h"
#include "kit/session.h"

namespace lumora::endofday {

namespace {

// --- Reading -------------------------------------------------------------------------------

const QString kHeaderSql = QStringLiteral(
    "select g.ID, g.TARIH, g.ACIKLAMA, g.KASA_ID, k.KASA, g.EKLEYEN, g.EKLEME_TARIH, "
    "g.DUZENLEYEN, g.DUZENLEME_TARIH "
    "from TBL_GUNSONU g left join TBL_KASA k on (g.KASA_ID = k.ID) "
    "where g.ID = :ID");

// The left join keeps a line even when its income or expense item has no match. Lines come in key
// order, which is the order they are printed in.
const QString kLinesSql = QStringLiteral(
    "select d.ID, d.TUTAR, d.TIPI, d.NOTLAR, i.ACIKLAMA "
    "from TBL_GUNSONU_DETAY d left join TBL_GELIR_GIDER i on (d.GELIR_GIDER_ID = i.ID) "
    "where d.GUNSONU_ID = :ID order by d.ID");

const QString kCompanySql =
    QStringLiteral("select UNVANI, FIRMA_KODU from FIRMA_TANIM where ID = :ID");

// Uses its own read-snapshot transaction on the registry connection. It returns the trimmed
// UNVANI, falls back to FIRMA_KODU when the title is blank, and returns an empty string when no
// row has this ID.
QString companyTitle(db::Connection& registry, int64_t companyId) {
    db::Transaction tr(registry, nullptr, db::Transaction::Access::ReadSnapshot);
    QString title;
    {
        // The dataset lives in its own block, so it is already gone when the transaction commits.
        db::Dataset row(tr, QStringLiteral("Rapor_Firma"));
        row.setSelectSql(kCompanySql);
        row.setParam(QStringLiteral("ID"), db::Value(companyId));
        row.open();
        if (!row.isEmpty()) {
            title = row.asText(QStringLiteral("UNVANI")).trimmed();
            if (title.isEmpty()) title = row.asText(QStringLiteral("FIRMA_KODU")).trimmed();
        }
    }
    tr.commit();
    return title;
}

// --- Page layout ---------------------------------------------------------------------------

QPageLayout a4Layout() {
    // The PDF writer and the printer both start from this layout: A4 portrait, 15 mm side margins
    // and 12 mm top and bottom margins.
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 12, 15, 12),
                       QPageLayout::Millimeter);
}

// The families are tried in the listed order. The sans-serif hint covers a system that has none of
// them.
QFont reportFont(double points, bool bold = false) {
    QFont f;
    f.setFamilies(
        {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Arial")});
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

const QColor kInk(0, 0, 0);
const QColor kGrey(90, 90, 90);
const QColor kRule(60, 60, 60);
const QColor kHairline(175, 175, 175);
const QColor kHeadingFill(228, 228, 228);
const QColor kTotalsFill(243, 243, 243);

// A text laid out in a given width, wrapped at word boundaries (or anywhere, for a word longer
// than the width); an optional bold prefix (a caption such as "Kasa : ").
class Paragraph {
public:
    // Lines are stacked from y = 0, each set to the full width. The height is their sum, but never
    // less than one line of the font, so a blank cell still takes one text line of room.
    Paragraph(const QString& text, const QFont& font, QPaintDevice* device, double width,
              Qt::Alignment align = Qt::AlignLeft, int boldPrefix = 0)
        : layout_(text, font, device) {
        QTextOption option(align);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout_.setTextOption(option);
        if (boldPrefix > 0) {
            QTextCharFormat bold;
            bold.setFontWeight(QFont::Bold);
            // The bold range covers the first boldPrefix characters. Callers pass the caption
            // length up to the colon: "Kasa : " has 7 characters and passes 6, so "Kasa :" is bold
            // and the following space is not.
            layout_.setFormats({QTextLayout::FormatRange{0, boldPrefix, bold}});
        }
        layout_.beginLayout();
        double y = 0;
        for (;;) {
            QTextLine line = layout_.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout_.endLayout();
        height_ = std::max(y, QFontMetricsF(font, device).height());
    }
    // Not copyable, because it owns a QTextLayout. Rows and the header hold their paragraphs
    // through unique_ptr instead.
    Paragraph(const Paragraph&) = delete;
    Paragraph& operator=(const Paragraph&) = delete;

    double height() const { return height_; }
    void draw(QPainter& painter, double x, double y) const {
        layout_.draw(&painter, QPointF(x, y));
    }

private:
    QTextLayout layout_;
    double height_ = 0;
};

// The report laid out on pages of one device: every size in device pixels.
class ReportLayout {
public:
    // pt_ turns typographic points into device pixels. At the PDF writer's 600 dpi it is 600 / 72
    // ≈ 8.33, so padX_ (4 pt) is about 33 px. The layout steps run in a fixed order: layOutClosing
    // reuses headingHeight_ from layOutHeader, and paginate needs every height.
    ReportLayout(const DayReport& report, QPaintDevice& device, const QDateTime& printedAt)
        : report_(report), device_(device), printedAt_(printedAt) {
        pt_ = device.logicalDpiX() / 72.0;
        width_ = device.width();
        height_ = device.height();
        body_ = reportFont(9);
        bold_ = reportFont(9, true);
        small_ = reportFont(7.5);

        // The four column shares add up to 1. With a width of 4000 px the edges are 0, 1360, 2040,
        // 2720 and 4000. edges_[4] is set to the width directly, so rounding cannot leave a gap at
        // the right border.
        const double fractions[] = {0.34, 0.17, 0.17, 0.32};
        edges_[0] = 0;
        for (int c = 0; c < 4; ++c) edges_[c + 1] = edges_[c] + fractions[c] * width_;
        edges_[4] = width_;
        padX_ = 4 * pt_;
        padY_ = 3 * pt_;

        layOutHeader();
        layOutRows();
        layOutClosing();
        paginate();
    }

    int pageCount() const { return int(pages_.size()); }

    // Every page repeats the header and the column heading, while the description appears only on
    // page 0, which is what paginate assumed. tableTop is taken before the heading so that the
    // column rules run through the heading, rows and totals.
    void paintPage(QPainter& painter, int page) const {
        const Page& p = pages_[size_t(page)];
        double y = paintHeader(painter);
        if (page == 0 && description_) {
            description_->draw(painter, 0, y);
            y += description_->height() + 6 * pt_;
        }
        const double tableTop = y;
        y = paintHeading(painter, y);
        for (int r = p.firstRow; r < p.endRow; ++r) y = paintRow(painter, rows_[size_t(r)], y);
        if (p.closing) y = paintTotalsRow(painter, y);
        paintColumnRules(painter, tableTop, y);
        if (p.closing) paintClosing(painter, y);
        paintFooter(painter, page);
    }

private:
    // Only one of income and expense is filled, chosen by the line's type. Both stay empty when
    // the line has no amount.
    struct Row {
        std::unique_ptr<Paragraph> item;
        std::unique_ptr<Paragraph> note;
        QString income;
        QString expense;
        double height = 0;
    };
    // A page holds rows firstRow up to, but not including, endRow. closing marks the one last
    // page, which carries the totals, stamps and signatures, and it may hold no rows at all.
    struct Page {
        int firstRow = 0;
        int endRow = 0;
        bool closing = false;
    };

    // The usable text width of a column: its span minus the horizontal padding on both sides.
    double cellWidth(int column) const { return edges_[column + 1] - edges_[column] - 2 * padX_; }

    void layOutHeader() {
        QPaintDevice* d = &device_;
        title_ = std::make_unique<Paragraph>(report_.companyTitle, reportFont(14, true), d, width_);
        const QString date = QStringLiteral("Tarih : ") + fmt::formatDate(report_.date);
        dateLine_ =
            std::make_unique<Paragraph>(date, reportFont(10), d, width_ * 0.32, Qt::AlignLeft, 7);
        const QString kasa = QStringLiteral("Kasa : ") + report_.cashRegister;
        kasaLine_ =
            std::make_unique<Paragraph>(kasa, reportFont(10), d, width_ * 0.66, Qt::AlignLeft, 6);
        // Mirrors paintHeader step by step: title, 2 pt, subtitle line, 2 + 3 pt around the rule,
        // the taller of the date and register lines, then an 8 pt gap. Changing either one without
        // the other shifts the body against the page breaks.
        headerHeight_ = title_->height() + 2 * pt_ + QFontMetricsF(reportFont(10), d).height() +
                        5 * pt_ + std::max(dateLine_->height(), kasaLine_->height()) + 8 * pt_;
        // A blank or whitespace-only description gets no paragraph, so nothing is drawn and
        // paginate reserves no room for it.
        if (!report_.description.trimmed().isEmpty()) {
            description_ =
                std::make_unique<Paragraph>(QStringLiteral("Açıklama : ") + report_.description,
                                            reportFont(10), d, width_, Qt::AlignLeft, 10);
        }
        headingHeight_ = QFontMetricsF(bold_, d).height() + 2 * padY_;
        footerHeight_ = QFontMetricsF(small_, d).height() + 4 * pt_;
    }

    void layOutRows() {
        QPaintDevice* d = &device_;
        for (const DayReportLine& line : report_.lines) {
            Row row;
            row.item = std::make_unique<Paragraph>(line.item, body_, d, cellWidth(0));
            row.note = std::make_unique<Paragraph>(line.note, body_, d, cellWidth(3));
            // The amount goes to the income or the expense column by the line's type. A line
            // without an amount shows in neither.
            if (line.amount)
                (line.income ? row.income : row.expense) = fmt::formatMoney(*line.amount);
            // Only the wrapped description and note cells decide a row's height. Amounts stay on
            // one line and shrink instead of wrapping.
            row.height = std::max(row.item->height(), row.note->height()) + 2 * padY_;
            rows_.push_back(std::move(row));
        }
    }

    void layOutClosing() {
        QPaintDevice* d = &device_;
        // Each stamp gets half the width minus 6 pt. The second one is drawn at half the width
        // plus 6 pt, which leaves a 12 pt gap between them.
        const double half = width_ / 2 - 6 * pt_;
        // Gives "-" when both the name and the time are missing. Otherwise it gives the name, the
        // time, or both separated by two spaces.
        const auto stamp = [](const QString& who, const QDateTime& when) {
            if (who.trimmed().isEmpty() && !when.isValid()) return QStringLiteral("-");
            QString text = who.trimmed();
            if (when.isValid()) {
                if (!text.isEmpty()) text += QStringLiteral("  ");
                text += fmt::formatTimestamp(when).trimmed();
            }
            return text;
        };
        added_ = std::make_unique<Paragraph>(
            QStringLiteral("Ekleyen : ") + stamp(report_.addedBy, report_.addedAt), body_, d, half,
            Qt::AlignLeft, 9);
        changed_ = std::make_unique<Paragraph>(
            QStringLiteral("Düzenleyen : ") + stamp(report_.changedBy, report_.changedAt), body_, d,
            half, Qt::AlignLeft, 12);
        // The totals band is as tall as the column heading band.
        totalsHeight_ = headingHeight_;
        netHeight_ = QFontMetricsF(reportFont(10, true), d).height() + 2 * padY_;
        // Mirrors the signature blocks in paintClosing: the caption, 42 pt left for signing, then
        // 2 pt and the small caption under the line.
        const double signatures = QFontMetricsF(bold_, d).height() + 42 * pt_ +
                                  QFontMetricsF(small_, d).height() + 2 * pt_;
        // Mirrors paintClosing and the totals row: totals, 6 pt, net box, 16 pt, taller stamp, 24
        // pt, signatures. paginate uses it to keep the whole block on one page.
        closingHeight_ = totalsHeight_ + 6 * pt_ + netHeight_ + 16 * pt_ +
                         std::max(added_->height(), changed_->height()) + 24 * pt_ + signatures;
    }

    // Rows go on a page while they fit above its footer; a page always takes at least one row
    // (a row taller than a page would otherwise never be placed). The totals, the stamps and
    // the signatures stay together after the last row, on a page of their own when they do not
    // fit under it.
    void paginate() {
        const double bodyTop = headerHeight_;
        const double bodyBottom = height_ - footerHeight_ - 6 * pt_;
        // Only the first page starts lower by the description and its 6 pt gap.
        double y = bodyTop + (description_ ? description_->height() + 6 * pt_ : 0) + headingHeight_;
        Page page;
        for (int r = 0; r < int(rows_.size()); ++r) {
            const double h = rows_[size_t(r)].height;
            // The second condition forces at least one row onto each page, even when that row
            // alone overflows.
            if (y + h > bodyBottom && page.endRow > page.firstRow) {
                pages_.push_back(page);
                page = Page{r, r, false};
                // Later pages have no description, so rows start right under the header and the
                // heading.
                y = bodyTop + headingHeight_;
            }
            page.endRow = r + 1;
            y += h;
        }
        // When there are no rows at all, the closing block stays on the first page even if it does
        // not fit, because the same at-least-one-row test applies. A record without lines
        // therefore prints as a single page.
        if (y + closingHeight_ > bodyBottom && page.endRow > page.firstRow) {
            pages_.push_back(page);
            page = Page{page.endRow, page.endRow, false};
        }
        page.closing = true;
        pages_.push_back(page);
    }

    // Pen widths are given in points and scaled to the device, so rules look the same on the
    // printer and in the PDF.
    QPen pen(const QColor& color, double points) const { return QPen(color, points * pt_); }

    double paintHeader(QPainter& painter) const {
        painter.setPen(kInk);
        title_->draw(painter, 0, 0);
        double y = title_->height() + 2 * pt_;
        painter.setFont(reportFont(10));
        painter.setPen(kGrey);
        const double sub = QFontMetricsF(reportFont(10), &device_).height();
        painter.drawText(QRectF(0, y, width_, sub), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Gün Sonu Raporu"));
        y += sub + 2 * pt_;
        painter.setPen(pen(kRule, 1.2));
        painter.drawLine(QPointF(0, y), QPointF(width_, y));
        y += 3 * pt_;
        painter.setPen(kInk);
        dateLine_->draw(painter, 0, y);
        // The register line starts at 34% of the width. The date paragraph was laid out in 32%,
        // which leaves a 2% gap.
        kasaLine_->draw(painter, width_ * 0.34, y);
        // Returns the measured header height rather than the drawn y, so the body starts exactly
        // where paginate placed it.
        return headerHeight_;
    }

    double paintHeading(QPainter& painter, double y) const {
        paintBand(painter, QRectF(0, y, width_, headingHeight_), kHeadingFill, 0.8);
        painter.setFont(bold_);
        painter.setPen(kInk);
        const QString captions[] = {QStringLiteral("Açıklama"), QStringLiteral("Gelir"),
                                    QStringLiteral("Gider"), QStringLiteral("Notlar")};
        for (int c = 0; c < 4; ++c) {
            // The two amount captions are right-aligned, like the amounts under them.
            const Qt::Alignment align = (c == 1 || c == 2) ? Qt::AlignRight : Qt::AlignLeft;
            painter.drawText(cell(c, y, headingHeight_), align | Qt::AlignVCenter, captions[c]);
        }
        return y + headingHeight_;
    }

    // A filled band across the table with a rule along its top and bottom edges.
    void paintBand(QPainter& painter, const QRectF& band, const QColor& fill,
                   double ruleWidth) const {
        painter.fillRect(band, fill);
        painter.setPen(pen(kRule, ruleWidth));
        painter.drawLine(band.topLeft(), band.topRight());
        painter.drawLine(band.bottomLeft(), band.bottomRight());
    }

    // The rectangle inside a cell's padding, used for both captions and amounts.
    QRectF cell(int column, double y, double height) const {
        return QRectF(edges_[column] + padX_, y + padY_, cellWidth(column), height - 2 * padY_);
    }

    // An amount right-aligned in its cell, in a smaller size when it would not fit.
    void paintAmount(QPainter& painter, const QString& text, int column, double y, double height,
                     const QFont& font) const {
        if (text.isEmpty()) return;
        QFont f = font;
        const double room = cellWidth(column);
        const double needed = QFontMetricsF(f, &device_).horizontalAdvance(text);
        // The font is scaled by room / needed, with 5 points as the lowest size. For example, a 9
        // pt amount needing 120 px in a 100 px cell is drawn at 7.5 pt.
        if (needed > room) f.setPointSizeF(std::max(5.0, f.pointSizeF() * room / needed));
        painter.setFont(f);
        painter.drawText(cell(column, y, height), Qt::AlignRight | Qt::AlignTop, text);
    }

    double paintRow(QPainter& painter, const Row& row, double y) const {
        painter.setPen(kInk);
        // The wrapped cells are drawn at the padded top-left corner of their columns.
        row.item->draw(painter, edges_[0] + padX_, y + padY_);
        row.note->draw(painter, edges_[3] + padX_, y + padY_);
        paintAmount(painter, row.income, 1, y, row.height, body_);
        paintAmount(painter, row.expense, 2, y, row.height, body_);
        const double bottom = y + row.height;
        painter.setPen(pen(kHairline, 0.5));
        // A hairline under each row. It separates rows whether or not the page breaks after them.
        painter.drawLine(QPointF(0, bottom), QPointF(width_, bottom));
        return bottom;
    }

    double paintTotalsRow(QPainter& painter, double y) const {
        paintBand(painter, QRectF(0, y, width_, totalsHeight_), kTotalsFill, 1.0);
        painter.setPen(kInk);
        painter.setFont(bold_);
        painter.drawText(cell(0, y, totalsHeight_), Qt::AlignLeft | Qt::AlignTop,
                         QStringLiteral("Toplam"));
        // The totals are taken from the whole report, so the closing page shows every line's
        // amounts even when rows spread over several pages.
        paintAmount(painter, fmt::formatMoney(report_.incomeTotal()), 1, y, totalsHeight_, bold_);
        paintAmount(painter, fmt::formatMoney(report_.expenseTotal()), 2, y, totalsHeight_, bold_);
        return y + totalsHeight_;
    }

    // The inner column separators are hairlines, and the outer borders use the heavier rule
    // colour. Top and bottom edges come from the heading and totals bands.
    void paintColumnRules(QPainter& painter, double top, double bottom) const {
        painter.setPen(pen(kHairline, 0.5));
        for (int c = 1; c < 4; ++c)
            painter.drawLine(QPointF(edges_[c], top), QPointF(edges_[c], bottom));
        painter.setPen(pen(kRule, 0.8));
        painter.drawLine(QPointF(0, top), QPointF(0, bottom));
        painter.drawLine(QPointF(width_, top), QPointF(width_, bottom));
    }

    void paintClosing(QPainter& painter, double y) const {
        // Net total: income minus expense, framed under the two amount columns.
        y += 6 * pt_;
        const QFont netFont = reportFont(10, true);
        // The net box spans the Gelir and Gider columns. Its caption is right-aligned in the
        // description column to its left.
        const QRectF box(edges_[1], y, edges_[3] - edges_[1], netHeight_);
        painter.setPen(pen(kRule, 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box);
        painter.setPen(kInk);
        painter.setFont(netFont);
        painter.drawText(QRectF(0, y, edges_[1] - padX_ * 2, netHeight_),
                         Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Net Toplam :"));
        painter.drawText(box.adjusted(padX_, 0, -padX_, 0), Qt::AlignRight | Qt::AlignVCenter,
                         fmt::formatMoney(report_.netTotal()));
        y += netHeight_ + 16 * pt_;

        // Who added and who last changed the record.
        painter.setPen(kInk);
        added_->draw(painter, 0, y);
        // The change stamp starts 6 pt right of the middle. The added stamp's width stops 6 pt
        // left of it.
        changed_->draw(painter, width_ / 2 + 6 * pt_, y);
        y += std::max(added_->height(), changed_->height()) + 24 * pt_;

        // Signatures.
        const double boxWidth = width_ * 0.36;
        const double captionHeight = QFontMetricsF(bold_, &device_).height();
        const double smallHeight = QFontMetricsF(small_, &device_).height();
        const QString captions[] = {QStringLiteral("Teslim Eden"), QStringLiteral("Teslim Alan")};
        // Two signature blocks, each 36% of the width, placed flush with the left and right edges.
        const double lefts[] = {0, width_ - boxWidth};
        for (int i = 0; i < 2; ++i) {
            const double x = lefts[i];
            painter.setPen(kInk);
            painter.setFont(bold_);
            painter.drawText(QRectF(x, y, boxWidth, captionHeight), Qt::AlignHCenter | Qt::AlignTop,
                             captions[i]);
            const double lineY = y + captionHeight + 42 * pt_;
            painter.setPen(pen(kRule, 0.8));
            painter.drawLine(QPointF(x, lineY), QPointF(x + boxWidth, lineY));
            painter.setPen(kGrey);
            painter.setFont(small_);
            painter.drawText(QRectF(x, lineY + 2 * pt_, boxWidth, smallHeight),
                             Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Adı Soyadı / İmza"));
        }
    }

    void paintFooter(QPainter& painter, int page) const {
        // The footer is pinned to the bottom of every page. The page total comes from pageCount,
        // which is complete because the constructor paginated before any painting.
        const double top = height_ - footerHeight_;
        painter.setPen(pen(kHairline, 0.5));
        painter.drawLine(QPointF(0, top), QPointF(width_, top));
        painter.setPen(kGrey);
        painter.setFont(small_);
        const QRectF band(0, top + 3 * pt_, width_, footerHeight_ - 3 * pt_);
        painter.drawText(band, Qt::AlignLeft | Qt::AlignTop,
                         QStringLiteral("Velmor Lumora - Yazdırılma : ") +
                             fmt::formatTimestamp(printedAt_).trimmed());
        painter.drawText(band, Qt::AlignRight | Qt::AlignTop,
                         QStringLiteral("Sayfa %1 / %2").arg(page + 1).arg(pageCount()));
    }

    const DayReport& report_;
    QPaintDevice& device_;
    QDateTime printedAt_;
    double pt_ = 1;
    double width_ = 0;
    double height_ = 0;
    QFont body_, bold_, small_;
    double edges_[5] = {};
    double padX_ = 0;
    double padY_ = 0;

    std::unique_ptr<Paragraph> title_, dateLine_, kasaLine_, description_, added_, changed_;
    double headerHeight_ = 0;
    double headingHeight_ = 0;
    double footerHeight_ = 0;
    std::vector<Row> rows_;
    double totalsHeight_ = 0;
    double netHeight_ = 0;
    double closingHeight_ = 0;
    std::vector<Page> pages_;
};

// Paints `copies` copies of the report, one after the other, on the device's pages.
int paintReport(const DayReport& report, QPagedPaintDevice& device, const QDateTime& printedAt,
                int copies) {
    // The layout is measured on the device before the painter starts, and it is shared by every
    // copy.
    const ReportLayout layout(report, device, printedAt);
    QPainter painter;
    if (!painter.begin(&device))
        throw PrintError(QStringLiteral("Rapor yazdırılamadı: yazdırma başlatılamadı."));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Each copy repeats all pages. newPage is called before every page except the very first. If
    // it fails, the painter is ended before the error is thrown.
    for (int copy = 0; copy < copies; ++copy) {
        for (int page = 0; page < layout.pageCount(); ++page) {
            if ((copy > 0 || page > 0) && !device.newPage()) {
                painter.end();
                throw PrintError(QStringLiteral("Rapor yazdırılamadı: yeni sayfa açılamadı."));
            }
            // save/restore keeps one page's pen, font and brush from carrying over into the next
            // page.
            painter.save();
            layout.paintPage(painter, page);
            painter.restore();
        }
    }
    if (!painter.end()) throw PrintError(QStringLiteral("Rapor yazdırılamadı."));
    // Returns the page count of one copy, not of all copies.
    return layout.pageCount();
}

// The report's name in print queues, which the print dialog also offers as the name of a file
// printed to: no character a file name cannot hold, and no dot (the dialog would take what
// follows one for an extension and cut it off).
QString documentName(const DayReport& report) {
    // Characters from the date format or the register name that are in the forbidden set become
    // hyphens. A register named "Kasa/1" gives "Kasa-1". The result is trimmed.
    QString name = QStringLiteral("Gün Sonu ") + fmt::formatDate(report.date);
    if (!report.cashRegister.isEmpty()) name += QLatin1Char(' ') + report.cashRegister;
    for (QChar& c : name)
        if (QStringLiteral("./\\:*?\"<>|").contains(c)) c = u'-';
    return name.trimmed();
}

// A single answerer kept for the whole run. It starts default-constructed, and while it tests
// false choosePrinter shows the real dialog.
PrintDialogAnswerer& printDialogAnswerer() {
    static PrintDialogAnswerer answerer;
    return answerer;
}

// The bytes go to a temporary file in the target's folder, moved over the target only when
// everything was written.
void saveFile(const QString& path, const QByteArray& bytes) {
    // savefile::write returns a failure message when it fails. That message becomes the PrintError
    // text.
    if (const auto failure = savefile::write(path, bytes)) throw PrintError(*failure);
}

}  // namespace

// The sum is in cents, the unit readDayReport converts amounts to. Lines without an amount add
// nothing.
int64_t DayReport::incomeTotal() const {
    int64_t sum = 0;
    for (const DayReportLine& line : lines)
        if (line.income && line.amount) sum += *line.amount;
    return sum;
}

// Counts every line whose type is not income, including those whose TIPI was null or a value other
// than 1.
int64_t DayReport::expenseTotal() const {
    int64_t sum = 0;
    for (const DayReportLine& line : lines)
        if (!line.income && line.amount) sum += *line.amount;
    return sum;
}

// Returns nullopt only when no header row has this ID. The company title is read only when a
// registry connection is given and open and companyId is non-zero; otherwise the title stays
// empty.
std::optional<DayReport> readDayReport(db::Connection& company, db::Connection* registry,
                                       int64_t companyId, int64_t id) {
    DayReport report;
    {
        // One snapshot for the header and its lines: a save committed meanwhile cannot give
        // a header of one moment with lines of another.
        db::Transaction tr(company, nullptr, db::Transaction::Access::ReadSnapshot);
        {
            db::Dataset header(tr, QStringLiteral("Rapor_Gunsonu"));
            header.setSelectSql(kHeaderSql);
            header.setParam(QStringLiteral("ID"), db::Value(id));
            header.open();
            // Returns before commit when the record does not exist, so no line query is run.
            if (header.isEmpty()) return std::nullopt;
            report.id = header.asInt(QStringLiteral("ID"));
            report.date = header.asDate(QStringLiteral("TARIH"));
            // A null KASA_ID leaves cashRegisterId unset, while the register name is still read
            // from the joined column.
            if (!header.isNull(QStringLiteral("KASA_ID")))
                report.cashRegisterId = header.asInt(QStringLiteral("KASA_ID"));
            report.cashRegister = header.asText(QStringLiteral("KASA"));
            report.description = header.asText(QStringLiteral("ACIKLAMA"));
            report.addedBy = header.asText(QStringLiteral("EKLEYEN"));
            report.addedAt = header.asDateTime(QStringLiteral("EKLEME_TARIH"));
            report.changedBy = header.asText(QStringLiteral("DUZENLEYEN"));
            report.changedAt = header.asDateTime(QStringLiteral("DUZENLEME_TARIH"));

            db::Dataset lines(tr, QStringLiteral("Rapor_Gunsonu_Satir"));
            lines.setSelectSql(kLinesSql);
            lines.setParam(QStringLiteral("ID"), db::Value(id));
            lines.open();
            // The field positions are looked up once, and each row is then read by position.
            const int idField = lines.fieldIndex(QStringLiteral("ID"));
            const int amountField = lines.fieldIndex(QStringLiteral("TUTAR"));
            const int typeField = lines.fieldIndex(QStringLiteral("TIPI"));
            const int noteField = lines.fieldIndex(QStringLiteral("NOTLAR"));
            const int itemField = lines.fieldIndex(QStringLiteral("ACIKLAMA"));
            for (int r = 0; r < lines.rowCount(); ++r) {
                DayReportLine line;
                line.id = lines.value(r, idField).toInt();
                const db::Value amount = lines.value(r, amountField);
                // A null TUTAR leaves line.amount empty. That line then adds to neither total and
                // shows no amount.
                if (!amount.isNull()) line.amount = amount.toCents();
                const db::Value type = lines.value(r, typeField);
                // Only a TIPI of exactly 1 marks income. A null type or any other value counts as
                // expense.
                line.income = !type.isNull() && type.toInt() == 1;
                line.note = lines.value(r, noteField).toText();
                line.item = lines.value(r, itemField).toText();
                report.lines.append(line);
            }
        }
        tr.commit();
    }
    // The title comes from a separate connection, after the company transaction has committed.
    if (registry && registry->isOpen() && companyId != 0)
        report.companyTitle = companyTitle(*registry, companyId);
    return report;
}

std::optional<DayReport> readDayReport(data::TFrm_DataModule& dm,
                                       data::TFrm_DataModule_Firma& registry, int64_t id) {
    // Uses the session's company ID. When the registry gives no title, the session's company code
    // is printed instead.
    std::optional<DayReport> report =
        readDayReport(dm.Database, &registry.IBDatabase, kit::session().companyId, id);
    if (report && report->companyTitle.isEmpty()) report->companyTitle = kit::session().companyCode;
    return report;
}

int renderDayReport(const DayReport& report, QPagedPaintDevice& device,
                    const QDateTime& printedAt) {
    return paintReport(report, device, printedAt, 1);
}

// The PDF is built in memory, and the writer and buffer live in their own block. If painting
// throws, the target path is never written; otherwise the finished bytes are saved as a whole.
void saveDayReportPdf(const DayReport& report, const QString& path, const QDateTime& printedAt) {
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageLayout(a4Layout());
        writer.setResolution(600);
        writer.setTitle(documentName(report));
        writer.setCreator(QString::fromUtf8(kit::kAppTitle));
        paintReport(report, writer, printedAt, 1);
    }
    saveFile(path, bytes);
}

bool choosePrinter(QPrinter& printer, QWidget* parent) {
    // When an answerer is set, it decides in place of the dialog, and it may set up the printer
    // itself.
    if (const PrintDialogAnswerer answerer = printDialogAnswerer()) return answerer(printer);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Yazdır"));
    // The report is printed whole: no page range, no selection.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize |
                      QAbstractPrintDialog::PrintCollateCopies);
    return dialog.exec() == QDialog::Accepted;
}

void setPrintDialogAnswerer(PrintDialogAnswerer answerer) {
    printDialogAnswerer() = std::move(answerer);
}

// Returns true only when output was produced. It returns false when the record is missing, the
// confirmation declines, or the file or printer dialog is cancelled. Failures while painting or
// saving throw PrintError.
bool printDayReport(data::TFrm_DataModule& dm, data::TFrm_DataModule_Firma& registry, int64_t id,
                    PrintTarget target, QWidget* parent,
                    const std::function<bool(const DayReport&)>& confirm) {
    const std::optional<DayReport> report = readDayReport(dm, registry, id);
    if (!report) {
        kit::dialogs::inform(QStringLiteral("Bilgi"), QStringLiteral("Kayıt bulunumadı !"), parent);
        return false;
    }
    if (confirm && !confirm(*report)) return false;

    if (target == PrintTarget::Pdf) {
        const QString path = kit::dialogs::saveFileName(QStringLiteral("PDF Olarak Kaydet"),
                                                        QStringLiteral("PDF Belgesi (*.pdf)"),
                                                        QStringLiteral("pdf"), parent);
        // An empty path means the save dialog was cancelled.
        if (path.isEmpty()) return false;
        saveDayReportPdf(*report, path, clock::now());
        return true;
    }

    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(documentName(*report));
    printer.setCreator(QString::fromUtf8(kit::kAppTitle));
    printer.setPageLayout(a4Layout());
    if (!choosePrinter(printer, parent)) return false;
    // A printer that cannot make copies itself is given each copy in turn.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    paintReport(*report, printer, clock::now(), copies);
    return true;
}

// The button opens a menu with the printer and PDF actions. The actions carry object names and are
// not connected here. autoDefault is off, so the Enter key in the dialog does not press the
// button.
QPushButton* makePrintButton(QWidget* parent) {
    auto* button = new QPushButton(QStringLiteral("Yazdır"), parent);
    button->setObjectName(QStringLiteral("btnYazdir"));
    button->setAutoDefault(false);
    auto* menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("mnuYazdir"));
    QAction* toPrinter = menu->addAction(QStringLiteral("Yazıcıya Gönder…"));
    toPrinter->setObjectName(QStringLiteral("actYazdirYazici"));
    QAction* toPdf = menu->addAction(QStringLiteral("PDF Olarak Kaydet…"));
    toPdf->setObjectName(QStringLiteral("actYazdirPdf"));
    button->setMenu(menu);
    return button;
}

}  // namespace lumora::endofday
