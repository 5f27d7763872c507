// The programs installed like a desktop program: `cmake --install` into a temporary prefix,
// the installed setup program making a database folder, the installed program started
// offscreen finding its settings, and the Debian package naming what the programs use.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

Run run(const QString& program, const QStringList& args,
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
        int timeoutMs = 300000) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Run r;
    r.finished = p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit;
    if (!r.finished) {
        p.kill();
        p.waitForFinished();
    }
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The line the program logs once its login window has read the settings and the companies,
// or an empty string when it did not come within the time (the process is ended either way).
QString startupLine(const QString& program, const QProcessEnvironment& env) {
    QProcess p;
    QProcessEnvironment e = env;
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    e.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("lumora.startup.info=true"));
    p.setProcessEnvironment(e);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, {});
    QString output;
    QString line;
    QElapsedTimer timer;
    timer.start();
    while (line.isEmpty() && timer.elapsed() < 60000 && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(500);
        output += QString::fromUtf8(p.readAll());
        for (const QString& l : output.split(u'\n'))
            if (l.contains(QStringLiteral("Ayarlar:"))) line = l;
    }
    p.kill();
    p.waitForFinished();
    if (line.isEmpty()) qWarning().noquote() << "program output:" << output;
    return line;
}

}  // namespace

class TestInstall : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    QString prefix_;
    QProcessEnvironment userEnv_;

private Q_SLOTS:
    void initTestCase();
    void installedFiles();
    void settingsLiveInTheUsersFolder_data();
    void settingsLiveInTheUsersFolder();
    void debianPackage();
};

void TestInstall::initTestCase() {
    QVERIFY(tmp_.isValid());
    prefix_ = tmp_.filePath(QStringLiteral("usr"));
    const Run r = run(QStringLiteral(LUMORA_CMAKE),
                      {QStringLiteral("--install"), QStringLiteral(LUMORA_BUILD_DIR),
                       QStringLiteral("--prefix"), prefix_});
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.out + r.err));

    // A user of its own: the settings must land in this user's configuration folder.
    userEnv_ = QProcessEnvironment::systemEnvironment();
    userEnv_.insert(QStringLiteral("HOME"), tmp_.filePath(QStringLiteral("home")));
    userEnv_.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp_.filePath(QStringLiteral("config")));
    QVERIFY(QDir().mkpath(tmp_.filePath(QStringLiteral("home"))));
}

void TestInstall::installedFiles() {
    for (const char* file :
         {"bin/velmor-lumora", "bin/velmor-lumora-setup", "share/velmor-lumora/schema/registry.sql",
          "share/velmor-lumora/schema/company.sql",
          "share/velmor-lumora/schema/upgrade/company_3.sql",
          "share/applications/velmor-lumora.desktop",
          "share/icons/hicolor/scalable/apps/velmor-lumora.svg",
          "share/icons/hicolor/256x256/apps/velmor-lumora.png"})
        QVERIFY2(QFileInfo::exists(prefix_ + u'/' + QLatin1String(file)), file);
    QVERIFY(QFileInfo(prefix_ + QStringLiteral("/bin/velmor-lumora")).isExecutable());

    // The desktop entry is valid and names the installed program and icon.
    const QString desktop = prefix_ + QStringLiteral("/share/applications/velmor-lumora.desktop");
    const Run v = run(QStringLiteral("desktop-file-validate"), {desktop});
    QVERIFY2(v.finished && v.exitCode == 0, qPrintable(v.out + v.err));
    QFile f(desktop);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    QVERIFY(text.contains(QStringLiteral("\nExec=velmor-lumora\n")));
    QVERIFY(text.contains(QStringLiteral("\nIcon=velmor-lumora\n")));
}

void TestInstall::settingsLiveInTheUsersFolder_data() {
    QTest::addColumn<bool>("portable");
    // The installed program keeps its settings in the user's configuration folder.
    QTest::newRow("installed") << false;
    // A copy kept in a folder of its own with an "Ayarlar" folder beside it keeps using it.
    QTest::newRow("own folder") << true;
}

