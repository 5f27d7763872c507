/*
 * Paints and edits the cells of a grid whose model is a DatasetModel, reached through any number
 * of proxies. Button, check and icon-only image columns are painted by hand, and the other kinds
 * go through the base delegate. createEditor picks an editor by column kind and records its index
 * in editors_. Before a value is written (setModelData) or a key leaves an editor (eventFilter),
 * the model's refusal() is asked; a refusal is shown beside the cell by showCellMessage, and the
 * editor stays open.
 */
#include "widgets/griddelegate.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

#include "widgets/imagecombo.h"
#include "widgets/lookupcombo.h"
#include "widgets/moneyedit.h"
#include "widgets/textlimit.h"

namespace lumora::widgets {

namespace {

// A text editor that keeps its caret after the text where the view or a focus change would
// select all of it: the view selects the text of a new editor before it shows it, and a line
// editor selects its text when the focus comes by Tab.
class CaretAtEndEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    // Runs after the base handling, so a selection made while showing is undone.
    void showEvent(QShowEvent* event) override {
        QLineEdit::showEvent(event);
        keepCaret();
    }
    void focusInEvent(QFocusEvent* event) override {
        // A selection the editor had before the focus came in is kept; only one made by the
        // focus-in itself is dropped.
        const bool selected = hasSelectedText();
        QLineEdit::focusInEvent(event);
        if (!selected) keepCaret();
    }

private:
    void keepCaret() {
        if (!hasSelectedText()) return;
        deselect();
        end(false);
    }
};

}  // namespace

SourceCell sourceCell(const QModelIndex& index) {
    QModelIndex i = index;
    const QAbstractItemModel* m = index.model();
    // Example: a sort proxy over a filter proxy takes two mapToSource steps before the dataset
    // model is reached.
    while (auto* proxy = qobject_cast<const QAbstractProxyModel*>(m)) {
        i = proxy->mapToSource(i);
        m = proxy->sourceModel();
    }
    auto* model = qobject_cast<const DatasetModel*>(m);
    // Empty when the innermost model is not a DatasetModel or the index maps to nothing.
    if (!model || !i.isValid()) return {};
    return {model, i.row(), i.column()};
}

void showCellMessage(QAbstractItemView* view, const QRect& viewportRect, const QString& text) {
    // One label per view, found again by its object name and reused for each message.
    auto* note = view->findChild<QLabel*>(QStringLiteral("cellMessage"));
    if (!note) {
        note = new QLabel(view, Qt::ToolTip);
        note->setObjectName(QStringLiteral("cellMessage"));
        note->setWordWrap(true);
        note->setMargin(4);
        note->setFrameShape(QFrame::Box);
        note->setPalette(QToolTip::palette());
        note->setAutoFillBackground(true);
        // Its single-shot timer hides the label; start(6000) below restarts it on every new
        // message.
        auto* timer = new QTimer(note);
        timer->setObjectName(QStringLiteral("cellMessageTimer"));
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, note, &QWidget::hide);
    }
    note->setText(text);
    note->setAccessibleName(text);
    // Never narrower than 320 px, and wider for wide cells.
    note->setMaximumWidth(std::max(320, viewportRect.width()));
    note->adjustSize();
    // Shown 2 px below the cell's bottom-left corner, in screen coordinates.
    note->move(view->viewport()->mapToGlobal(viewportRect.bottomLeft() + QPoint(0, 2)));
    note->show();
    note->findChild<QTimer*>(QStringLiteral("cellMessageTimer"))->start(6000);
}

namespace {

QAbstractItemView* viewOf(const QWidget* editor) {
    // Walks up from the editor's parent to the first item view.
    for (QWidget* w = editor ? editor->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* v = qobject_cast<QAbstractItemView*>(w)) return v;
    return nullptr;
}

QRect centred(const QRect& cell, QSize size) {
    // Example: a 100x20 cell and a 16x16 size give offsets of 42 and 2.
    return QRect(cell.x() + (cell.width() - size.width()) / 2,
                 cell.y() + (cell.height() - size.height()) / 2, size.width(), size.height());
}

}  // namespace

GridDelegate::GridDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void GridDelegate::setRowColors(const QColor& even, const QColor& odd) {
    even_ = even;
    odd_ = odd;
}

void GridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // Without focusRect_, no cell draws a focus frame.
    if (!focusRect_) option->state &= ~QStyle::State_HasFocus;
    // The row colours fill only cells that got no background from the model, and an invalid colour
    // leaves the cell as it is. Parity uses the view's row, so the stripes follow the shown order.
    if (option->backgroundBrush.style() == Qt::NoBrush) {
        const QColor& c = index.row() % 2 == 0 ? even_ : odd_;
        if (c.isValid()) option->backgroundBrush = c;
    }
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    const SourceCell cell = sourceCell(index);
    const Column* c = cell.columnDef();
    const QWidget* w = option.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    // Image columns with imageText are painted as normal text cells.
    const bool special = c && (c->kind == ColumnKind::Button || c->kind == ColumnKind::Check ||
                               (c->kind == ColumnKind::Image && !c->imageText));
    if (!special) {
        QStyledItemDelegate::paint(painter, option, index);
    } else {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QIcon icon = opt.icon;
        opt.text.clear();
        opt.icon = QIcon();
        // The background and selection are drawn without text, icon or check mark, and the content
        // is then painted by hand.
        opt.features &= ~(QStyleOptionViewItem::HasCheckIndicator |
                          QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasDisplay);
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
        if (c->kind == ColumnKind::Button) {
            QStyleOptionButton b;
            b.initFrom(w);
            b.rect = option.rect.adjusted(1, 1, -1, -1);
            b.text = c->buttonText;
            b.state = QStyle::State_Enabled;
            // The button looks sunken only on the cell stored in pressed_.
            b.state |= (pressed_.isValid() && pressed_ == index) ? QStyle::State_Sunken
                                                                 : QStyle::State_Raised;
            if (focusRect_ && (option.state & QStyle::State_HasFocus))
                b.state |= QStyle::State_HasFocus;
            style->drawControl(QStyle::CE_PushButton, &b, painter, w);
        } else if (c->kind == ColumnKind::Check) {
            QStyleOptionViewItem box = opt;
            const QSize size(style->pixelMetric(QStyle::PM_IndicatorWidth, &opt, w),
                             style->pixelMetric(QStyle::PM_IndicatorHeight, &opt, w));
            box.rect = centred(option.rect, size);
            box.state = QStyle::State_Enabled;
            // Only Qt::Checked draws as on; a partial state draws as off.
            box.state |= index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On
                                                                               : QStyle::State_Off;
            style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, w);
        } else if (!icon.isNull()) {
            icon.paint(painter, centred(option.rect, QSize(16, 16)));
        }
    }
    // Grid lines are drawn after the content, on the bottom or right edge, in the style's grid
    // line colour.
    if (lines_ == Lines::Horizontal || lines_ == Lines::Vertical) {
        painter->save();
        painter->setPen(QColor(QRgb(style->styleHint(QStyle::SH_Table_GridLineColor, &option, w))));
        if (lines_ == Lines::Horizontal)
            painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        else
            painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }
}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    Q_UNUSED(option);
    const SourceCell cell = sourceCell(index);
    const Column* c = cell.columnDef();
    // Cells without a column definition get the base editor.
    if (!c) return QStyledItemDelegate::createEditor(parent, option, index);
    // self is the receiver of the connections and emits the signals in the lambdas below.
    auto* self = const_cast<GridDelegate*>(this);
    QWidget* editor = nullptr;
    switch (c->kind) {
        case ColumnKind::Money: {
            auto* e = new MoneyEdit(parent);
            e->setFrame(false);
            editor = e;
            break;
        }
        case ColumnKind::Image: {
            auto* e = new ImageCombo(parent);
            e->setEntries(c->images);
            // Combo editors commit on every value change, so the model gets the value without the
            // cell being left.
            connect(e, &ImageCombo::valueChanged, self, [self, e] { Q_EMIT self->commitData(e); });
            editor = e;
            break;
        }
        case ColumnKind::Lookup: {
            auto* e = new LookupCombo(parent);
            e->setLookup(c->lookup.data(), c->lookupField, c->lookupKey);
            if (c->lookupRows > 0) e->setVisibleRows(c->lookupRows);
            connect(e, &LookupCombo::keyChanged, self, [self, e] { Q_EMIT self->commitData(e); });
            editor = e;
            break;
        }
        case ColumnKind::Text:
        case ColumnKind::Integer:
        case ColumnKind::Date:
        case ColumnKind::Timestamp: {
            auto* e = caretAtEnd_ ? new CaretAtEndEdit(parent) : new QLineEdit(parent);
            e->setFrame(false);
            e->setAlignment(c->effectiveAlignment());
            // Text takes what its column holds in the open file; a cut paste is told at the cell.
            if (c->kind == ColumnKind::Text)
                limitText(e, cell.model->dataset().textCapacity(c->field),
                          [](QLineEdit* edit, const QString& text) {
                              if (QAbstractItemView* view = viewOf(edit))
                                  showCellMessage(view, edit->geometry(), text);
                          });
            editor = e;
            break;
        }
        case ColumnKind::Check:
        case ColumnKind::Button:
            // These kinds get no editor, act through the grid's own click and key handling, and
            // never enter editors_.
            return nullptr;
    }
    editor->setAccessibleName(c->caption);
    // A persistent index follows row moves; the entry is removed when the editor is destroyed.
    editors_.insert(editor, QPersistentModelIndex(index));
    connect(editor, &QObject::destroyed, self, [self, editor] { self->editors_.remove(editor); });
    return editor;
}

