#include "report/reportchart.h"

#include <QBuffer>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsLayout>
#include <QGridLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QToolTip>
#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "core/formats.h"
#include "core/savefile.h"

namespace lumora::report {

namespace {

// The value marks are computed in 128 bits: the difference of two extreme day totals does not
// fit 64.
__extension__ using Int128 = __int128;

const char* const kTitle = "Kasalara Göre Günlük Net Toplam";
const char* const kNoData = "Gösterilecek veri yok";
// The name of the line of lines whose record has no cash register.
const char* const kNoRegister = "(Kasa yok)";

// Colours that stay apart from one another on white; registers beyond them repeat the colours
// with dashed lines.
constexpr QRgb kColours[] = {0x1f77b4, 0xd62728, 0x2ca02c, 0xff7f0e, 0x9467bd, 0x8c564b,
                             0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf, 0x393b79, 0x637939,
                             0x8c6d31, 0x843c39, 0x7b4173, 0x00a087};
constexpr int kColourCount = int(sizeof(kColours) / sizeof(kColours[0]));

// A day's point lies at noon of that day, local time: away from any midnight a clock change
// could skip.
double xOf(int64_t julianDay) {
    return double(QDateTime(QDate::fromJulianDay(julianDay), QTime(12, 0)).toMSecsSinceEpoch());
}

QString registerName(const RegisterTotals& r) {
    return r.noName ? QString::fromUtf8(kNoRegister) : r.name;
}

}  // namespace

std::vector<int64_t> valueMarks(int64_t minCents, int64_t maxCents, int intervals) {
    int64_t low = std::min<int64_t>(minCents, 0);
    int64_t high = std::max<int64_t>(maxCents, 0);
    if (high == low) high = low + 100;
    intervals = std::max(1, intervals);
    const Int128 raw = (Int128(high) - low + intervals - 1) / intervals;
    Int128 step = 1;
    for (;;) {
        if (step >= raw) break;
        if (step * 2 >= raw) {
            step *= 2;
            break;
        }
        if (step * 5 >= raw) {
            step *= 5;
            break;
        }
        step *= 10;
    }
    auto floorDiv = [](Int128 a, Int128 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    const Int128 first = floorDiv(low, step) * step;
    const Int128 last = -floorDiv(-Int128(high), step) * step;
    std::vector<int64_t> marks;
    for (Int128 m = first; m <= last; m += step) {
        marks.push_back(int64_t(std::clamp<Int128>(m, INT64_MIN, INT64_MAX)));
    }
    return marks;
}

int64_t pointDay(double x) {
    return QDateTime::fromMSecsSinceEpoch(qint64(x)).date().toJulianDay();
}

ReportChart::ReportChart(QWidget* parent) : QWidget(parent) {
    chart_ = new QChart();
    chart_->setAnimationOptions(QChart::NoAnimation);
    chart_->setTitle(QString::fromUtf8(kTitle));
    QFont titleFont = chart_->titleFont();
    titleFont.setBold(true);
    chart_->setTitleFont(titleFont);
    chart_->legend()->setShowToolTips(true);
    chart_->setMargins(QMargins(4, 4, 4, 4));

    dateAxis_ = new QDateTimeAxis(chart_);
    dateAxis_->setFormat(QStringLiteral("dd.MM.yyyy"));
    dateAxis_->setTitleText(QStringLiteral("Tarih"));
    valueAxis_ = new QCategoryAxis(chart_);
    valueAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    valueAxis_->setTitleText(QStringLiteral("Net Toplam"));
    chart_->addAxis(dateAxis_, Qt::AlignBottom);
    chart_->addAxis(valueAxis_, Qt::AlignLeft);

    view_ = new QChartView(chart_, this);
    view_->setObjectName(QStringLiteral("chvGrafik"));
    view_->setAccessibleName(QString::fromUtf8(kTitle));
    view_->setRenderHint(QPainter::Antialiasing);
    view_->viewport()->installEventFilter(this);

    emptyText_ = new QLabel(QString::fromUtf8(kNoData), this);
    emptyText_->setObjectName(QStringLiteral("lblGrafikBos"));
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyText_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont big = emptyText_->font();
    big.setPointSize(big.pointSize() + 4);
    emptyText_->setFont(big);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_, 0, 0);
    layout->addWidget(emptyText_, 0, 0, Qt::AlignCenter);

    setTotals({});
}

QList<QLineSeries*> ReportChart::lines() const {
    QList<QLineSeries*> out;
    for (QAbstractSeries* s : chart_->series())
        if (auto* line = qobject_cast<QLineSeries*>(s)) out << line;
    return out;
}

void ReportChart::setTotals(DayTotals totals) {
    totals_ = std::move(totals);
    QToolTip::hideText();
    chart_->removeAllSeries();
    for (const QString& label : valueAxis_->categoriesLabels()) valueAxis_->remove(label);

    const bool empty = totals_.isEmpty();
    emptyText_->setVisible(empty);
    dateAxis_->setVisible(!empty);
    valueAxis_->setVisible(!empty);
    chart_->legend()->setVisible(!empty);
    // A few registers fit in a row under the plot, leaving it the whole width; more are
    // listed beside it.
    chart_->legend()->setAlignment(totals_.registers.size() <= 6 ? Qt::AlignBottom
                                                                 : Qt::AlignRight);
    QString title = QString::fromUtf8(kTitle);
    if (totals_.undatedRows > 0)
        title += QStringLiteral(" (tarihi olmayan %1 satır gösterilmiyor)")
                     .arg(fmt::formatInteger(totals_.undatedRows));
    chart_->setTitle(title);
    if (empty) return;

    // A month shows a marker on every day; longer ranges only the lines.
    const bool markers = totals_.lastDay - totals_.firstDay <= 62;
    // The position of each day once: the registers share their days, and a local time costs a
    // time-zone lookup.
    std::vector<double> dayX(size_t(totals_.lastDay - totals_.firstDay + 1), 0.0);
    for (size_t d = 0; d < dayX.size(); ++d) dayX[d] = xOf(totals_.firstDay + int64_t(d));
    for (size_t i = 0; i < totals_.registers.size(); ++i) {
        const RegisterTotals& r = totals_.registers[i];
        QList<QPointF> points;
        points.reserve(qsizetype(r.days.size()));
        for (const DayTotal& d : r.days)
            points.append(
                QPointF(dayX[size_t(d.julianDay - totals_.firstDay)], double(d.cents) / 100.0));
        auto* line = new QLineSeries();
        line->setName(registerName(r));
        QPen pen(QColor::fromRgb(kColours[i % kColourCount]));
        pen.setWidthF(markers ? 2 : 1.2);
        if (int(i) >= kColourCount) pen.setStyle(Qt::DashLine);
        line->setPen(pen);
        line->setPointsVisible(markers);
        // The whole line at once, before the chart sees it.
        line->replace(points);
        chart_->addSeries(line);
        line->attachAxis(dateAxis_);
        line->attachAxis(valueAxis_);
    }

    // Money marks up the side; the first one labels the bottom of the axis.
    const std::vector<int64_t> marks = valueMarks(totals_.minCents, totals_.maxCents);
    const double low = double(marks.front()) / 100.0;
    const double high = double(marks.back()) / 100.0;
    valueAxis_->setStartValue(low - (high - low) * 1e-6);
    for (int64_t m : marks) valueAxis_->append(fmt::formatMoney(m).trimmed(), double(m) / 100.0);
    valueAxis_->setRange(low, high);
    fitDateAxis();
}

// Ticks fall on whole days: the range runs from the first day to a day a whole number of
// steps later, as many steps as the width has room for labels.
void ReportChart::fitDateAxis() {
    if (totals_.isEmpty()) return;
    const int64_t first = totals_.firstDay;
    const int64_t span = totals_.lastDay - first;
    const int width = view_->width() > 200 ? view_->width() : 800;
    const int64_t room = std::clamp<int64_t>((width - 160) / 95, 1, 12);
    if (span == 0) {
        dateAxis_->setTickCount(3);
        dateAxis_->setRange(QDateTime::fromMSecsSinceEpoch(qint64(xOf(first - 1))),
                            QDateTime::fromMSecsSinceEpoch(qint64(xOf(first + 1))));
        return;
    }
    const int64_t intervals = std::min(span, room);
    const int64_t step = (span + intervals - 1) / intervals;
    const int64_t steps = (span + step - 1) / step;
    dateAxis_->setTickCount(int(steps + 1));
    dateAxis_->setRange(QDateTime::fromMSecsSinceEpoch(qint64(xOf(first))),
                        QDateTime::fromMSecsSinceEpoch(qint64(xOf(first + steps * step))));
}

void ReportChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitDateAxis();
}

