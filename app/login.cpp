#include "app/login.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QSysInfo>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <exception>

#include "app/mainwindow.h"
#include "app/maker.h"
#include "core/password.h"
#include "core/remembered.h"
#include "core/settings.h"
#include "data/datamodules.h"
#include "data/schema.h"
#include "db/error.h"
#include "kit/application.h"
#include "kit/dialogs.h"
#include "kit/handler.h"
#include "kit/session.h"

namespace lumora::app {

namespace {

// Where the program found its settings and companies; shown with
// QT_LOGGING_RULES="lumora.startup.info=true" when a setup has to be checked.
Q_LOGGING_CATEGORY(lcStartup, "lumora.startup", QtWarningMsg)

// The picture of the login group: a person in front of a padlock.
QPixmap loginPicture() {
    QPixmap pm(72, 72);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);

    // Person.
    const QColor person(0x2f, 0x5d, 0x8a);
    p.setPen(Qt::NoPen);
    p.setBrush(person);
    p.drawEllipse(QRectF(14, 6, 24, 24));
    QPainterPath body;
    body.moveTo(4, 62);
    body.cubicTo(4, 40, 48, 40, 48, 62);
    body.closeSubpath();
    p.drawPath(body);

    // Padlock.
    p.setPen(QPen(QColor(0x8a, 0x6d, 0x1e), 4));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(45, 30, 18, 20), 0, 180 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xd9, 0xa4, 0x1e));
    p.drawRoundedRect(QRectF(40, 40, 28, 26), 4, 4);
    p.setBrush(QColor(0x5a, 0x44, 0x10));
    p.drawEllipse(QRectF(51, 47, 6, 6));
    p.drawRect(QRectF(53, 51, 2, 8));
    return pm;
}

bool isEnter(const QKeyEvent* e) {
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

// Closes a connection before it is opened anew. One whose server went away has nothing left
// to commit (the server undid what it held) and its loss was shown when it happened: that
// error does not stop the new login. Any other error of the close is raised.
void closeForReopen(db::Connection& connection) {
    try {
        connection.close();
    } catch (const db::DbError& e) {
        if (!e.isNetworkError()) throw;
    }
}

}  // namespace

