#pragma once

#include <QBrush>
#include <QDate>
#include <QDateTime>
#include <QLineEdit>
#include <QString>
#include <memory>

class QAction;

namespace lumora::db {
class Dataset;
}

namespace lumora::widgets {

class DateRecord;

// A date editor. The date is typed as day.month.year through the mask "__.__.____" and shown
// in the program's format dd.MM.yyyy, whatever the locale says. An empty editor holds a null
// date; a time of day given to it is dropped.
//
// The button at the right edge, Alt+Down and F4 open a calendar with "Temizle" (clear),
// "Şimdi" (the current moment, of which the date is kept) and "Bugün" (today). The Delete key
// clears the date.
//
// Typed text becomes the date as soon as it forms a whole, existing date; an editor emptied
// of digits holds no date once Enter is pressed or the editor is left. Enter or leaving the
// editor with anything else (a day that does not exist such as 31.02.2024 or 00.00.0000, or a
// partly typed date) is refused: the date stays as it was, the hint in Turkish is shown and
// reported by inputRefused(), and on leaving the editor the text returns to the date it holds.
//
// Bound to a date field (of the current row of a dataset, or of an in-memory DateRecord) the
// editor shows that field, follows it when the row moves or is re-read, and writes every
// change into it; a dataset row is put into edit state first (never posted here). While the
// dataset is closed or has no row the editor is read-only.
class DateEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QDate date READ date WRITE setDate NOTIFY dateChanged USER true)
public:
    explicit DateEdit(QWidget* parent = nullptr);
    ~DateEdit() override;

    QDate date() const { return date_; }
    void setDate(const QDate& date);  // an invalid date clears the editor
    void setDateTime(const QDateTime& dateTime);
    void clearDate() { setDate(QDate()); }

    void bindField(db::Dataset* dataset, const QString& field);
    void bindField(DateRecord* record, const QString& field);
    void unbind();

    void showCalendar();
    void hideCalendar();
    bool isCalendarVisible() const;

    // The hint of the last refused input; empty once an input has been accepted.
    const QString& refusalHint() const { return hint_; }

    // Leaving the editor with a refused input keeps what was typed, with its hint, instead of
    // returning to the date the editor holds: for a form that must not go on with a date the
    // operator did not type (it asks commitTyped() before it does).
    void setKeepsRefusedInput(bool keep) { keepsRefused_ = keep; }
    // Makes the shown text the editor's date, as Enter does: true when it is a whole, existing
    // date or emptied of digits; false (the text and the date left as they are, the hint
    // shown) for a partly typed or impossible date.
    bool commitTyped();

    static QString displayFormat() { return QStringLiteral("dd.MM.yyyy"); }

Q_SIGNALS:
    void dateChanged(const QDate& date);
    void inputRefused(const QString& hint);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Binding;
    class CalendarPopup;
    friend class CalendarPopup;

    void typed();
    bool commitInput(bool revertOnRefusal);
    void refuse(const QString& hint);
    void accept();
    void showDate();
    void applyDate(const QDate& date, bool writeThrough);
    void pick(const QDate& date);
    void syncFromSource();
    void setBinding(std::unique_ptr<Binding> binding);
    void markInvalid(bool invalid);

    QDate date_;
    QString hint_;
    QAction* calendarAction_ = nullptr;
    CalendarPopup* popup_ = nullptr;
    std::unique_ptr<Binding> binding_;
    bool invalidShown_ = false;
    bool keepsRefused_ = false;
    QBrush normalText_;
};

}  // namespace lumora::widgets
