// The error box for exceptions escaping a handler, the dialog service and Qt's Turkish texts;
// engine errors provoked for real on a company file open with their Turkish line.
#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <stdexcept>

#include "db/connection.h"
#include "db/dataset.h"
#include "db/error.h"
#include "kit/application.h"
#include "kit/dialogs.h"
#include "kit/handler.h"
#include "support/dbfixture.h"

using namespace lumora;
using namespace lumora::kit;

namespace {

bool g_translationsLoaded = false;

// Opens a database file that does not exist: the real error of the database layer.
void openMissingDatabase() {
    static QTemporaryDir dir;
    db::Connection connection;
    connection.setDatabaseName(dir.filePath(QStringLiteral("YOK.FDB")));
    connection.open();
}

QString dbErrorText() {
    try {
        openMissingDatabase();
    } catch (const db::DbError& e) {
        return e.message();
    }
    return {};
}

// Runs `check` on the modal box as soon as it is up.
void whenModalBoxShows(std::function<void(QMessageBox*)> check) {
    QTimer::singleShot(0, [check = std::move(check)] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            // Not up yet: try again on the next round of the event loop.
            whenModalBoxShows(check);
            return;
        }
        check(box);
    });
}

void throwKind(int kind) {
    switch (kind) {
        case 0:
            throw std::runtime_error("Bağlantı koptu");
        case 1:
            openMissingDatabase();
            break;
        default:
            throw 42;
    }
}

// An object whose event handler throws without ending at its own edge.
class ThrowingObject : public QObject {
public:
    int kind = 0;
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throwKind(kind);
        return QObject::event(e);
    }
};

QString plain(QString text) {
    return text.remove(u'&');
}

// Ways to make the engine refuse a statement on a company file with one cash register (ID 1)
// and one record (ID 500).
enum class Provoke {
    TooLong,           // a name longer than TBL_KASA.KASA holds
    Duplicate,         // a second cash register with the key 1
    MissingParent,     // a line of a record that does not exist (foreign key)
    NumberOutOfRange,  // an amount beyond NUMERIC(15,2)
    LockConflict,      // a row another attachment changed and has not committed
    ConnectionEnded,   // the attachment ended by an administrator from another attachment
    MissingFile,       // a database file that does not exist (the open's own Turkish line)
    RowConflict,       // a refused write of a row (its own Turkish text)
};

void provoke(Provoke kind, const QString& file) {
    test::TestDb own(file);
    switch (kind) {
        case Provoke::TooLong:
            own.exec(QStringLiteral("UPDATE TBL_KASA SET KASA = :K WHERE ID = 1"),
                     {{QStringLiteral("K"), db::Value(QString(300, u'ş'))}});
            break;
        case Provoke::Duplicate:
            own.exec(QStringLiteral("INSERT INTO TBL_KASA(ID, KASA) VALUES (1, 'İkinci')"));
            break;
        case Provoke::MissingParent:
            own.exec(
                QStringLiteral("INSERT INTO TBL_GUNSONU_DETAY(ID, GUNSONU_ID, "
                               "GELIR_GIDER_ID, TIPI, TUTAR) VALUES (900, 999, 1, 1, 1)"));
            break;
        case Provoke::NumberOutOfRange:
            own.exec(
                QStringLiteral("INSERT INTO TBL_GUNSONU_DETAY(ID, GUNSONU_ID, "
                               "GELIR_GIDER_ID, TIPI, TUTAR) VALUES (900, 500, 1, 1, 1e20)"));
            break;
        case Provoke::LockConflict: {
            test::TestDb other(file);
            other.exec(QStringLiteral("UPDATE TBL_KASA SET KASA = 'Başkası' WHERE ID = 1"));
            own.exec(QStringLiteral("UPDATE TBL_KASA SET KASA = 'Ben' WHERE ID = 1"));
            break;
        }
        case Provoke::ConnectionEnded: {
            const int64_t id = own.scalar(QStringLiteral("SELECT CURRENT_CONNECTION FROM "
                                                         "RDB$DATABASE"))
                                   .toInt();
            own.commit();
            {
                test::TestDb administrator(file);
                administrator.exec(
                    QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :ID"),
                    {{QStringLiteral("ID"), db::Value(id)}});
                administrator.commit();
            }
            own.scalar(QStringLiteral("SELECT COUNT(*) FROM TBL_KASA"));
            break;
        }
        case Provoke::MissingFile:
            openMissingDatabase();
            break;
        case Provoke::RowConflict:
            throw db::DbError(db::RowConflict::Changed, db::RowWrite::Update);
    }
}

}  // namespace

