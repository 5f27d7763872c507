#include "widgets/checkcombo.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QWheelEvent>

namespace lumora::widgets {

namespace {

constexpr int kTagRole = Qt::UserRole + 1;

QString allText() {
    return QStringLiteral("Tümü");
}

}  // namespace

// The model holds the entries followed by one hidden row whose text is the closed text: that
// row stays the combo box's current item, so what the closed drop-down shows and reports (its
// current text, also to assistive tools) is always the summary of the checks.
CheckComboBox::CheckComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setMaxVisibleItems(kMaxVisibleRows + 1);  // the hidden summary row counts here too
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);

    model_ = new QStandardItemModel(this);
    summary_ = new QStandardItem(allText());
    summary_->setFlags(Qt::ItemIsEnabled);
    model_->appendRow(summary_);
    setModel(model_);
    setCurrentIndex(summaryRow());

    auto* list = new QListView(this);
    list->setObjectName(QStringLiteral("checkList"));
    setView(list);
    // Some styles draw the list as a menu that marks only the current row; the entries need
    // their own check boxes drawn.
    setItemDelegate(new QStyledItemDelegate(list));
    list->setRowHidden(summaryRow(), true);
    // Installed after the popup's own filters, so these run first.
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);
    popupWindow_ = list->window();
    if (popupWindow_ && popupWindow_ != window()) popupWindow_->installEventFilter(this);

    connect(model_, &QStandardItemModel::itemChanged, this, &CheckComboBox::itemChanged);
    // Nothing but the summary row may become current.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index != summaryRow()) setCurrentIndex(summaryRow());
    });
}

CheckComboBox::~CheckComboBox() {
    // The list and its window outlive this part of the object by a moment: no more signals.
    if (popupWindow_) popupWindow_->removeEventFilter(this);
    if (QAbstractItemView* list = view()) {
        list->removeEventFilter(this);
        list->viewport()->removeEventFilter(this);
    }
}

int CheckComboBox::summaryRow() const {
    return model_->rowCount() - 1;
}

int CheckComboBox::entryCount() const {
    return model_->rowCount() - 1;
}

QStandardItem* CheckComboBox::entryItem(int entry) const {
    if (entry < 0 || entry >= entryCount()) return nullptr;
    return model_->item(entry);
}

void CheckComboBox::clear() {
    if (entryCount() > 0) model_->removeRows(0, entryCount());
    refreshSummary();
}

void CheckComboBox::addItem(const QString& description, int tag) {
    auto* item = new QStandardItem(description);
    item->setData(tag, kTagRole);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    model_->insertRow(summaryRow(), item);
    if (auto* list = qobject_cast<QListView*>(view())) list->setRowHidden(summaryRow(), true);
}

QString CheckComboBox::description(int entry) const {
    const QStandardItem* item = entryItem(entry);
    return item ? item->text() : QString();
}

int CheckComboBox::tag(int entry) const {
    const QStandardItem* item = entryItem(entry);
    return item ? item->data(kTagRole).toInt() : 0;
}

bool CheckComboBox::isChecked(int entry) const {
    const QStandardItem* item = entryItem(entry);
    return item && item->checkState() == Qt::Checked;
}

void CheckComboBox::setChecked(int entry, bool checked) {
    if (QStandardItem* item = entryItem(entry))
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void CheckComboBox::uncheckAll() {
    for (int i = 0; i < entryCount(); ++i) setChecked(i, false);
}

void CheckComboBox::toggle(int entry) {
    setChecked(entry, !isChecked(entry));
}

QList<int> CheckComboBox::checkedTags() const {
    QList<int> tags;
    for (int i = 0; i < entryCount(); ++i)
        if (isChecked(i)) tags.append(tag(i));
    return tags;
}

QString CheckComboBox::checkedIds() const {
    QStringList ids;
    for (int t : checkedTags()) ids.append(QString::number(t));
    return ids.join(QLatin1Char(','));
}

QString CheckComboBox::closedText() const {
    QStringList names;
    for (int i = 0; i < entryCount(); ++i)
        if (isChecked(i)) names.append(description(i));
    return names.isEmpty() ? allText() : names.join(QLatin1Char(','));
}

void CheckComboBox::itemChanged(QStandardItem* item) {
    if (updatingSummary_ || item == summary_) return;
    refreshSummary();
    Q_EMIT checksChanged();
}

void CheckComboBox::refreshSummary() {
    const QString text = closedText();
    if (summary_->text() == text) return;
    updatingSummary_ = true;
    summary_->setText(text);
    updatingSummary_ = false;
    update();
}

void CheckComboBox::showPopup() {
    if (entryCount() == 0) return;
    QComboBox::showPopup();
    limitPopupHeight();
    // The keyboard starts on the first entry, not on the hidden summary row.
    QAbstractItemView* list = view();
    list->setCurrentIndex(model_->index(0, 0));
    list->scrollToTop();
}

void CheckComboBox::limitPopupHeight() {
    QAbstractItemView* list = view();
    QWidget* popup = list->window();
    // The height the list lays its rows out with (a delegate's size hint may differ).
    int rowHeight = list->visualRect(model_->index(0, 0)).height();
    if (rowHeight <= 0) rowHeight = list->sizeHintForRow(0);
    if (rowHeight <= 0 || popup == window()) return;
    const int wanted = std::min(entryCount(), kMaxVisibleRows) * rowHeight;
    // Scroll arrows that appear once the list is cut short take room of their own: measure
    // again after the first resize.
    for (int pass = 0; pass < 2; ++pass) {
        const int missing = wanted - list->viewport()->height();
        if (missing == 0) break;
        popup->resize(popup->width(), popup->height() + missing);
    }
}

void CheckComboBox::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool alt = mods & Qt::AltModifier;
    if (key == Qt::Key_F4 || key == Qt::Key_Space || (alt && key == Qt::Key_Down)) {
        showPopup();
        event->accept();
    } else if (key == Qt::Key_Delete) {
        uncheckAll();
        event->accept();
    } else if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
               key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End) {
        event->accept();  // no entry is picked by moving through the list while closed
    } else {
        // Typed letters pick nothing either; Enter, Escape and Tab go on to the window.
        QWidget::keyPressEvent(event);
    }
    Q_EMIT keyDown(key, mods);
}

void CheckComboBox::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

bool CheckComboBox::eventFilter(QObject* watched, QEvent* event) {
    QAbstractItemView* list = view();
    if (watched == popupWindow_ && event->type() == QEvent::Hide) {
        Q_EMIT closeUp();
        return false;
    }
    if (list && watched == list->viewport()) {
        // A click toggles the row under the mouse and leaves the list open.
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(event);
            const QModelIndex index = list->indexAt(me->position().toPoint());
            if (me->button() == Qt::LeftButton && index.isValid() && index.row() < entryCount())
                toggle(index.row());
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick) return true;
    }
    if (list && watched == list && event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        const QModelIndex current = list->currentIndex();
        switch (ke->key()) {
            case Qt::Key_Space:
                if (current.isValid() && current.row() < entryCount()) toggle(current.row());
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Escape:
            case Qt::Key_F4:
                hidePopup();
                return true;
            case Qt::Key_Up:
            case Qt::Key_Down:
                if (ke->modifiers() & Qt::AltModifier) {
                    hidePopup();
                    return true;
                }
                break;
            case Qt::Key_Delete:
                uncheckAll();
                return true;
            default:
                break;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

}  // namespace lumora::widgets
