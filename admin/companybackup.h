#pragma once

// Backup and restore of company databases: "Yedekle" writes a backup of the open company
// database to a file of the user's choice; "Geri Yükle" restores a backup into a new company
// database file in the database folder and adds a company for it to the registry.

#include <QDialog>
#include <QString>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>

#include "admin/companyfiles.h"
#include "db/services.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QThread;
class QTimer;

namespace lumora::data {
class TFrm_DataModule;
class TFrm_DataModule_Firma;
}  // namespace lumora::data

namespace lumora::admin {

// The progress window of a backup or a restore. The work runs on a worker thread while the
// window shows how many bytes have passed against `total` (0: unknown) and stays answering;
// "İptal" (or closing the window) asks the work to stop.
class TFrm_Yedekleme : public QDialog {
    Q_OBJECT
public:
    using Work = std::function<void(const db::ServiceProgress& progress)>;
    TFrm_Yedekleme(const QString& caption, const QString& text, qint64 total, Work work,
                   QWidget* parent = nullptr);
    ~TFrm_Yedekleme() override;

    QLabel* lblDurum = nullptr;
    QProgressBar* pbIlerleme = nullptr;
    QPushButton* btnIptal = nullptr;

    void FormShow();
    void btnIptalClick();
    void tmrIlerlemeTimer();

    bool running() const { return running_; }
    bool cancelRequested() const { return cancel_; }
    qint64 bytesDone() const { return bytes_; }
    // What the work threw (db::ServiceCancelled when it was stopped), or nothing.
    std::exception_ptr error() const { return error_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void workEnded();

    QString text_;
    qint64 total_;
    Work work_;
    QThread* thread_ = nullptr;
    QTimer* tmrIlerleme_ = nullptr;
    std::atomic<qint64> bytes_{0};
    std::atomic<bool> cancel_{false};
    std::exception_ptr error_;
    bool running_ = false;
    bool started_ = false;
};

// Runs `work` in the progress window, modally, and rethrows here what it threw.
void runWithProgress(const QString& caption, const QString& text, qint64 total,
                     const TFrm_Yedekleme::Work& work, QWidget* parent);

// "Geri Yükle": the company code and trade name of the restored company.
class TFrm_GeriYukle : public QDialog {
    Q_OBJECT
public:
    // `backupFile` is shown; codes already in the registry are refused.
    TFrm_GeriYukle(const QString& backupFile, const QStringList& codesInUse,
                   QWidget* parent = nullptr);

    QLabel* lblDosya = nullptr;
    QLineEdit* edtFirmaKodu = nullptr;
    QLineEdit* edtUnvani = nullptr;
    QPushButton* btnTamam = nullptr;
    QPushButton* btnIptal = nullptr;

    void btnTamamClick();

    QString code() const;
    QString title() const;

private:
    QStringList codesInUse_;
};

// The steps of "Geri Yükle" after the questions, without windows (the progress reaches
// `progress`): the backup is restored into a new company file in `folder`, named as "Firma
// Ekle" names one (companyDatabaseName of now, then _2, _3, ... past names in the folder and
// the stems in `stemsInUse`), and checked to be a company database; then a company row (code,
// trade name, DATA_YOL) is added to the registry through Tbl_Firma_Tanim and committed. When
// any step fails, the new file is deleted and no row stays. Returns the file made.
CreatedCompanyFile restoreCompanyFile(const QString& backupFile, const QString& folder,
                                      const QStringList& stemsInUse, const QString& user,
                                      const QString& password,
                                      const db::ServiceProgress& progress = {});
// Adds and commits the registry row of a restored company through Tbl_Firma_Tanim of the
// registry module `registry`; returns its ID. On failure the row is undone and the error
// propagates.
int64_t addRestoredCompany(data::TFrm_DataModule_Firma& registry, const QString& code,
                           const QString& title, const QString& stem);

// The default name of a backup of the company `code` made on `day`: "<code>_<yyyyMMdd>.fbk",
// with characters a file name cannot hold replaced by "_".
QString defaultBackupName(const QString& code, const QDate& day);

// The main window's "Yedekle" and "Geri Yükle" (right flag YONETICI, tested at use): a backup
// of the database of a company module, a restore added to a registry module; on the program's
// data modules, or on the given ones.
void showYedekle(QWidget* parent);
void showYedekle(QWidget* parent, data::TFrm_DataModule& company);
void showGeriYukle(QWidget* parent);
void showGeriYukle(QWidget* parent, data::TFrm_DataModule_Firma& registry);

}  // namespace lumora::admin