Q_DECLARE_METATYPE(lumora::kit::dialogs::Buttons)
Q_DECLARE_METATYPE(lumora::kit::dialogs::Answer)
Q_DECLARE_METATYPE(lumora::kit::dialogs::Icon)
Q_DECLARE_METATYPE(QMessageBox::StandardButton)
Q_DECLARE_METATYPE(QMessageBox::Icon)

class TestErrorBox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void errorText_data();
    void errorText();
    void exceptionInHandler_data();
    void exceptionInHandler();
    void exceptionReachingNotify_data() { exceptionInHandler_data(); }
    void exceptionReachingNotify();
    void boxAfterViewWork_data();
    void boxAfterViewWork();
    void translations_data();
    void translations();
    void scriptedAnswers();
    void realBox_data();
    void realBox();
    void engineErrorBox_data();
    void engineErrorBox();
};

void TestErrorBox::errorText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("letter") << "Dosya bulunamadı"
                            << "Dosya bulunamadı.";
    QTest::newRow("full stop") << "Hata oluştu."
                               << "Hata oluştu.";
    QTest::newRow("digit") << "Kod 335544344"
                           << "Kod 335544344.";
    QTest::newRow("slash after dot") << "C:/veri/"
                                     << "C:/veri/.";
    QTest::newRow("question mark") << "Devam edilsin mi?"
                                   << "Devam edilsin mi?.";
    QTest::newRow("exclamation") << "Yetkiniz Yok !"
                                 << "Yetkiniz Yok !";
    QTest::newRow("comma") << "a,"
                           << "a,";
    QTest::newRow("hyphen") << "a-"
                            << "a-";
    QTest::newRow("closing bracket") << "(deneme)"
                                     << "(deneme)";
    QTest::newRow("quote") << "tablo 'KASA'"
                           << "tablo 'KASA'";
    QTest::newRow("trailing blank") << "satır "
                                    << "satır ";
    QTest::newRow("trailing newline") << "ilk satır\nikinci\n"
                                      << "ilk satır\nikinci\n";
    QTest::newRow("turkish letter") << "Değer çok uzun: ğ"
                                    << "Değer çok uzun: ğ.";
    QTest::newRow("single dot") << "."
                                << ".";
}

void TestErrorBox::errorText() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(kit::errorText(text), expected);
}

void TestErrorBox::exceptionInHandler_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expectedText");
    QTest::newRow("std::runtime_error") << 0 << "Bağlantı koptu";
    QTest::newRow("database error") << 1 << dbErrorText();
    QTest::newRow("not a std::exception") << 2 << "Beklenmeyen bir hata oluştu";
}

// A handler that throws while the application dispatches a click: the rest of the handler
// does not run, the error box shows the text, and the window stays open and usable. The
// handler ends at its own edge, so nothing Qt holds while it dispatches the click is lost.
void TestErrorBox::exceptionInHandler() {
    QFETCH(int, kind);
    QFETCH(QString, expectedText);
    QVERIFY(!expectedText.isEmpty());
    QVERIFY(qobject_cast<LumoraApplication*>(QCoreApplication::instance()));

    QWidget window;
    auto* button = new QPushButton(QStringLiteral("Dene"), &window);
    int reachedEnd = 0;
    int started = 0;
    QObject::connect(button, &QPushButton::clicked, kit::handler([&] {
                         ++started;
                         throwKind(kind);
                         ++reachedEnd;
                     }));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    dialogs::ScriptedAnswers answers;
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(started, 1);
    QCOMPARE(reachedEnd, 0);
    QCOMPARE(answers.shown().size(), size_t(1));
    const dialogs::Message& shown = answers.shown().front();
    QCOMPARE(shown.title, QString::fromUtf8(kAppTitle));
    QCOMPARE(shown.text, kit::errorText(expectedText));
    QCOMPARE(shown.icon, dialogs::Icon::Error);
    QCOMPARE(shown.buttons, dialogs::Buttons::Ok);
    QVERIFY(window.isVisible());

    // The window goes on working: the next click runs the handler again.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(started, 2);
    QCOMPARE(answers.shown().size(), size_t(2));
}

