/*
 * A combo box of fixed entries that keeps the chosen value in value_, apart from the current
 * index. A value with no matching entry stays stored while nothing is shown.
 */
#include "widgets/imagecombo.h"

namespace lumora::widgets {

ImageCombo::ImageCombo(QWidget* parent) : ChoiceCombo(parent) {
    setIconSize(QSize(16, 16));
    connect(this, &QComboBox::activated, this, [this](int i) {
        const db::Value chosen = itemData(i).value<db::Value>();
        // Values are compared by their text and by null-ness, so choosing the current entry again
        // emits nothing.
        if (chosen.toText() == value_.toText() && chosen.isNull() == value_.isNull()) return;
        value_ = chosen;
        Q_EMIT valueChanged(value_);
    });
}

void ImageCombo::setEntries(const std::vector<ImageEntry>& entries) {
    const QSignalBlocker block(this);
    clear();
    for (const ImageEntry& e : entries) addItem(e.icon, e.text, QVariant::fromValue(e.value));
    // After the rebuild, the stored value is selected again among the new entries; signals stay
    // blocked throughout.
    setValue(value_);
}

void ImageCombo::setValue(const db::Value& value) {
    const QSignalBlocker block(this);
    value_ = value;
    int found = -1;
    if (!value.isNull())
        for (int i = 0; i < count(); ++i)
            if (itemData(i).value<db::Value>().toText() == value.toText()) {
                found = i;
                break;
            }
    setCurrentIndex(found);
}

}  // namespace lumora::widgets
