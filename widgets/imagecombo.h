#pragma once

// A drop-down of a few fixed choices, each a stored value with a text and a picture (the
// "ARTI" / "EKSİ" chooser of an item's sign), texts left-aligned.

#include <vector>

#include "widgets/datasetmodel.h"
#include "widgets/lookupcombo.h"

namespace lumora::widgets {

class ImageCombo : public ChoiceCombo {
    Q_OBJECT
public:
    explicit ImageCombo(QWidget* parent = nullptr);

    void setEntries(const std::vector<ImageEntry>& entries);
    // A value that is no entry's shows nothing chosen.
    void setValue(const db::Value& value);
    db::Value value() const { return value_; }

Q_SIGNALS:
    // The user chose an entry.
    void valueChanged(const lumora::db::Value& value);

private:
    db::Value value_;
};

}  // namespace lumora::widgets
