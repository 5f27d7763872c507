/*
 * Edits one date in a masked QLineEdit and keeps it in date_, either alone or written through a
 * Binding to a dataset field or a DateRecord field. Typed text is classified by readMasked.
 * typed() takes a whole, existing date at once, while commitInput() also settles empty and refused
 * text; it runs on Enter, on leaving the editor, or from commitTyped(). The calendar popup and the
 * Delete key reach the same applyDate(), the one place where user input changes date_.
 * syncFromSource() pulls the value back whenever the bound source signals a change, and a refusal
 * keeps its hint in hint_ until accept() clears it.
 */
#include "widgets/dateedit.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>
#include <QVBoxLayout>
#include <functional>
#include <vector>

#include "core/formats.h"
#include "db/dataset.h"
#include "kit/handler.h"
#include "widgets/dateeditrecord.h"

namespace lumora::widgets {

namespace {

// Blank character of the input mask and the positions of the eight digits in "dd.mm.yyyy".
constexpr QChar kBlank = QLatin1Char('_');
// Positions 2 and 5 hold the dots and are never counted.
constexpr int kDigitPositions[] = {0, 1, 3, 4, 6, 7, 8, 9};

// Empty means no digit typed. Partial means some digits, or a text that is not ten characters
// long. Invalid means all eight digits, but fmt::parseDate refuses them. Valid means a date it
// accepts.
enum class Typed { Empty, Partial, Invalid, Valid };

// date is set only for a Valid reading.
struct Reading {
    Typed kind = Typed::Empty;
    QDate date;
};

// What the mask's text holds. Only all eight digits make a date, and only when that day
// exists; nothing is completed or guessed. The mask takes every character of the Unicode number
// category (Arabic-Indic digits, superscripts); each counts as typed, and the date they make
// is refused as not ASCII digits.
Reading readMasked(const QString& shown) {
    int digits = 0;
    for (int p : kDigitPositions) {
        // A text shorter than the mask counts only the positions it reaches, which leaves it
        // Partial.
        if (p >= shown.size()) continue;
        if (shown[p] != kBlank) ++digits;
    }
    // Example: "__.__.____" has no digit and reads Empty; "05.03.2___" has five and reads Partial.
    if (digits == 0) return {Typed::Empty, {}};
    if (digits < int(std::size(kDigitPositions)) || shown.size() != 10) return {Typed::Partial, {}};
    // fmt::parseDate judges the whole text; an empty result, as for 31.02.2024 or 00.00.0000,
    // makes the reading Invalid.
    const std::optional<QDate> d = fmt::parseDate(shown);
    if (!d) return {Typed::Invalid, {}};
    return {Typed::Valid, *d};
}

// The style's own drop-down arrow, as a combo box shows it.
QIcon dropDownIcon(const QWidget* widget) {
    // A transparent 16x16 pixmap with the arrow in a 10x8 box, leaving 3 px at each side and 4 px
    // above and below.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QStyleOption option;
    option.initFrom(widget);
    option.rect = QRect(3, 4, 10, 8);
    // Set whatever state initFrom took from the widget, so the icon is drawn once in its enabled
    // look.
    option.state |= QStyle::State_Enabled;
    widget->style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &painter, widget);
    return QIcon(pixmap);
}

QString partialHint() {
    return QStringLiteral(
        "Tarih eksik girildi. Tarihi gg.aa.yyyy biçiminde eksiksiz yazınız (örnek: "
        "05.03.2024) ya da Delete tuşu ile temizleyiniz.");
}

// Only reached with all eight digits typed, so %1 carries the full text without blanks.
QString invalidHint(const QString& shown) {
    return QStringLiteral(
               "%1 geçerli bir tarih değil. Tarihi gg.aa.yyyy biçiminde yazınız (örnek: "
               "05.03.2024).")
        .arg(shown);
}

}  // namespace

// Where a bound editor reads and writes its date.
struct DateEdit::Binding {
    std::function<bool()> available;  // a row to show and to write into
    std::function<QDate()> read;
    std::function<void(const QDate&)> write;
    // Connections to the source's change signals, each leading to syncFromSource().
    std::vector<QMetaObject::Connection> connections;

    // Runs when the binding is dropped or replaced, so an old source no longer drives the editor.
    ~Binding() {
        for (const auto& c : connections) QObject::disconnect(c);
    }
};

