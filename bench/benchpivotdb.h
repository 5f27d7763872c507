#pragma once

// The company file of the pivot and report benchmarks: 985,500 end-of-day lines (3 years ×
// 15 cash registers × 60 items), made once by bench_pivot and kept under
// $LUMORA_BENCH_PIVOT_DIR (default /tmp/lumora_bench_pivot).

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <cstdio>

#include "data/datamodules.h"

namespace lumora::bench {

// The file, made first by running bench_pivot (beside this program) when it is missing.
inline QString pivotDatabaseFile() {
    const QString dir = qEnvironmentVariable(
        "LUMORA_BENCH_PIVOT_DIR", QDir::tempPath() + QStringLiteral("/lumora_bench_pivot"));
    const QString file = dir + QStringLiteral("/PIVOT_V1.FDB");
    if (!QFileInfo::exists(file)) {
        const QString maker =
            QCoreApplication::applicationDirPath() + QStringLiteral("/bench_pivot");
        std::fprintf(stderr, "Making the database with %s ...\n", qPrintable(maker));
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(maker, {QStringLiteral("--benchmark_filter=BM_RawFetch")});
        p.waitForFinished(-1);
    }
    return file;
}

// A company data module, connected to that file (made once per process).
inline data::TFrm_DataModule& pivotCompany() {
    static data::TFrm_DataModule* dm = [] {
        auto* m = new data::TFrm_DataModule(qApp);
        m->setCredentials(QString::fromLatin1(data::kDefaultDbUser),
                          QString::fromLatin1(data::kDefaultDbPassword));
        m->Database.setDatabaseName(pivotDatabaseFile());
        m->Database.open();
        return m;
    }();
    return *dm;
}

}  // namespace lumora::bench
