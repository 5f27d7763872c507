#pragma once

// The two layers under writeWorkbook(): the BIFF8 record stream of a workbook, and the OLE2
// compound file that carries it. Used by export/xls.cpp and by the tests of this folder.

#include <QByteArray>
#include <QString>

#include "export/xls.h"

namespace lumora::xls::detail {

// The text with every lone surrogate (half of a pair without its other half) replaced by
// U+FFFD: readers of the format refuse a whole workbook over one such character.
QString wellFormedText(const QString& text);

// The "Workbook" stream in the two parts it is built in: the workbook globals (fonts,
// formats, cell formats, palette, sheet entry, shared strings), then the sheet. Throws
// XlsError when the sheet exceeds the format's limits.
struct WorkbookStream {
    QByteArray globals;
    QByteArray sheet;
};
WorkbookStream workbookStream(const Sheet& sheet);

// An OLE2 compound file, in memory, whose only stream is "Workbook".
class CompoundFile {
public:
    explicit CompoundFile(const WorkbookStream& workbook);
    ~CompoundFile();
    CompoundFile(const CompoundFile&) = delete;
    CompoundFile& operator=(const CompoundFile&) = delete;

    const char* data() const { return data_; }
    qsizetype size() const { return size_; }

private:
    void* sink_ = nullptr;  // the GsfOutputMemory holding the bytes
    const char* data_ = nullptr;
    qsizetype size_ = 0;
};

}  // namespace lumora::xls::detail