QString ReportChart::pointText(int line, int point) const {
    const RegisterTotals& r = totals_.registers.at(size_t(line));
    const DayTotal& d = r.days.at(size_t(point));
    return QStringLiteral("%1\n%2\n%3")
        .arg(registerName(r), fmt::formatDate(d.date()), fmt::formatMoney(d.cents).trimmed());
}

bool ReportChart::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport() && event->type() == QEvent::ToolTip) {
        showTip(static_cast<QHelpEvent*>(event)->pos());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The point nearest to the pointer, within a few pixels, shows its register, day and exact
// total.
void ReportChart::showTip(const QPoint& at) {
    const QList<QLineSeries*> shown = lines();
    if (shown.isEmpty()) return;
    const QPointF pos = chart_->mapFromScene(view_->mapToScene(at));
    const int64_t day = pointDay(chart_->mapToValue(pos, shown.first()).x());
    constexpr double kReach = 8;
    double best = kReach * kReach;
    int bestLine = -1, bestPoint = -1;
    for (int l = 0; l < int(totals_.registers.size()) && l < shown.size(); ++l) {
        const std::vector<DayTotal>& days = totals_.registers[size_t(l)].days;
        auto it = std::lower_bound(days.begin(), days.end(), day,
                                   [](const DayTotal& d, int64_t j) { return d.julianDay < j; });
        // The pointer's day and the days on either side of it.
        const auto from = it - std::min<ptrdiff_t>(1, it - days.begin());
        const auto to = it + std::min<ptrdiff_t>(2, days.end() - it);
        for (auto c = from; c != to; ++c) {
            const QPointF p = chart_->mapToPosition(
                QPointF(xOf(c->julianDay), double(c->cents) / 100.0), shown.first());
            const double dx = p.x() - pos.x(), dy = p.y() - pos.y();
            if (dx * dx + dy * dy <= best) {
                best = dx * dx + dy * dy;
                bestLine = l;
                bestPoint = int(c - days.begin());
            }
        }
    }
    if (bestLine < 0) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(view_->viewport()->mapToGlobal(at), pointText(bestLine, bestPoint),
                       view_->viewport());
}

QImage ReportChart::picture() const {
    // Lines and axes set a moment ago: the chart lays them out before it is drawn.
    if (QGraphicsLayout* layout = chart_->layout()) layout->activate();
    return view_->grab().toImage();
}

QString withPngExtension(const QString& path) {
    const qsizetype slash =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot > slash) return path.left(dot) + QStringLiteral(".png");
    return path + QStringLiteral(".png");
}

void writePng(const QImage& image, const QString& path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw std::runtime_error(
            savefile::failureText(path, QStringLiteral("resim PNG biçimine çevrilemedi"))
                .toStdString());
    if (const auto failure = savefile::write(path, bytes))
        throw std::runtime_error(failure->toStdString());
}

}  // namespace lumora::report
