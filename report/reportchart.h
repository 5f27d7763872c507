#pragma once

// The report's chart: the net total of every day as one line per cash register, dates along
// the bottom as dd.MM.yyyy and amounts up the side in the program's money format. The totals
// stay exact in cents; a double carries a point only to draw it.

#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "report/reportchartdata.h"

class QCategoryAxis;
class QChart;
class QChartView;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QPoint;

namespace lumora::report {

// The marks of the value axis in cents: round steps (1, 2 or 5 times a power of ten) from at
// or below min(minCents, 0) to at or above max(maxCents, 0), about `intervals` of them.
std::vector<int64_t> valueMarks(int64_t minCents, int64_t maxCents, int intervals = 6);

// The day a point of the chart stands for (points lie at noon of their day).
int64_t pointDay(double x);

class ReportChart : public QWidget {
    Q_OBJECT
public:
    explicit ReportChart(QWidget* parent = nullptr);

    // Draws the totals: every line at once (no point-by-point updates), the axes fitted.
    void setTotals(DayTotals totals);
    const DayTotals& totals() const { return totals_; }

    QChart* chart() const { return chart_; }
    QChartView* view() const { return view_; }
    QDateTimeAxis* dateAxis() const { return dateAxis_; }
    QCategoryAxis* valueAxis() const { return valueAxis_; }
    // The text shown over an empty chart: "Gösterilecek veri yok".
    QLabel* emptyText() const { return emptyText_; }
    // The lines in register order.
    QList<QLineSeries*> lines() const;

    // "Merkez\n04.03.2024\n1.234,50": the register, day and exact total of a point.
    QString pointText(int line, int point) const;
    // The chart as it is shown, at the view's size and pixel ratio.
    QImage picture() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitDateAxis();
    void showTip(const QPoint& at);

    DayTotals totals_;
    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    QDateTimeAxis* dateAxis_ = nullptr;
    QCategoryAxis* valueAxis_ = nullptr;
    QLabel* emptyText_ = nullptr;
};

// "grafik.txt" -> "grafik.png", "grafik" -> "grafik.png"; a folder's dots do not count.
QString withPngExtension(const QString& path);

// Writes the picture as a PNG file through a temporary file in the same folder, moved over
// `path` only when it is complete: a failed write leaves no file behind and an earlier file
// untouched. Throws std::runtime_error with a Turkish sentence for the user.
void writePng(const QImage& image, const QString& path);

}  // namespace lumora::report