TFrm_Giris::TFrm_Giris(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("Frm_Giris"));
    setWindowTitle(QStringLiteral("Velmor Yazılım - Velmor Lumora Programı 1.0.1"));

    // --- the login group
    grpGiris = new QGroupBox(QStringLiteral(" Kullanıcı Girişi "), this);
    grpGiris->setObjectName(QStringLiteral("grpGiris"));

    auto* picture = new QLabel(grpGiris);
    picture->setObjectName(QStringLiteral("imgGiris"));
    picture->setPixmap(loginPicture());
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    cxComboBox1 = new QComboBox(grpGiris);
    cxComboBox1->setObjectName(QStringLiteral("cxComboBox1"));
    cxComboBox1->setEditable(true);
    // Typing a code and pressing Enter must not add it to the list.
    cxComboBox1->setInsertPolicy(QComboBox::NoInsert);
    // The login looks up exactly the typed code: the box never completes a code in place
    // (typing "A1" while "A10" is listed must stay "A1"), and no completion pop-up takes the
    // Enter that moves on to the user name. Without a completer the box also matches its
    // list with letter case, so a typed "abc" never turns into the listed "ABC".
    cxComboBox1->setCompleter(nullptr);
    cxComboBox1->setAccessibleName(QStringLiteral("Firma Kodu"));

    cxTextEdit1 = new QLineEdit(grpGiris);
    cxTextEdit1->setObjectName(QStringLiteral("cxTextEdit1"));
    cxTextEdit1->setAccessibleName(QStringLiteral("Kullanıcı Adı"));

    cxTextEdit2 = new QLineEdit(grpGiris);
    cxTextEdit2->setObjectName(QStringLiteral("cxTextEdit2"));
    cxTextEdit2->setEchoMode(QLineEdit::Password);
    cxTextEdit2->setAccessibleName(QStringLiteral("Şifre"));

    auto* lblFirma = new QLabel(QStringLiteral("Firma Kodu :"), grpGiris);
    lblFirma->setObjectName(QStringLiteral("lblFirmaKodu"));
    lblFirma->setBuddy(cxComboBox1);
    auto* lblKullanici = new QLabel(QStringLiteral("Kullanıcı Adı:"), grpGiris);
    lblKullanici->setObjectName(QStringLiteral("lblKullaniciAdi"));
    lblKullanici->setBuddy(cxTextEdit1);
    auto* lblSifre = new QLabel(QStringLiteral("Şifre           :"), grpGiris);
    lblSifre->setObjectName(QStringLiteral("lblSifre"));
    lblSifre->setBuddy(cxTextEdit2);

    cb1 = new QCheckBox(QStringLiteral("Kullanıcı Bilgilerini Anımsa "), grpGiris);
    cb1->setObjectName(QStringLiteral("cb1"));
    cb1->setAccessibleName(cb1->text().trimmed());

    auto* fields = new QGridLayout;
    fields->addWidget(lblFirma, 0, 0);
    fields->addWidget(cxComboBox1, 0, 1);
    fields->addWidget(lblKullanici, 1, 0);
    fields->addWidget(cxTextEdit1, 1, 1);
    fields->addWidget(lblSifre, 2, 0);
    fields->addWidget(cxTextEdit2, 2, 1);
    fields->addWidget(cb1, 3, 1);
    fields->setColumnMinimumWidth(1, 200);

    auto* groupLayout = new QHBoxLayout(grpGiris);
    groupLayout->addWidget(picture);
    groupLayout->addLayout(fields, 1);

    // --- buttons. Neither is a default button: Enter is handled by the key table below.
    cxButton1 = new QPushButton(QStringLiteral("&Tamam"), this);
    cxButton1->setObjectName(QStringLiteral("cxButton1"));
    cxButton1->setAccessibleName(QStringLiteral("Tamam"));
    cxButton1->setAutoDefault(false);
    cxButton2 = new QPushButton(QStringLiteral("İ&ptal"), this);
    cxButton2->setObjectName(QStringLiteral("cxButton2"));
    cxButton2->setAccessibleName(QStringLiteral("İptal"));
    cxButton2->setAutoDefault(false);
    connect(cxButton1, &QPushButton::clicked, this, kit::handler([this] { cxButton1Click(); }));
    connect(cxButton2, &QPushButton::clicked, this, kit::handler([this] { cxButton2Click(); }));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cxButton1);
    buttons->addWidget(cxButton2);

    // --- maker block
    auto* makerFrame = new QFrame(this);
    makerFrame->setObjectName(QStringLiteral("pnlMaker"));
    makerFrame->setFrameShape(QFrame::StyledPanel);
    auto* lblName = new QLabel(QString::fromUtf8(maker::kName), makerFrame);
    lblName->setObjectName(QStringLiteral("lblMakerName"));
    QFont bold = lblName->font();
    bold.setBold(true);
    lblName->setFont(bold);
    auto* lblPhones =
        new QLabel(QStringLiteral("Tel : %1   GSM : %2")
                       .arg(QString::fromUtf8(maker::kPhone), QString::fromUtf8(maker::kGsm)),
                   makerFrame);
    lblPhones->setObjectName(QStringLiteral("lblMakerPhones"));

    const auto link = [](const QString& text) {
        return QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped());
    };
    lblWeb = new QLabel(link(QString::fromUtf8(maker::kWeb)), makerFrame);
    lblWeb->setObjectName(QStringLiteral("lblWeb"));
    lblWeb->setAccessibleName(QString::fromUtf8(maker::kWeb));
    lblEmail = new QLabel(link(QString::fromUtf8(maker::kEmail)), makerFrame);
    lblEmail->setObjectName(QStringLiteral("lblEmail"));
    lblEmail->setAccessibleName(QString::fromUtf8(maker::kEmail));
    for (QLabel* l : {lblWeb, lblEmail}) {
        l->setTextFormat(Qt::RichText);
        l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        l->setOpenExternalLinks(false);
        l->setCursor(Qt::PointingHandCursor);
    }
    connect(lblWeb, &QLabel::linkActivated, this, kit::handler([this] { openWebSite(); }));
    connect(lblEmail, &QLabel::linkActivated, this, kit::handler([this] { openMail(); }));

    auto* makerLayout = new QGridLayout(makerFrame);
    makerLayout->addWidget(lblName, 0, 0, 1, 2);
    makerLayout->addWidget(lblPhones, 1, 0, 1, 2);
    makerLayout->addWidget(lblWeb, 2, 0);
    makerLayout->addWidget(lblEmail, 2, 1, Qt::AlignRight);

    auto* main = new QVBoxLayout(this);
    main->addWidget(grpGiris);
    main->addLayout(buttons);
    main->addWidget(makerFrame);
    main->setSizeConstraint(QLayout::SetFixedSize);  // a window of fixed size

    setTabOrder(cxComboBox1, cxTextEdit1);
    setTabOrder(cxTextEdit1, cxTextEdit2);
    setTabOrder(cxTextEdit2, cb1);
    setTabOrder(cb1, cxButton1);
    setTabOrder(cxButton1, cxButton2);

    for (QWidget* w : std::initializer_list<QWidget*>{cxComboBox1, cxTextEdit1, cxTextEdit2,
                                                      cxButton1, cxButton2})
        w->installEventFilter(this);

    cxComboBox1->setFocus();

    // Centred on the desktop.
    adjustSize();
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());

    // The data modules: registry first, then company; no connection is opened here. This
    // database layer keeps no stored alias settings, so there is nothing to clean up: every
    // run starts from the data modules' built-in connection settings.
    if (!data::Frm_DataModule_Firma)
        data::Frm_DataModule_Firma = new data::TFrm_DataModule_Firma(qApp);
    if (!data::Frm_DataModule) data::Frm_DataModule = new data::TFrm_DataModule(qApp);
}