QModelIndex GridDelegate::indexOf(QWidget* editor) const {
    // An editor that is not in the map gives an invalid index.
    return editors_.value(editor);
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // The casts are tried in order, and the first match wins.
    if (auto* e = qobject_cast<MoneyEdit*>(editor)) {
        // A re-read of the row must not throw away what the user is typing.
        if (e->isModified()) return;
        const QVariant cents = index.data(Qt::EditRole);
        // An invalid edit value sets no amount.
        e->setCents(cents.isValid() ? std::optional<int64_t>(cents.toLongLong()) : std::nullopt);
    } else if (auto* e = qobject_cast<LookupCombo*>(editor)) {
        e->setKey(index.data(ValueRole).value<db::Value>());
    } else if (auto* e = qobject_cast<ImageCombo*>(editor)) {
        e->setValue(index.data(ValueRole).value<db::Value>());
    } else if (auto* e = qobject_cast<QLineEdit*>(editor)) {
        if (e->isModified()) return;
        const SourceCell cell = sourceCell(index);
        // Text columns take the raw edit value; the other line-edit kinds take the shown text,
        // trimmed.
        const bool plain = cell.columnDef() && cell.columnDef()->kind == ColumnKind::Text;
        e->setText(plain ? index.data(Qt::EditRole).toString()
                         : index.data(Qt::DisplayRole).toString().trimmed());
    } else {
        QStyledItemDelegate::setEditorData(editor, index);
    }
}

QVariant GridDelegate::editorValue(QWidget* editor) const {
    if (auto* e = qobject_cast<LookupCombo*>(editor)) {
        const db::Value key = e->key();
        return key.isNull() ? QVariant() : QVariant::fromValue(key);
    }
    if (auto* e = qobject_cast<ImageCombo*>(editor)) {
        const db::Value v = e->value();
        return v.isNull() ? QVariant() : QVariant(v.toText());
    }
    // Any other editor gives an invalid QVariant.
    if (auto* e = qobject_cast<QLineEdit*>(editor)) return e->text();
    return {};
}

void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                const QModelIndex& index) const {
    const SourceCell cell = sourceCell(index);
    if (!cell.model) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    const QVariant value = editorValue(editor);
    const QString why = cell.model->refusal(cell.column, value);
    // An empty string from refusal() means the value is accepted.
    if (!why.isEmpty()) {
        // Nothing is written; the model reports the refusal too.
        model->setData(index, value);
        if (QAbstractItemView* view = viewOf(editor))
            showCellMessage(view, editor->geometry(), why);
        return;
    }
    model->setData(index, value);
    // Cleared so that the next setEditorData refreshes the text again.
    if (auto* e = qobject_cast<QLineEdit*>(editor)) e->setModified(false);
}

void GridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    Q_UNUSED(index);
    // The editor covers exactly the cell.
    editor->setGeometry(option.rect);
}

bool GridDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                               const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Check boxes and buttons react to the grid's own click and key handling, once.
    const Column* c = sourceCell(index).columnDef();
    // Returning false hands the event back, so the delegate neither toggles nor presses anything.
    if (c && (c->kind == ColumnKind::Check || c->kind == ColumnKind::Button)) return false;
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool GridDelegate::eventFilter(QObject* object, QEvent* event) {
    auto* editor = qobject_cast<QWidget*>(object);
    if (!editor || event->type() != QEvent::KeyPress)
        return QStyledItemDelegate::eventFilter(object, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const int k = key->key();
    // Enter, Return, Tab and Backtab leave the editor; while a combo's popup is open, they belong
    // to the popup.
    const bool leaves =
        k == Qt::Key_Enter || k == Qt::Key_Return || k == Qt::Key_Tab || k == Qt::Key_Backtab;
    auto* combo = qobject_cast<QComboBox*>(editor);
    const bool popupOpen = combo && combo->view() && combo->view()->isVisible();
    // Up, Down, PageUp and PageDown move the current cell. With Alt or Ctrl held, or with the
    // popup open, they stay with the editor.
    const bool moves =
        !popupOpen && !(key->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) &&
        (k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_PageUp || k == Qt::Key_PageDown);
    if ((leaves && !popupOpen) || moves) {
        const SourceCell cell = sourceCell(indexOf(editor));
        if (cell.model) {
            const QString why = cell.model->refusal(cell.column, editorValue(editor));
            if (!why.isEmpty()) {
                // The editor stays open on the refused text.
                if (QAbstractItemView* view = viewOf(editor))
                    showCellMessage(view, editor->geometry(), why);
                // Consuming the key keeps the editor open on the refused value.
                return true;
            }
        }
    }
    if (moves) {
        // The view is found before closeEditor is emitted.
        QAbstractItemView* view = viewOf(editor);
        Q_EMIT commitData(editor);
        Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
        if (view) {
            // A copy of the key goes to the view, so the current cell moves as if no editor had
            // been open.
            QKeyEvent copy(QEvent::KeyPress, k, key->modifiers(), key->text());
            QCoreApplication::sendEvent(view, &copy);
        }
        return true;
    }
    // Leaving keys and all other events go to the base filter.
    return QStyledItemDelegate::eventFilter(object, event);
}

}  // namespace lumora::widgets