// The calendar drop-down with its three buttons.
class DateEdit::CalendarPopup : public QFrame {
public:
    // A Qt::Popup child of the editor: it closes on a click outside and is deleted with the
    // editor.
    explicit CalendarPopup(DateEdit* owner) : QFrame(owner, Qt::Popup), owner_(owner) {
        setObjectName(QStringLiteral("calendarPopup"));
        setAccessibleName(QStringLiteral("Takvim"));
        setFrameShape(QFrame::StyledPanel);

        calendar_ = new QCalendarWidget(this);
        calendar_->setObjectName(QStringLiteral("calendar"));
        calendar_->setAccessibleName(QStringLiteral("Takvim"));
        // Turkish month and day names; the editor's own text never comes from the locale.
        calendar_->setLocale(QLocale(QLocale::Turkish, QLocale::Turkey));
        calendar_->setFirstDayOfWeek(Qt::Monday);
        calendar_->setGridVisible(true);
        calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        // A date chosen is written into the bound row at once (DateEdit::applyDate).
        const auto pick = [this](QDate d) { owner_->pick(d); };
        // A click, or Return or a double click on a day, goes to DateEdit::pick, which first hides
        // this popup.
        connect(calendar_, &QCalendarWidget::clicked, this, kit::handler(this, pick));
        connect(calendar_, &QCalendarWidget::activated, this, kit::handler(this, pick));

        auto* clear = makeButton(QStringLiteral("btnTemizle"), QStringLiteral("Temizle"));
        auto* now = makeButton(QStringLiteral("btnSimdi"), QStringLiteral("Şimdi"));
        auto* today = makeButton(QStringLiteral("btnBugun"), QStringLiteral("Bugün"));
        // A null date becomes an empty field through applyDate.
        connect(clear, &QPushButton::clicked, this, kit::handler([pick] { pick(QDate()); }));
        // Only the date of the current moment is kept, so this gives the same day as "Bugün".
        connect(now, &QPushButton::clicked, this,
                kit::handler([pick] { pick(QDateTime::currentDateTime().date()); }));
        connect(today, &QPushButton::clicked, this,
                kit::handler([pick] { pick(QDate::currentDate()); }));

        auto* buttons = new QHBoxLayout;
        buttons->addWidget(clear);
        buttons->addStretch(1);
        buttons->addWidget(now);
        buttons->addWidget(today);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(2, 2, 2, 2);
        layout->setSpacing(2);
        layout->addWidget(calendar_);
        layout->addLayout(buttons);
    }

    void open() {
        // An empty editor opens the calendar on today.
        const QDate shown = owner_->date().isValid() ? owner_->date() : QDate::currentDate();
        calendar_->setSelectedDate(shown);
        adjustSize();
        // Placed just below the editor's bottom-left corner, in screen coordinates.
        move(owner_->mapToGlobal(QPoint(0, owner_->height())));
        show();
        // DateEdit::focusOutEvent ignores PopupFocusReason, so opening the calendar neither
        // commits nor refuses half-typed text.
        calendar_->setFocus(Qt::PopupFocusReason);
    }

protected:
    // Escape closes without picking, so the date stays as it was.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            close();
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    QPushButton* makeButton(const QString& name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setAccessibleName(caption);
        b->setAutoDefault(false);
        return b;
    }

    DateEdit* owner_;
    QCalendarWidget* calendar_ = nullptr;
};

// Each '9' takes one digit and '_' shows the blanks; readMasked reads this same layout.
DateEdit::DateEdit(QWidget* parent) : QLineEdit(parent) {
    setInputMask(QStringLiteral("99.99.9999;_"));
    calendarAction_ = addAction(dropDownIcon(this), QLineEdit::TrailingPosition);
    calendarAction_->setObjectName(QStringLiteral("actTakvim"));
    calendarAction_->setText(QStringLiteral("Takvim"));
    calendarAction_->setToolTip(QStringLiteral("Takvim (Alt+Aşağı ok, F4)"));
    connect(calendarAction_, &QAction::triggered, this, &DateEdit::showCalendar);
    // Typed into the line edit's own key handling: an error box waits for the event loop.
    connect(this, &QLineEdit::textEdited, this, kit::handler(this, [this] { typed(); }));
}

DateEdit::~DateEdit() = default;

// On a bound editor this also writes into the field, then rewrites the text and drops the red
// colour.
void DateEdit::setDate(const QDate& date) {
    applyDate(date, true);
    showDate();
}

void DateEdit::setDateTime(const QDateTime& dateTime) {
    setDate(dateTime.isValid() ? dateTime.date() : QDate());
}

// setText does not emit textEdited, so this never re-enters typed().
void DateEdit::showDate() {
    markInvalid(false);
    setText(fmt::formatDate(date_));
}