namespace {

// Opens a database at the program's schema version (an older file upgraded first), and tells
// the user where the backup of the older file lies.
void openAtSchemaVersion(db::Connection& connection, data::SchemaKind kind,
                         const QStringList& names, QWidget* parent) {
    const data::SchemaUpgrade done = data::openAtSchemaVersion(connection, kind, names);
    if (!done.upgraded()) return;
    qCInfo(lcStartup).noquote() << "Şema güncellendi:" << done.file << done.from << "->" << done.to
                                << "| yedek:" << done.backup;
    kit::dialogs::inform(
        QStringLiteral("Bilgi"),
        QStringLiteral("%1 veri tabanı programın bu sürümüne göre güncellendi (şema sürümü %2 → "
                       "%3). Güncellemeden önceki hâlinin yedeği: %4")
            .arg(QDir::toNativeSeparators(done.file))
            .arg(done.from)
            .arg(done.to)
            .arg(QDir::toNativeSeparators(done.backup)),
        parent);
}

}  // namespace

TFrm_Giris::~TFrm_Giris() = default;

void TFrm_Giris::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (shown_) return;
    shown_ = true;
    kit::runHandler([this] { FormShow(); });
}

void TFrm_Giris::FormShow() {
    kit::Session& s = kit::session();
    const settings::DbSettings db = settings::readDbSettings(settings::dbSettingsPath());
    s.databaseFolder = db.folder;
    data::Frm_DataModule_Firma->setCredentials(db.user, db.password);
    data::Frm_DataModule->setCredentials(db.user, db.password);

    auto& reg = *data::Frm_DataModule_Firma;
    closeForReopen(reg.IBDatabase);
    reg.IBDatabase.setDatabaseName(
        settings::databaseFile(s.databaseFolder, QStringLiteral("FIRMA.FDB")));
    try {
        // An older registry is upgraded first; a failure or a refusal ends the show steps here.
        openAtSchemaVersion(reg.IBDatabase, data::SchemaKind::Registry,
                            {reg.IBDatabase.databaseName()}, this);
    } catch (const db::DbError& e) {
        // Without a settings file the folder is empty and the engine's text alone does not
        // tell the user what is missing.
        if (QFileInfo::exists(settings::dbSettingsPath())) throw;
        throw db::DbError::explained(
            QStringLiteral("Ayar dosyası bulunamadı: %1\nÖnce velmor-lumora-setup ile bir "
                           "veritabanı klasörü hazırlayın ya da bu dosyaya veritabanı "
                           "klasörünü yazın.\n\n%2")
                .arg(QDir::toNativeSeparators(settings::dbSettingsPath()), e.message()),
            e.codes());
    }

    reg.Tbl_Firmalar.open();  // closed with the connection above
    cxComboBox1->clear();
    for (reg.Tbl_Firmalar.first(); !reg.Tbl_Firmalar.eof(); reg.Tbl_Firmalar.next())
        cxComboBox1->addItem(reg.Tbl_Firmalar.asText(QStringLiteral("FIRMA_KODU")));
    qCInfo(lcStartup).noquote() << "Ayarlar:" << QDir::toNativeSeparators(settings::settingsDir())
                                << "| Veritabanı klasörü:" << s.databaseFolder
                                << "| Firma sayısı:" << cxComboBox1->count();

    const remember::RememberedLogin r = remember::load(settings::rememberedLoginPath());
    if (r.remember.has_value()) cb1->setChecked(*r.remember);
    cxComboBox1->setEditText(r.company);
    cxTextEdit1->setText(r.user);
    cxTextEdit2->setText(r.password);

    if (cb1->isChecked()) cxButton1->setFocus();
}