// The application object catches what a handler lets escape: the error box shows it and the
// event counts as handled.
void TestErrorBox::exceptionReachingNotify() {
    QFETCH(int, kind);
    QFETCH(QString, expectedText);
    ThrowingObject object;
    object.kind = kind;
    dialogs::ScriptedAnswers answers;
    QEvent event(QEvent::User);
    QVERIFY(QCoreApplication::sendEvent(&object, &event));
    QCOMPARE(answers.shown().size(), size_t(1));
    QCOMPARE(answers.shown().front().text, kit::errorText(expectedText));
    QCOMPARE(answers.shown().front().icon, dialogs::Icon::Error);
}

void TestErrorBox::boxAfterViewWork_data() {
    // Steps: "later:T" a handler run from inside a view's work fails with T; "gone:T" the same
    // with a context destroyed right after; "now:T" a handler fails with T at once; "loop" the
    // event loop turns; "shown:N" N boxes have been shown so far.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("the box waits for the loop")
        << QStringList{"later:Yazılamadı", "shown:0", "loop", "shown:1"}
        << QStringList{"Yazılamadı."};
    QTest::newRow("the same failure told again")
        << QStringList{"later:Satır yazılamadı", "later:Satır kaydedilemedi", "now:Kaydedilemedi",
                       "loop"}
        << QStringList{"Satır yazılamadı."};
    QTest::newRow("one box per turn of the loop")
        << QStringList{"later:İlk", "loop", "later:İkinci", "loop", "now:Üçüncü"}
        << QStringList{"İlk.", "İkinci.", "Üçüncü."};
    QTest::newRow("context gone before the loop")
        << QStringList{"gone:Pencere kapandı", "loop", "shown:0", "later:Sonraki", "loop"}
        << QStringList{"Sonraki."};
}

// A handler run from inside a view's work ends at its own edge; its box opens once the event
// loop turns, and only one per failure.
void TestErrorBox::boxAfterViewWork() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, boxes);
    dialogs::ScriptedAnswers answers;
    QObject context;
    for (const QString& step : steps) {
        const QString kind = step.section(u':', 0, 0);
        const std::string text = step.section(u':', 1).toStdString();
        const auto fail = [text] { throw std::runtime_error(text); };
        if (kind == QLatin1String("later")) {
            kit::runHandler(&context, fail);
        } else if (kind == QLatin1String("gone")) {
            auto* gone = new QObject;
            kit::runHandler(gone, fail);
            delete gone;
        } else if (kind == QLatin1String("now")) {
            kit::runHandler(fail);
        } else if (kind == QLatin1String("loop")) {
            QTest::qWait(1);
        } else {
            QCOMPARE(answers.shown().size(), size_t(step.section(u':', 1).toInt()));
        }
    }
    QStringList texts;
    for (const dialogs::Message& m : answers.shown()) {
        QCOMPARE(m.title, QString::fromUtf8(kAppTitle));
        QCOMPARE(m.icon, dialogs::Icon::Error);
        texts << m.text;
    }
    QCOMPARE(texts, boxes);
}

void TestErrorBox::translations_data() {
    QTest::addColumn<QMessageBox::StandardButton>("button");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Yes") << QMessageBox::Yes << "Evet";
    QTest::newRow("No") << QMessageBox::No << "Hayır";
    QTest::newRow("Ok") << QMessageBox::Ok << "Tamam";
    QTest::newRow("Cancel") << QMessageBox::Cancel << "İptal";
}

void TestErrorBox::translations() {
    QFETCH(QMessageBox::StandardButton, button);
    QFETCH(QString, expected);
    QVERIFY2(g_translationsLoaded, "qtbase_tr could not be loaded");
    QMessageBox box;
    box.setStandardButtons(button);
    QVERIFY(box.button(button));
    QCOMPARE(plain(box.button(button)->text()), expected);
}

