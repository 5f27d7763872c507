// A copy of the program driven line by line from standard input, for tests that need real
// processes: two copies on one database folder, and a copy killed in the middle of its work.
// It runs the program's own windows (login, the end-of-day entry form) under the offscreen
// platform and answers every message box itself, printing it.
//
//   testdriver <program folder>      (the folder whose Ayarlar/Db_Ayar.ini is read)
//
// Commands, one a line; each answers with one line starting "ok", or "fail", and every
// message box shown meanwhile prints "box <text>" first (line breaks as " | "):
//   login <company> <user> <password>  the login window, as typed by a user
//   new                                "Gün Sonu Ekle": a new record in the entry form
//                                      ("ok new <id>" while the form is open; "closed" when
//                                      it closes)
//   edit <id>                          the entry form on a saved record, as "Düzenle" opens it
//   set <item id> <amount text>        the "Tutar" cell of that item's line, as typed
//   kasa <id>                          the cash register chosen in the form
//   save                               "Kaydet"
//   hold-save                          "Kaydet", stopping for good ("held") as soon as the
//                                      header of the record has been written, before commit
//   show <id>                          the record as the program reads it now:
//                                      "ok show <id> <total in cents> <lines>" or "ok show
//                                      <id> absent"
//   engine                             "ok engine own|user <FIREBIRD> <FIREBIRD_LOCK>"
//   pending-kasa <name>                a cash register added (posted) and not committed
//   modal-save                         "Kaydet" with the real message boxes: "ok modal <text>"
//                                      from inside the box that opens ("Kasa seçiniz..." for a
//                                      record without a register); "ok modal-save" after it
//   modal-chain                        as modal-save, and once the box has returned, a new modal
//                                      window as code going on after it would open one:
//                                      "ok modal-chain" when that one has returned
//   spin                               "ok spin", then a loop of its own that never returns
//   session-end                        what the session manager's end of the session sends
//                                      (Qt's quit event: every window closed, then the loops)
//   quit                               ends the program's loops ("ok quit"), as an exit call
//
// Once logged in, the close of each connection prints "db-closed <name>" (Database: the
// company, IBDatabase: the registry), however the program ends.

#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <functional>

#include "app/login.h"
#include "app/mainwindow.h"
#include "core/settings.h"
#include "data/datamodules.h"
#include "db/dataset.h"
#include "db/error.h"
#include "db/fbapi.h"
#include "endofday/creation.h"
#include "endofday/gunsonu.h"
#include "kit/application.h"
#include "kit/dialogs.h"
#include "widgets/datagrid.h"
#include "widgets/lookupcombo.h"

using namespace lumora;

namespace {

void say(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    // Unbuffered: the test reads each line while this process goes on (or is killed).
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, bytes.constData(), bytes.size());
}

endofday::TFrm_Gunsonu* entryForm() {
    return qobject_cast<endofday::TFrm_Gunsonu*>(QApplication::activeModalWidget());
}

int lineOfItem(int64_t itemId) {
    db::Dataset& lines = data::Frm_DataModule->Tbl_Gunsonu_Satir;
    const int f = lines.fieldIndex(QStringLiteral("GELIR_GIDER_ID"));
    for (int r = 0; r < lines.rowCount(); ++r)
        if (lines.value(r, f).toInt() == itemId) return r;
    return -1;
}

// Opens a modal window through `open` and says `ready()` once it is up; says "closed" when it
// has closed again.
void runModal(const std::function<void()>& open, const std::function<QString()>& ready) {
    QTimer::singleShot(0, qApp, [ready] { say(ready()); });
    open();
    say(QStringLiteral("closed"));
}

bool holdOnSave = false;

// As the application's handler does with an error that ends an event handler.
void showError(const std::exception& e) {
    const auto* dbError = dynamic_cast<const db::DbError*>(&e);
    kit::LumoraApplication::showError(dbError ? dbError->message() : QString::fromUtf8(e.what()));
}

