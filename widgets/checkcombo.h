#pragma once

#include <QComboBox>
#include <QList>
#include <QString>

class QStandardItemModel;
class QStandardItem;

namespace lumora::widgets {

// A drop-down list of entries with check boxes, each entry a description and an integer tag.
// It is not editable and offers no completion. Closed, it shows "Tümü" when no entry is
// checked, otherwise the checked descriptions in entry order joined by ",". The list shows at
// most 20 rows at a time; clicking a row, or Space on it, toggles its check and keeps the list
// open; Enter or Escape closes it. Alt+Down, F4 and Space open it. The Delete key unchecks
// every entry.
//
// The checks change only through the list and the calls below; the arrow keys, the mouse
// wheel and typed letters do not pick an entry as in a plain combo box.
class CheckComboBox : public QComboBox {
    Q_OBJECT
public:
    static constexpr int kMaxVisibleRows = 20;

    explicit CheckComboBox(QWidget* parent = nullptr);
    ~CheckComboBox() override;

    // Entries. These hide QComboBox's own clear() and addItem(): the list's rows are entries.
    void clear();
    void addItem(const QString& description, int tag);
    int entryCount() const;
    QString description(int entry) const;
    int tag(int entry) const;

    bool isChecked(int entry) const;
    void setChecked(int entry, bool checked);
    void uncheckAll();

    // Tags of the checked entries in entry order, and the same as text: "3,7,12", "" for none.
    QList<int> checkedTags() const;
    QString checkedIds() const;
    // What the closed drop-down shows.
    QString closedText() const;

    void showPopup() override;

Q_SIGNALS:
    // The list closed, however it was closed (Enter, Escape, a click elsewhere, hidePopup()).
    void closeUp();
    // A key pressed while the closed drop-down has the focus, after its own handling (Delete
    // has already unchecked every entry).
    void keyDown(int key, Qt::KeyboardModifiers modifiers);
    // An entry was checked or unchecked.
    void checksChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStandardItem* entryItem(int entry) const;
    int summaryRow() const;
    void toggle(int entry);
    void itemChanged(QStandardItem* item);
    void refreshSummary();
    void limitPopupHeight();

    QStandardItemModel* model_ = nullptr;
    QStandardItem* summary_ = nullptr;
    QWidget* popupWindow_ = nullptr;
    bool updatingSummary_ = false;
};

}  // namespace lumora::widgets
