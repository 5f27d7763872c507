#pragma once

// "Değişiklik Geçmişi": who changed what and when, as the databases recorded it. From the list
// for one record (its own entries and its lines'), and from "Ayarlar" (right flag YONETICI) for
// everything: the company's tables and the registry's companies and users, interleaved by time.
// A date range, a user and a table narrow it; the newest save comes first; the rows are read a
// page at a time as the grid scrolls; "Excel'e Aktar" writes what the filter finds to .xls.

#include <QAbstractItemModel>
#include <QDateTime>
#include <QDialog>
#include <QList>
#include <memory>
#include <optional>
#include <vector>

#include "data/history.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTreeView;

namespace lumora::data {
class TFrm_DataModule;
class TFrm_DataModule_Firma;
}  // namespace lumora::data

namespace lumora::widgets {
class DateEdit;
}

namespace lumora::endofday {

// The entries of one or two databases (HistoryReader), newest save first, a page at a time: one
// row per save (its number, time, user and computer, the tables it changed and how many rows),
// under it one row per row it changed with that row's net change. A save with one row shows
// that row's change on its own line too.
class HistoryModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { Save, Time, User, Station, Table, Key, Kind, Changes, ColumnCount };
    // The entries read at a time (whole saves: a page ends with the save it is in).
    static constexpr int kPage = 200;

    struct SaveRow {
        int source = 0;  // the reader it came from
        qint64 number = 0;
        QDateTime time;  // its latest entry's
        QString user;
        QString station;
        std::vector<data::HistoryEntry> entries;
    };

    explicit HistoryModel(QObject* parent = nullptr);
    ~HistoryModel() override;

    // Starts over with these readers (taking them); reads the first page.
    void reset(std::vector<std::unique_ptr<data::HistoryReader>> readers);
    int saveCount() const { return int(saves_.size()); }
    const SaveRow& save(int row) const { return saves_.at(size_t(row)); }
    // The entries read so far, over every save.
    int entryCount() const { return entries_; }
    // Reads whole saves until at least `count` further entries came or none are left; returns
    // how many entries came.
    int readMore(int count);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QVariant saveData(const SaveRow& save, int column, bool exported) const;

    std::vector<std::unique_ptr<data::HistoryReader>> readers_;
    std::vector<SaveRow> saves_;
    int entries_ = 0;
    bool atEnd_ = true;
};

class TFrm_DegisiklikGecmisi : public QDialog {
    Q_OBJECT
public:
    // `registry`: also the registry's companies and users (from "Ayarlar"); nullptr for the
    // company alone. `record`: one end-of-day record alone.
    TFrm_DegisiklikGecmisi(data::TFrm_DataModule& dm, data::TFrm_DataModule_Firma* registry,
                           std::optional<qint64> record, QWidget* parent = nullptr);

    widgets::DateEdit* edtBaslangic = nullptr;  // "Başlangıç Tarihi"
    widgets::DateEdit* edtBitis = nullptr;      // "Bitiş Tarihi"
    QComboBox* cmbKullanici = nullptr;          // "Kullanıcı": empty for everyone
    QComboBox* cmbTablo = nullptr;              // "Tablo": "Tümü" or one table
    QPushButton* btnListele = nullptr;          // "Listele"
    QPushButton* btnAktar = nullptr;            // "Excel'e Aktar"
    QPushButton* btnKapat = nullptr;            // "Kapat"
    QTreeView* grdGecmis = nullptr;             // the saves, newest first, with their rows
    QLabel* lblDurum = nullptr;                 // how many rows are shown

    HistoryModel* model() const { return model_; }

    // Reads the entries for the filter again; a filter that cannot be used is refused with a
    // Turkish message and the rows shown stay.
    void btnListeleClick();
    // Asks for a file and writes every entry the filter finds (every page) to .xls.
    void btnAktarClick();
    void btnKapatClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    data::HistoryFilter filter() const;
    void showCount();

    data::TFrm_DataModule& dm_;
    data::TFrm_DataModule_Firma* registry_;
    std::optional<qint64> record_;
    HistoryModel* model_ = nullptr;
    bool shown_ = false;
};

// From the list: the history of `record`, modally.
void showRecordHistory(QWidget* parent, data::TFrm_DataModule& dm, qint64 record);
// From "Ayarlar": YONETICI (tested at use), then the whole history of the program's company and
// registry, modally.
void showDegisiklikGecmisi(QWidget* parent);

}  // namespace lumora::endofday
