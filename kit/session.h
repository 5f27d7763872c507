#pragma once

#include <QHash>
#include <QString>
#include <cstdint>

class QWidget;

namespace lumora::kit {

// The user who logged in, as the registry row read at login; fixed for the run.
struct CurrentUser {
    int64_t id = 0;
    QString userName;               // KULLANICI_ADI
    QString fullName;               // ADI_SOYADI
    QHash<QString, QString> flags;  // EKLE, SIL, ... -> stored text ("" for NULL)
};

// The run's fixed facts, set by a successful login.
struct Session {
    QString databaseFolder;  // from Db_Ayar.ini at login-window show
    CurrentUser user;
    int64_t companyId = 0;
    QString companyCode;
    QString companyFile;  // DATA_YOL stem
};

Session& session();

// A right is granted exactly when the flag reads "True" (letter case counts).
bool rightGranted(const CurrentUser& user, const QString& flag);
bool hasRight(const QString& flag);  // of session().user
// Tests the right of the current user; when refused shows "Yetkiniz Yok !" (title "Uyarı",
// warning icon, OK) and returns false.
bool checkRight(const QString& flag, QWidget* parent = nullptr);

}  // namespace lumora::kit
