#pragma once

// Drop-down choosers whose choice only the user changes, deliberately: no inline completion,
// no wheel turning, typing a letter opens the list (where it picks the row to highlight) instead
// of choosing an entry behind the user's back. LookupCombo lists the rows of another dataset by
// one name column and holds the chosen row's key; Delete clears it to NULL.

#include <QComboBox>
#include <QMetaObject>
#include <QPointer>
#include <vector>

#include "db/dataset.h"
#include "db/value.h"

namespace lumora::widgets {

class ChoiceCombo : public QComboBox {
    Q_OBJECT
public:
    explicit ChoiceCombo(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

class LookupCombo : public ChoiceCombo {
    Q_OBJECT
public:
    explicit LookupCombo(QWidget* parent = nullptr);

    // Lists the rows of `dataset` (open or opened later) by `shownField`; rows added, renamed
    // or removed there show at once.
    void setLookup(db::Dataset* dataset, const QString& shownField,
                   const QString& keyField = QStringLiteral("ID"));
    db::Dataset* lookup() const { return dataset_; }
    // Rows of the drop-down list before it scrolls.
    void setVisibleRows(int rows) { setMaxVisibleItems(rows); }

    // NULL, or a key no row has, shows nothing chosen (the key is kept).
    void setKey(const db::Value& key);
    db::Value key() const { return key_; }

Q_SIGNALS:
    // The user chose a row or cleared the choice.
    void keyChanged(const lumora::db::Value& key);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void reload();
    void showKey();

    QPointer<db::Dataset> dataset_;
    QString shownField_, keyField_;
    db::Value key_;
    std::vector<QMetaObject::Connection> connections_;
};

}  // namespace lumora::widgets
