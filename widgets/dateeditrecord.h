#pragma once

// A one-row, in-memory record of date-only fields: the date range a list or report window
// keeps while it is open (ILK_TARIH, SON_TARIH). No widgets; a DateEdit binds to its fields
// the same way it binds to a dataset field.

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

namespace lumora::widgets {

class DateRecord : public QObject {
    Q_OBJECT
public:
    // Field names are matched without regard to letter case, as dataset fields are.
    DateRecord(const QString& name, const QStringList& fields, QObject* parent = nullptr);

    const QString& name() const { return name_; }
    QStringList fieldNames() const;
    bool hasField(const QString& field) const { return indexOf(field) >= 0; }

    // Every field empty again: the fresh row a window starts from.
    void clear();

    // A null date is an empty field. An unknown field name throws db::DbError.
    QDate date(const QString& field) const;
    bool isNull(const QString& field) const { return date(field).isNull(); }
    void setDate(const QString& field, const QDate& date);
    // The time of day is dropped: these fields hold dates only.
    void setDateTime(const QString& field, const QDateTime& dateTime);

Q_SIGNALS:
    // A field took another value (by setDate, setDateTime or clear).
    void changed(const QString& field);

private:
    int indexOf(const QString& field) const;
    int require(const QString& field) const;

    QString name_;
    QStringList fields_;
    std::vector<QDate> values_;
};

}  // namespace lumora::widgets