void command(const QStringList& words) {
    const QString name = words.value(0);
    if (name == u"engine") {
        // The first Firebird call prepares the engine configuration.
        (void)db::fb::master();
        const db::fb::EngineSetup& e = db::fb::engineSetup();
        say(QStringLiteral("ok engine %1 %2 %3")
                .arg(e.own ? QStringLiteral("own") : QStringLiteral("user"), e.root, e.lockDir));
        return;
    }
    if (name == u"login" && words.size() == 4) {
        auto* login = new app::TFrm_Giris;
        login->setAttribute(Qt::WA_DeleteOnClose);
        // Kaydet with the hold on: the first time the header row leaves its edit state, it has
        // been written (stamped, in the open transaction) and nothing is committed yet.
        QObject::connect(&data::Frm_DataModule->Tbl_Gunsonu, &db::Dataset::stateChanged,
                         [](db::Dataset::State state) {
                             if (!holdOnSave || state != db::Dataset::State::Browse) return;
                             say(QStringLiteral("held"));
                             for (;;) ::pause();
                         });
        for (db::Connection* c :
             {&data::Frm_DataModule->Database, &data::Frm_DataModule_Firma->IBDatabase})
            QObject::connect(c, &db::Connection::closed,
                             [c] { say(QStringLiteral("db-closed ") + c->objectName()); });
        login->show();
        login->cxComboBox1->setEditText(words[1]);
        login->cxTextEdit1->setText(words[2]);
        login->cxTextEdit2->setText(words[3]);
        QObject::connect(login, &QDialog::finished, [] {
            say(app::mainWindow() ? QStringLiteral("ok login") : QStringLiteral("fail login"));
        });
        // The click raises a database error to the application's handler (the error box);
        // the window then stays open.
        QTimer::singleShot(0, login, [login] {
            // What a click on OK runs; an error ends it in the error box.
            try {
                login->cxButton1Click();
            } catch (const std::exception& e) {
                showError(e);
            }
            if (!app::mainWindow()) say(QStringLiteral("fail login"));
        });
        return;
    }
    if (name == u"quit") {
        say(QStringLiteral("ok quit"));
        QApplication::exit(0);
        return;
    }
    if (name == u"session-end") {
        say(QStringLiteral("ok session-end"));
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(qApp, &quit);
        return;
    }
    if (name == u"spin") {
        say(QStringLiteral("ok spin"));
        for (;;) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (!app::mainWindow()) {
        say(QStringLiteral("fail not logged in"));
        return;
    }
    auto& dm = *data::Frm_DataModule;
    if (name == u"new") {
        runModal(
            [] { endofday::showGunsonuEkle(app::mainWindow()); },
            [&dm] {
                return QStringLiteral("ok new %1").arg(dm.Tbl_Gunsonu.asInt(QStringLiteral("ID")));
            });
    } else if (name == u"edit" && words.size() == 2) {
        const db::Value id(int64_t(words[1].toLongLong()));
        db::Dataset& header = dm.Tbl_Gunsonu;
        header.open();
        if (!header.locate(QStringLiteral("ID"), id)) {
            header.close();
            say(QStringLiteral("fail edit"));
            return;
        }
        header.refresh();
        dm.Tbl_Gunsonu_Satir.open();
        header.edit();
        endofday::setEntryMode(endofday::EntryMode::Existing);
        runModal(
            [] {
                endofday::showGunsonu(app::mainWindow(), *data::Frm_DataModule,
                                      *data::Frm_DataModule_Firma);
            },
            [words] { return QStringLiteral("ok edit ") + words[1]; });
    } else if (name == u"set" && words.size() == 3) {
        endofday::TFrm_Gunsonu* form = entryForm();
        const int row = form ? lineOfItem(words[1].toLongLong()) : -1;
        if (row < 0) {
            say(QStringLiteral("fail set"));
            return;
        }
        const QModelIndex cell =
            form->grid()->viewIndex(row, form->gridColumn(QStringLiteral("TUTAR")));
        say(form->grid()->model()->setData(cell, words[2]) ? QStringLiteral("ok set")
                                                           : QStringLiteral("fail set"));
    } else if (name == u"kasa" && words.size() == 2) {
        endofday::TFrm_Gunsonu* form = entryForm();
        auto* combo =
            form ? form->findChild<widgets::LookupCombo*>(QStringLiteral("cmbKasa")) : nullptr;
        for (int i = 0; combo && i < combo->count(); ++i)
            if (combo->itemData(i).value<db::Value>().toInt() == words[1].toLongLong()) {
                combo->setCurrentIndex(i);
                Q_EMIT combo->activated(i);
                say(QStringLiteral("ok kasa"));
                return;
            }
        say(QStringLiteral("fail kasa"));
    } else if (name == u"save" || name == u"hold-save") {
        endofday::TFrm_Gunsonu* form = entryForm();
        if (!form) {
            say(QStringLiteral("fail save"));
            return;
        }
        holdOnSave = name == u"hold-save";
        form->findChild<QPushButton*>(QStringLiteral("cxButton1"))->click();
        holdOnSave = false;
        say(QStringLiteral("ok save"));
    } else if (name == u"modal-save" || name == u"modal-chain") {
        endofday::TFrm_Gunsonu* form = entryForm();
        if (!form) {
            say(QStringLiteral("fail ") + name);
            return;
        }
        kit::dialogs::clearAnswerer();
        QTimer::singleShot(0, qApp, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            say(box ? QStringLiteral("ok modal ") + box->text() : QStringLiteral("fail modal"));
        });
        form->findChild<QPushButton*>(QStringLiteral("cxButton1"))->click();
        if (name == u"modal-chain") {
            QDialog next(app::mainWindow());
            next.setWindowTitle(QStringLiteral("Sonraki"));
            next.exec();
        }
        say(QStringLiteral("ok ") + name);
    } else if (name == u"pending-kasa" && words.size() == 2) {
        db::Dataset& kasa = dm.Tbl_Kasa;
        kasa.open();
        kasa.append();
        kasa.setField(QStringLiteral("KASA"), words[1]);
        kasa.post();
        say(QStringLiteral("ok pending-kasa"));
    } else if (name == u"show" && words.size() == 2) {
        db::Dataset d(dm.Transaction, QStringLiteral("Kontrol"));
        d.setSelectSql(QStringLiteral(
            "SELECT G.TOPLAM AS TOPLAM, (SELECT COUNT(*) FROM TBL_GUNSONU_DETAY S "
            "WHERE S.GUNSONU_ID = G.ID) AS SATIR FROM TBL_GUNSONU G WHERE G.ID = :ID"));
        d.setParam(QStringLiteral("ID"), db::Value(int64_t(words[1].toLongLong())));
        d.open();
        if (d.isEmpty())
            say(QStringLiteral("ok show %1 absent").arg(words[1]));
        else
            say(QStringLiteral("ok show %1 %2 %3")
                    .arg(words[1])
                    .arg(d.isNull(QStringLiteral("TOPLAM"))
                             ? QStringLiteral("null")
                             : QString::number(d.asCents(QStringLiteral("TOPLAM"))))
                    .arg(d.asInt(QStringLiteral("SATIR"))));
    } else {
        say(QStringLiteral("fail unknown command"));
    }
}

