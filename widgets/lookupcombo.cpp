/*
 * ChoiceCombo is a non-editable combo box that opens its list when a printable key is typed and
 * ignores the mouse wheel. LookupCombo fills it from a key field and a shown field of a dataset,
 * and keeps the chosen key in key_, apart from the shown index. setLookup replaces the dataset
 * connections, and any reset or changed row reloads every item and selects key_ again by its text.
 */
#include "widgets/lookupcombo.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWheelEvent>

#include "widgets/datasetmodel.h"

namespace lumora::widgets {

// --- ChoiceCombo

ChoiceCombo::ChoiceCombo(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setFocusPolicy(Qt::StrongFocus);
}

void ChoiceCombo::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    // Keys with Ctrl or Alt go to the base class, so shortcuts keep working.
    const bool printable = !text.isEmpty() && text.at(0).isPrint() &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (printable && !text.at(0).isSpace()) {
        // The list opens and searches; the choice is made there with Enter or a click.
        showPopup();
        if (QAbstractItemView* list = view()) {
            // A copy of the key is sent to the list, so its keyboard search jumps to the typed
            // letter.
            QKeyEvent copy(event->type(), event->key(), event->modifiers(), text);
            QCoreApplication::sendEvent(list, &copy);
        }
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void ChoiceCombo::wheelEvent(QWheelEvent* event) {
    // Ignored so that the wheel scrolls the parent instead of changing the choice.
    event->ignore();
}

// --- LookupCombo

LookupCombo::LookupCombo(QWidget* parent) : ChoiceCombo(parent) {
    connect(this, &QComboBox::activated, this, [this](int i) {
        const db::Value chosen = itemData(i).value<db::Value>();
        if (chosen.toText() == key_.toText() && chosen.isNull() == key_.isNull()) return;
        key_ = chosen;
        Q_EMIT keyChanged(key_);
    });
}

void LookupCombo::setLookup(db::Dataset* dataset, const QString& shownField,
                            const QString& keyField) {
    // The old connections are dropped, so the previous dataset no longer triggers reloads.
    for (auto& c : connections_) disconnect(c);
    connections_.clear();
    dataset_ = dataset;
    shownField_ = shownField;
    keyField_ = keyField;
    if (dataset) {
        connections_.push_back(
            connect(dataset, &db::Dataset::rowsReset, this, [this] { reload(); }));
        connections_.push_back(
            connect(dataset, &db::Dataset::rowChanged, this, [this] { reload(); }));
    }
    reload();
}

void LookupCombo::reload() {
    const QSignalBlocker block(this);
    clear();
    if (dataset_ && dataset_->isOpen()) {
        const int k = dataset_->fieldIndex(keyField_);
        const int f = dataset_->fieldIndex(shownField_);
        // If either field is missing (index -1), the list stays empty.
        if (k >= 0 && f >= 0)
            for (int r = 0; r < dataset_->rowCount(); ++r)
                addItem(dataset_->value(r, f).toText(), QVariant::fromValue(dataset_->value(r, k)));
    }
    showKey();
}

void LookupCombo::showKey() {
    const QSignalBlocker block(this);
    int found = -1;
    if (!key_.isNull()) {
        const QString wanted = key_.toText();
        for (int i = 0; i < count(); ++i)
            if (itemData(i).value<db::Value>().toText() == wanted) {
                found = i;
                break;
            }
    }
    // An index of -1 shows nothing chosen, for a null key or a key that is not among the items.
    setCurrentIndex(found);
}

void LookupCombo::setKey(const db::Value& key) {
    key_ = key;
    showKey();
}

void LookupCombo::keyPressEvent(QKeyEvent* event) {
    // Delete alone, or from the keypad, clears the key; keyChanged is emitted only if there was a
    // key.
    if (event->key() == Qt::Key_Delete && !(event->modifiers() & ~Qt::KeypadModifier)) {
        const bool had = !key_.isNull();
        key_ = db::Value();
        showKey();
        if (had) Q_EMIT keyChanged(key_);
        event->accept();
        return;
    }
    ChoiceCombo::keyPressEvent(event);
}

}  // namespace lumora::widgets