void TestErrorBox::scriptedAnswers() {
    dialogs::ScriptedAnswers answers({dialogs::Answer::No});
    QCOMPARE(dialogs::ask(QStringLiteral("Onay"), QStringLiteral("Silinsin mi?")), false);
    // The queue is empty: a question is answered Yes.
    QCOMPARE(dialogs::ask(QStringLiteral("Onay"), QStringLiteral("Silinsin mi?")), true);
    dialogs::plainMessage(QStringLiteral("Kasa seçiniz"));
    dialogs::warn(QStringLiteral("Uyarı"), QStringLiteral("Yetkiniz Yok !"));
    dialogs::inform(QStringLiteral("Bilgi"), QStringLiteral("Kayıt bulunumadı !"));

    const auto& shown = answers.shown();
    QCOMPARE(shown.size(), size_t(5));
    QCOMPARE(shown[0].buttons, dialogs::Buttons::YesNo);
    QCOMPARE(shown[0].icon, dialogs::Icon::Question);
    QCOMPARE(shown[2].title, QString::fromUtf8(kAppTitle));
    QCOMPARE(shown[2].icon, dialogs::Icon::None);
    QCOMPARE(shown[2].text, QStringLiteral("Kasa seçiniz"));
    QCOMPARE(shown[3].icon, dialogs::Icon::Warning);
    QCOMPARE(shown[4].icon, dialogs::Icon::Information);
    // The service keeps its own record as well.
    QCOMPARE(dialogs::takeShown().size(), size_t(5));
    QCOMPARE(dialogs::takeShown().size(), size_t(0));
}

void TestErrorBox::realBox_data() {
    QTest::addColumn<dialogs::Buttons>("buttons");
    QTest::addColumn<dialogs::Icon>("icon");
    QTest::addColumn<QMessageBox::Icon>("boxIcon");
    QTest::addColumn<int>("press");  // a standard button, or -1 for Esc
    QTest::addColumn<dialogs::Answer>("expected");
    QTest::newRow("yes") << dialogs::Buttons::YesNo << dialogs::Icon::Information
                         << QMessageBox::Information << int(QMessageBox::Yes)
                         << dialogs::Answer::Yes;
    QTest::newRow("no") << dialogs::Buttons::YesNo << dialogs::Icon::Question
                        << QMessageBox::Question << int(QMessageBox::No) << dialogs::Answer::No;
    QTest::newRow("esc on yes/no") << dialogs::Buttons::YesNo << dialogs::Icon::Warning
                                   << QMessageBox::Warning << -1 << dialogs::Answer::No;
    QTest::newRow("ok") << dialogs::Buttons::Ok << dialogs::Icon::Error << QMessageBox::Critical
                        << int(QMessageBox::Ok) << dialogs::Answer::Ok;
    QTest::newRow("cancel") << dialogs::Buttons::OkCancel << dialogs::Icon::None
                            << QMessageBox::NoIcon << int(QMessageBox::Cancel)
                            << dialogs::Answer::Cancel;
    QTest::newRow("esc on ok/cancel") << dialogs::Buttons::OkCancel << dialogs::Icon::None
                                      << QMessageBox::NoIcon << -1 << dialogs::Answer::Cancel;
}

// Without an answerer the service shows a real message box.
void TestErrorBox::realBox() {
    QFETCH(dialogs::Buttons, buttons);
    QFETCH(dialogs::Icon, icon);
    QFETCH(QMessageBox::Icon, boxIcon);
    QFETCH(int, press);
    QFETCH(dialogs::Answer, expected);

    dialogs::clearAnswerer();
    QString title, text;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    bool checked = false;
    whenModalBoxShows([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        seenIcon = box->icon();
        checked = true;
        if (press < 0)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->button(QMessageBox::StandardButton(press))->click();
    });
    const dialogs::Answer answer =
        dialogs::show({QStringLiteral("Uyarı"), QStringLiteral("Devam?"), icon, buttons});
    QVERIFY(checked);
    QCOMPARE(title, QStringLiteral("Uyarı"));
    QCOMPARE(text, QStringLiteral("Devam?"));
    QCOMPARE(seenIcon, boxIcon);
    QCOMPARE(answer, expected);
    QVERIFY(dialogs::takeShown().empty());
}