// A command as an event handler of the program: an error that ends it goes to the error box,
// as the application's handler does, and the command answers "fail".
void runCommand(const QStringList& words) {
    try {
        command(words);
    } catch (const std::exception& e) {
        showError(e);
        say(QStringLiteral("fail ") + words.value(0));
    }
}

}  // namespace

int main(int argc, char** argv) {
    kit::LumoraApplication app(argc, argv);
    kit::installTranslations(app);
    if (argc < 2) {
        std::fprintf(stderr, "usage: testdriver <program folder>\n");
        return 2;
    }
    settings::setProgramDirOverride(QString::fromLocal8Bit(argv[1]));

    kit::dialogs::setAnswerer([](const kit::dialogs::Message& m) {
        QString text = m.text;
        text.replace(u'\n', QStringLiteral(" | "));
        say(QStringLiteral("box ") + text);
        return m.buttons == kit::dialogs::Buttons::YesNo ? kit::dialogs::Answer::Yes
                                                         : kit::dialogs::Answer::Ok;
    });

    // Kaydet with the hold on: the first time the header row leaves its edit state, it has
    // been written (stamped, in the open transaction) and nothing is committed yet.

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[4096];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            input.setEnabled(false);
            QApplication::exit(0);
            return;
        }
        pending.append(buf, n);
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QStringList words =
                QString::fromUtf8(pending.left(nl)).simplified().split(u' ', Qt::SkipEmptyParts);
            pending.remove(0, nl + 1);
            // Each command runs as an event of its own, so a window it opens modally goes on
            // reading the next commands in its own loop.
            QTimer::singleShot(0, qApp, [words] { runCommand(words); });
        }
    });
    say(QStringLiteral("ok ready"));
    return app.exec();
}
