#pragma once

#include <QDialog>
#include <QUrl>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lumora::app {

// The login window: company code, user name and password, checked against the company
// registry; a successful login opens the company database and hands over to the main window.
class TFrm_Giris : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_Giris(QWidget* parent = nullptr);
    ~TFrm_Giris() override;

    // The show steps: read Db_Ayar.ini, open FIRMA.FDB, list the company codes, load the
    // remembered login. Runs by itself at the first show (an error then goes to the error
    // box); called directly, a database error propagates.
    void FormShow();
    // OK: locate company and user, check the password, open the company database, create the
    // main window, save the remembered login and close. Database errors propagate.
    void cxButton1Click();
    // Cancel: closes the window, touching no database and no file.
    void cxButton2Click();

    // Maker links.
    void openWebSite();
    void openMail();
    static QUrl webUrl();
    static QUrl mailUrl();

    QComboBox* cxComboBox1 = nullptr;  // company code
    QLineEdit* cxTextEdit1 = nullptr;  // user name
    QLineEdit* cxTextEdit2 = nullptr;  // password
    QCheckBox* cb1 = nullptr;          // remember the login
    QPushButton* cxButton1 = nullptr;  // OK
    QPushButton* cxButton2 = nullptr;  // Cancel
    QGroupBox* grpGiris = nullptr;     // " Kullanıcı Girişi "
    QLabel* lblWeb = nullptr;          // maker web-site link
    QLabel* lblEmail = nullptr;        // maker e-mail link

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool shown_ = false;
};

}  // namespace lumora::app