void TFrm_Giris::cxButton1Click() {
    auto& reg = *data::Frm_DataModule_Firma;
    kit::Session& s = kit::session();

    reg.Tbl_Kullanicilar.close();
    reg.Tbl_Kullanicilar.open();
    reg.Tbl_Firmalar.close();
    reg.Tbl_Firmalar.open();

    const QString company = cxComboBox1->currentText();
    const QString user = cxTextEdit1->text();
    const QString password = cxTextEdit2->text();

    if (!reg.Tbl_Firmalar.locate(QStringLiteral("FIRMA_KODU"), db::Value(company))) return;
    if (user.isEmpty() || password.isEmpty()) return;

    auto& users = reg.Tbl_Kullanicilar;
    if (!users.locate(QStringLiteral("KULLANICI_ADI"), db::Value(user))) {
        kit::dialogs::error(QStringLiteral("Uyarı"), QStringLiteral("Yanlış Kullanıcı Adı"), this);
        cxTextEdit1->setFocus();
        return;
    }
    if (!password::verify(users.asText(QStringLiteral("SIFRE")), password)) {
        kit::dialogs::error(QStringLiteral("Uyarı"), QStringLiteral("Yanlış Şifre"), this);
        cxTextEdit2->setFocus();
        return;
    }

    // The company database. A failure leaves the connection closed and this window open.
    const QString stem = reg.Tbl_Firmalar.asText(QStringLiteral("DATA_YOL"));
    db::Connection& company_db = data::Frm_DataModule->Database;
    closeForReopen(company_db);
    // Both databases' histories record who works on the attachment and from which computer.
    const QList<std::pair<QString, QString>> who = {
        {QStringLiteral("LUMORA_KULLANICI"), users.asText(QStringLiteral("KULLANICI_ADI"))},
        {QStringLiteral("LUMORA_ISTASYON"), QSysInfo::machineHostName()}};
    company_db.setSessionContext(who);
    // On a server the file is asked for under each spelling it may have been made with. An
    // older file is upgraded first; a file newer than the program is refused.
    openAtSchemaVersion(company_db, data::SchemaKind::Company,
                        settings::companyFileNames(s.databaseFolder, stem), this);

    reg.IBDatabase.setSessionContext(who);
    reg.IBDatabase.applySessionContext();

    kit::CurrentUser current;
    current.id = users.asInt(QStringLiteral("ID"));
    current.userName = users.asText(QStringLiteral("KULLANICI_ADI"));
    current.fullName = users.asText(QStringLiteral("ADI_SOYADI"));
    for (const QString& flag : data::rightFlagColumns())
        current.flags.insert(flag, users.asText(flag));
    s.user = current;
    s.companyId = reg.Tbl_Firmalar.asInt(QStringLiteral("ID"));
    s.companyCode = reg.Tbl_Firmalar.asText(QStringLiteral("FIRMA_KODU"));
    s.companyFile = stem;

    createAndShowMainWindow();

    // The remembered login. The main window is up already: a failure to write is reported and
    // the login still completes.
    QString saveError;
    try {
        remember::save(settings::rememberedLoginPath(), cb1->isChecked(), company, user, password);
    } catch (const db::DbError& e) {
        saveError = e.displayText();
    } catch (const std::exception& e) {
        saveError = QString::fromUtf8(e.what());
    }

    accept();
    if (!saveError.isNull()) kit::LumoraApplication::showError(saveError);
}

void TFrm_Giris::cxButton2Click() {
    reject();
}

QUrl TFrm_Giris::webUrl() {
    return QUrl(QString::fromUtf8(maker::kWebUrl));
}

QUrl TFrm_Giris::mailUrl() {
    QUrl url(QStringLiteral("mailto:") + QString::fromUtf8(maker::kEmail));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QString::fromUtf8(maker::kEmailSubject));
    query.addQueryItem(QStringLiteral("body"), QString());
    url.setQuery(query);
    return url;
}

void TFrm_Giris::openWebSite() {
    QDesktopServices::openUrl(webUrl());
}

void TFrm_Giris::openMail() {
    QDesktopServices::openUrl(mailUrl());
}

bool TFrm_Giris::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & ~(Qt::KeypadModifier)) return QDialog::eventFilter(watched, event);

    if (watched == cxComboBox1) {
        if (isEnter(key)) {
            cxTextEdit1->setFocus();
            return true;
        }
    } else if (watched == cxTextEdit1) {
        if (isEnter(key) || key->key() == Qt::Key_Down) {
            cxTextEdit2->setFocus();
            return true;
        }
        if (key->key() == Qt::Key_Up) {
            cxComboBox1->setFocus();
            return true;
        }
    } else if (watched == cxTextEdit2) {
        if (key->key() == Qt::Key_Up) {
            cxTextEdit1->setFocus();
            return true;
        }
        if (isEnter(key)) {
            kit::runHandler([this] { cxButton1Click(); });
            return true;
        }
    } else if (watched == cxButton1) {
        if (isEnter(key)) {
            kit::runHandler([this] { cxButton1Click(); });
            return true;
        }
    } else if (watched == cxButton2) {
        if (isEnter(key)) {
            kit::runHandler([this] { cxButton2Click(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace lumora::app
