#pragma once

// The small pictures grids show by value: a plus and a minus in a dark circle for the sign of
// an income/expense item (TIPI 1 adds, 2 subtracts), drawn in code at 16 x 16.

#include <QIcon>
#include <QPixmap>
#include <vector>

#include "widgets/datasetmodel.h"

namespace lumora::widgets {

enum class Sign { Plus, Minus };

// The picture at `size` x `size` device-independent pixels.
QPixmap signPicture(Sign sign, int size = 16);
QIcon signIcon(Sign sign);

// The two entries of a TIPI column: 1 "ARTI" with the plus, 2 "EKSİ" with the minus. Whether a
// cell shows the texts beside the pictures is the column's choice (Column::image's withText);
// the texts also serve as the cells' accessible text.
std::vector<ImageEntry> signEntries();

}  // namespace lumora::widgets