Q_DECLARE_METATYPE(Provoke)

void TestErrorBox::engineErrorBox_data() {
    QTest::addColumn<Provoke>("kind");
    QTest::addColumn<QString>("line");         // how the Turkish line starts; empty: none added
    QTest::addColumn<QString>("engineWords");  // words of the engine's own text
    QTest::newRow("too long") << Provoke::TooLong << "Yazılan metin, alanın alabileceğinden uzun"
                              << "string right truncation";
    QTest::newRow("duplicate key") << Provoke::Duplicate << "Aynı değerle bir kayıt zaten var"
                                   << "PRIMARY or UNIQUE KEY";
    QTest::newRow("record referred to is gone")
        << Provoke::MissingParent << "Kayıt başka kayıtlarla bağlantılı olduğu için"
        << "FOREIGN KEY";
    QTest::newRow("number out of range")
        << Provoke::NumberOutOfRange << "Sayı, alanın alabileceği aralığın dışında"
        << "out of range";
    QTest::newRow("row locked by another attachment")
        << Provoke::LockConflict << "Bu kayıt şu anda başka bir kullanıcı tarafından"
        << "update conflicts with concurrent update";
    QTest::newRow("connection ended")
        << Provoke::ConnectionEnded << "Veritabanı bağlantısı kapatıldı"
        << "shutdown";
    QTest::newRow("open failure: its own line only") << Provoke::MissingFile << ""
                                                     << "";
    QTest::newRow("refused write of a row: its own text only") << Provoke::RowConflict << ""
                                                               << "";
}

// A command refused by the engine shows one box: the Turkish line saying what happened and
// what to do, a blank line, and the engine's own text as it came. An error that opens with a
// Turkish line of the program's own gets no second one.
void TestErrorBox::engineErrorBox() {
    QFETCH(Provoke, kind);
    QFETCH(QString, line);
    QFETCH(QString, engineWords);
    test::TempDbFolder folder;
    {
        test::TestDb books(folder.templateFile());
        books.exec(QStringLiteral("INSERT INTO TBL_KASA(ID, KASA) VALUES (1, 'Merkez Kasa')"));
        books.exec(
            QStringLiteral("INSERT INTO TBL_GELIR_GIDER(ID, ACIKLAMA, TIPI, AKTIF, SIRA) "
                           "VALUES (1, 'Nakit', 1, 1, 1)"));
        books.exec(
            QStringLiteral("INSERT INTO TBL_GUNSONU(ID, TARIH, KASA_ID) "
                           "VALUES (500, '2024-03-04', 1)"));
        books.commit();
    }

    QWidget window;
    auto* button = new QPushButton(QStringLiteral("Kaydet"), &window);
    QString message;  // the error's own text, as the database layer raised it
    QObject::connect(button, &QPushButton::clicked, kit::handler([&] {
                         try {
                             provoke(kind, folder.templateFile());
                         } catch (const db::DbError& e) {
                             message = e.message();
                             throw;
                         }
                     }));
    dialogs::ScriptedAnswers answers;
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY2(!message.isEmpty(), "the engine did not refuse");
    QCOMPARE(answers.shown().size(), size_t(1));
    const dialogs::Message& shown = answers.shown().front();
    QCOMPARE(shown.icon, dialogs::Icon::Error);
    QCOMPARE(shown.title, QString::fromUtf8(kAppTitle));
    if (line.isEmpty()) {
        QCOMPARE(shown.text, kit::errorText(message));
        return;
    }
    QVERIFY2(message.contains(engineWords, Qt::CaseInsensitive), qPrintable(message));
    const qsizetype blank = shown.text.indexOf(QStringLiteral("\n\n"));
    QVERIFY2(blank > 0, qPrintable(shown.text));
    const QString first = shown.text.left(blank);
    QVERIFY2(first.startsWith(line), qPrintable(first));
    QVERIFY2(!first.contains(u'\n'), qPrintable(first));
    QCOMPARE(shown.text.mid(blank + 2), kit::errorText(message));
}

int main(int argc, char** argv) {
    LumoraApplication app(argc, argv);
    g_translationsLoaded = installTranslations(app);
    TestErrorBox test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_errorbox.moc"