void TestInstall::settingsLiveInTheUsersFolder() {
    QFETCH(bool, portable);
    const QString userSettings = tmp_.filePath(QStringLiteral("config/velmor-lumora/Ayarlar"));
    QString program = prefix_ + QStringLiteral("/bin/velmor-lumora");
    QString expected = userSettings;
    QString folder = tmp_.filePath(QStringLiteral("db-installed"));

    if (portable) {
        const QString own = tmp_.filePath(QStringLiteral("portable"));
        QVERIFY(QDir().mkpath(own + QStringLiteral("/Ayarlar")));
        QVERIFY(QFile::copy(program, own + QStringLiteral("/velmor-lumora")));
        QVERIFY(QFile::setPermissions(own + QStringLiteral("/velmor-lumora"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        program = own + QStringLiteral("/velmor-lumora");
        expected = own + QStringLiteral("/Ayarlar");
        folder = tmp_.filePath(QStringLiteral("db-portable"));
        // The installed setup program writes the settings of a copy elsewhere when told so.
        const Run s = run(prefix_ + QStringLiteral("/bin/velmor-lumora-setup"),
                          {folder, QStringLiteral("--admin-password"), QStringLiteral("Deneme123"),
                           QStringLiteral("--program-dir"), own},
                          userEnv_);
        QVERIFY2(s.finished && s.exitCode == 0, qPrintable(s.out + s.err));
    } else {
        // The installed setup program, run by the user without options, writes where the
        // installed program will read.
        const Run s = run(prefix_ + QStringLiteral("/bin/velmor-lumora-setup"),
                          {folder, QStringLiteral("--admin-password"), QStringLiteral("Deneme123")},
                          userEnv_);
        QVERIFY2(s.finished && s.exitCode == 0, qPrintable(s.out + s.err));
        QVERIFY2(s.out.contains(userSettings + QStringLiteral("/Db_Ayar.ini")), qPrintable(s.out));
        QVERIFY(!QFileInfo::exists(prefix_ + QStringLiteral("/bin/Ayarlar")));
    }
    QVERIFY(QFileInfo::exists(expected + QStringLiteral("/Db_Ayar.ini")));

    const QString line = startupLine(program, userEnv_);
    QVERIFY2(line.contains(QStringLiteral("Ayarlar: ") + expected + QStringLiteral(" |")),
             qPrintable(line));
    QVERIFY2(line.contains(QStringLiteral("Veritabanı klasörü: ") + folder), qPrintable(line));
    // The registry was opened: the demo company is listed.
    QVERIFY2(line.contains(QStringLiteral("Firma sayısı: 1")), qPrintable(line));
}

void TestInstall::debianPackage() {
    const QString out = tmp_.filePath(QStringLiteral("package"));
    const Run p =
        run(QStringLiteral(LUMORA_CPACK),
            {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), out,
             QStringLiteral("--config"), QStringLiteral(LUMORA_BUILD_DIR "/CPackConfig.cmake")});
    QVERIFY2(p.finished && p.exitCode == 0, qPrintable(p.out + p.err));
    const QStringList debs = QDir(out).entryList({QStringLiteral("*.deb")}, QDir::Files);
    QCOMPARE(debs.size(), 1);
    const QString deb = out + u'/' + debs.first();

    const Run contents = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb});
    QVERIFY(contents.finished && contents.exitCode == 0);
    for (const char* file : {"./usr/bin/velmor-lumora", "./usr/bin/velmor-lumora-setup",
                             "./usr/share/applications/velmor-lumora.desktop",
                             "./usr/share/velmor-lumora/schema/company.sql"})
        QVERIFY2(contents.out.contains(QLatin1String(file)), file);

    const Run field =
        run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")});
    QVERIFY(field.finished && field.exitCode == 0);
    QSet<QString> depends;
    for (const QString& d : field.out.split(u',')) {
        const QString name = d.trimmed().section(u' ', 0, 0).section(u':', 0, 0);
        if (!name.isEmpty()) depends.insert(name);
    }

    // Every library the installed program links directly comes from a package the package
    // depends on (those packages bring their own), and so do the engine and character sets
    // it loads at run time.
    const QString program = prefix_ + QStringLiteral("/bin/velmor-lumora");
    const Run dynamic = run(QStringLiteral("objdump"), {QStringLiteral("-p"), program});
    QVERIFY(dynamic.finished && dynamic.exitCode == 0);
    QSet<QString> needed;
    static const QRegularExpression neededLine(QStringLiteral("NEEDED\\s+(\\S+)"));
    for (auto it = neededLine.globalMatch(dynamic.out); it.hasNext();)
        needed.insert(it.next().captured(1));
    needed.removeIf([](const QString& name) { return name.startsWith(u"ld-linux"); });  // libc6
    const Run ldd = run(QStringLiteral("ldd"), {program});
    QVERIFY(ldd.finished && ldd.exitCode == 0);
    static const QRegularExpression libPath(QStringLiteral("(\\S+) => (/\\S+)"));
    QStringList files;
    for (auto it = libPath.globalMatch(ldd.out); it.hasNext();) {
        const auto m = it.next();
        if (needed.contains(m.captured(1))) files << m.captured(2);
    }
    QCOMPARE(files.size(), needed.size());
    files << QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0/plugins/libEngine12.so")
          << QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0/intl/libfbintl.so");
    QVERIFY(files.size() > 8);  // Qt, Firebird, libsodium, libgsf, the C++ runtime
    for (const QString& file : files) {
        if (!QFileInfo::exists(file)) continue;  // another architecture's layout
        // dpkg knows a file by the path its package ships it under (/lib or /usr/lib).
        Run owner = run(QStringLiteral("dpkg"), {QStringLiteral("-S"), file});
        if (owner.exitCode != 0)
            owner = run(QStringLiteral("dpkg"),
                        {QStringLiteral("-S"), QFileInfo(file).canonicalFilePath()});
        if (owner.exitCode != 0) continue;  // not from a package (a library built here)
        const QString package = owner.out.section(u':', 0, 0).trimmed();
        QVERIFY2(depends.contains(package),
                 qPrintable(QStringLiteral("%1 (%2) missing from Depends: %3")
                                .arg(package, file, field.out.trimmed())));
    }
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
