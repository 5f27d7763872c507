#pragma once

// The grid's column header with a small drop-down button in each section that keeps a filter,
// and the drop-down itself: the column's different values with check boxes, as a spreadsheet's
// auto-filter lists them, with "Tamam", "İptal" and "Filtreyi Temizle".

#include <QFrame>
#include <QHeaderView>
#include <functional>

class QListWidget;
class QListWidgetItem;

namespace lumora::widgets {

class GridProxy;

class FilterHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit FilterHeader(QWidget* parent = nullptr);

    void setHeight(int pixels);
    int height() const { return height_; }
    // Whether a section shows the button, and whether its filter is set (drawn highlighted).
    void setButtonRule(std::function<bool(int)> hasButton, std::function<bool(int)> isActive);
    bool hasButton(int logicalIndex) const { return hasButton_ && hasButton_(logicalIndex); }
    // The button of a section, in the header's viewport coordinates.
    QRect buttonRect(int logicalIndex) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void filterButtonClicked(int logicalIndex);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int buttonAt(const QPoint& pos) const;

    int height_ = 23;
    std::function<bool(int)> hasButton_, isActive_;
    bool pressOnButton_ = false;
};

// The drop-down of one column's filter. It works on the proxy directly: "Tamam" sets the
// column's filter to the ticked values (all ticked clears it), "Filtreyi Temizle" clears it,
// "İptal" and a click outside change nothing.
class FilterPopup : public QFrame {
    Q_OBJECT
public:
    FilterPopup(GridProxy* proxy, int column, QWidget* parent = nullptr);

    // The text shown for an empty cell.
    static QString emptyText() { return QStringLiteral("(Boş)"); }
    static QString allText() { return QStringLiteral("(Tümü)"); }

    // Ticks the value's box (tests and keyboard users alike go through the list).
    QListWidget* list() const { return list_; }

public Q_SLOTS:
    void accept();
    void clearFilter();

private:
    void itemChanged(QListWidgetItem* item);

    GridProxy* proxy_;
    int column_;
    QListWidget* list_;
    bool updating_ = false;
};

}  // namespace lumora::widgets