void DateEdit::markInvalid(bool invalid) {
    // Returning early on no change keeps normalText_ from being overwritten by the red brush on a
    // second call.
    if (invalid == invalidShown_) return;
    invalidShown_ = invalid;
    QPalette p = palette();
    if (invalid) {
        // Only the Active text brush is saved; when the mark is cleared, both the Active and
        // Inactive groups get it back.
        normalText_ = p.brush(QPalette::Active, QPalette::Text);
        p.setColor(QPalette::Active, QPalette::Text, Qt::red);
        p.setColor(QPalette::Inactive, QPalette::Text, Qt::red);
    } else {
        p.setBrush(QPalette::Active, QPalette::Text, normalText_);
        p.setBrush(QPalette::Inactive, QPalette::Text, normalText_);
    }
    setPalette(p);
}

void DateEdit::applyDate(const QDate& date, bool writeThrough) {
    // Any invalid date becomes the null date, so comparisons with date_ treat every empty value as
    // one.
    const QDate value = date.isValid() ? date : QDate();
    if (writeThrough && binding_) {
        // The change comes back through the binding's signals; date_ is set below instead.
        const QDate held = date_;
        date_ = value;
        try {
            binding_->write(value);
        } catch (...) {
            date_ = held;
            throw;
        }
        date_ = held;
    }
    // Without a binding, or when the binding skips the write, the value is still taken locally
    // here.
    if (value == date_) return;
    date_ = value;
    Q_EMIT dateChanged(date_);
}

// Runs after each user edit. Only a whole, existing date takes effect at once; a day that does not
// exist turns the text red.
void DateEdit::typed() {
    const Reading r = readMasked(displayText());
    switch (r.kind) {
        case Typed::Valid:
            markInvalid(false);
            accept();
            applyDate(r.date, true);
            break;
        case Typed::Invalid:
            markInvalid(true);
            break;
        case Typed::Empty:
        case Typed::Partial:
            // Decided on Enter or on leaving the editor.
            markInvalid(false);
            break;
    }
}

// Returns true when the text became the date. On refusal the date is untouched and, with
// revertOnRefusal, the text goes back to it.
bool DateEdit::commitInput(bool revertOnRefusal) {
    const QString shown = displayText();
    const Reading r = readMasked(shown);
    switch (r.kind) {
        case Typed::Valid:
            applyDate(r.date, true);
            accept();
            showDate();
            return true;
        case Typed::Empty:
            // An editor emptied of digits clears the date, and the field too when bound.
            applyDate(QDate(), true);
            accept();
            return true;
        case Typed::Invalid:
            refuse(invalidHint(shown));
            break;
        case Typed::Partial:
            refuse(partialHint());
            break;
    }
    if (revertOnRefusal) showDate();
    return false;
}

bool DateEdit::commitTyped() {
    // Passes false, so refused text stays in place for the caller to see.
    return commitInput(false);
}

void DateEdit::refuse(const QString& hint) {
    hint_ = hint;
    // The hint also becomes the accessible description, and it shows as a tooltip below the editor
    // only while the editor is visible.
    setAccessibleDescription(hint);
    if (isVisible()) QToolTip::showText(mapToGlobal(QPoint(0, height())), hint, this);
    Q_EMIT inputRefused(hint);
}

void DateEdit::accept() {
    // With no pending hint nothing is hidden, so a tooltip of another widget is left alone.
    if (hint_.isEmpty()) return;
    hint_.clear();
    setAccessibleDescription(QString());
    QToolTip::hideText();
}

// The popup closes in every case; a read-only editor ignores the picked date.
void DateEdit::pick(const QDate& date) {
    hideCalendar();
    if (isReadOnly()) return;
    applyDate(date, true);
    accept();
    showDate();
}

void DateEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool alt = event->modifiers() & Qt::AltModifier;
    if (key == Qt::Key_F4 || (alt && key == Qt::Key_Down)) {
        showCalendar();
        event->accept();
        return;
    }
    // Delete clears the whole date wherever the caret stands. The key is consumed even when
    // read-only, so QLineEdit never deletes a single character.
    if (key == Qt::Key_Delete) {
        if (!isReadOnly()) {
            kit::runHandler(this, [this] {
                applyDate(QDate(), true);
                accept();
                showDate();
            });
        }
        event->accept();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // A date that could not be written is not passed on either.
        bool committed = false;
        kit::runHandler(this, [&] { committed = commitInput(false); });
        if (!committed) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

// Commits as Enter does; on refusal the text reverts unless keepsRefused_ is set.
void DateEdit::focusOutEvent(QFocusEvent* event) {
    // The calendar taking the focus is no leaving of the editor.
    if (event->reason() != Qt::PopupFocusReason)
        kit::runHandler(this, [this] { commitInput(!keepsRefused_); });
    QLineEdit::focusOutEvent(event);
}

void DateEdit::showCalendar() {
    if (isReadOnly() || !isEnabled()) return;
    // Created on first use and reused afterwards; as a child of the editor, it is deleted with it.
    if (!popup_) popup_ = new CalendarPopup(this);
    popup_->open();
}

void DateEdit::hideCalendar() {
    if (popup_) popup_->hide();
}

bool DateEdit::isCalendarVisible() const {
    return popup_ && popup_->isVisible();
}

// Does nothing when unbound. An unavailable source makes the editor read-only and empty.
void DateEdit::syncFromSource() {
    if (!binding_) return;
    const bool available = binding_->available();
    setReadOnly(!available);
    const QDate value = available ? binding_->read() : QDate();
    // Text being typed is replaced only when the source's value differs from date_; nothing is
    // written back.
    if (value == date_) return;
    date_ = value;
    showDate();
    Q_EMIT dateChanged(date_);
}

// Assigning the new binding destroys the old one, which disconnects its signals.
void DateEdit::setBinding(std::unique_ptr<Binding> binding) {
    binding_ = std::move(binding);
    if (binding_) {
        syncFromSource();
        // Needed after syncFromSource, which leaves the text untouched when the value already
        // equals date_.
        showDate();
    } else {
        // Unbinding makes the editor editable again and keeps the current date.
        setReadOnly(false);
    }
}

void DateEdit::unbind() {
    setBinding(nullptr);
}

void DateEdit::bindField(db::Dataset* dataset, const QString& field) {
    auto b = std::make_unique<Binding>();
    // The QPointer lets the lambdas notice a deleted dataset.
    QPointer<db::Dataset> ds(dataset);
    // Example: an open dataset in Browse state with currentRow -1 is unavailable, so the editor
    // turns read-only. Outside Browse it is available even with no current row.
    b->available = [ds] {
        if (!ds || !ds->isOpen()) return false;
        return ds->state() != db::Dataset::State::Browse || ds->currentRow() >= 0;
    };
    // There is no null check here because syncFromSource calls read only after available()
    // returned true.
    b->read = [ds, field] {
        const db::Value v = ds->field(field);
        return v.isNull() ? QDate() : v.toDate();
    };
    // Holds its own copy of available, so the check does not go through the Binding object.
    b->write = [ds, field, available = b->available](const QDate& value) {
        if (!available()) return;
        const db::Value current = ds->field(field);
        const QDate held = current.isNull() ? QDate() : current.toDate();
        // An unchanged value returns before edit(), so the row is not put into edit state for
        // nothing.
        if (held == value) return;
        if (ds->state() == db::Dataset::State::Browse) ds->edit();
        ds->setField(field, value.isValid() ? db::Value(value) : db::Value());
    };
    // Each of the six dataset signals below resyncs the editor.
    const auto sync = [this] { syncFromSource(); };
    b->connections = {
        connect(dataset, &db::Dataset::opened, this, sync),
        connect(dataset, &db::Dataset::closed, this, sync),
        connect(dataset, &db::Dataset::rowsReset, this, sync),
        connect(dataset, &db::Dataset::rowChanged, this, sync),
        connect(dataset, &db::Dataset::currentChanged, this, sync),
        connect(dataset, &db::Dataset::stateChanged, this, sync),
    };
    setBinding(std::move(b));
}

void DateEdit::bindField(DateRecord* record, const QString& field) {
    auto b = std::make_unique<Binding>();
    QPointer<DateRecord> rec(record);
    // Available as long as the record exists. Once it is destroyed, the destroyed connection
    // empties the editor and makes it read-only.
    b->available = [rec] { return !rec.isNull(); };
    b->read = [rec, field] { return rec->date(field); };
    b->write = [rec, field](const QDate& value) {
        if (rec) rec->setDate(field, value);
    };
    b->connections = {
        connect(record, &DateRecord::changed, this,
                [this, field](const QString& changed) {
                    // The field name is matched without regard to case, as DateRecord matches its
                    // field names.
                    if (changed.compare(field, Qt::CaseInsensitive) == 0) syncFromSource();
                }),
        connect(record, &QObject::destroyed, this, [this] { syncFromSource(); }),
    };
    // An unknown field name fails here, not at the first keystroke.
    record->date(field);
    // Installed only after record->date(field) above has checked the name.
    setBinding(std::move(b));
}

}  // namespace lumora::widgets
