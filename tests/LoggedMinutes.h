#pragma once

#include "tests/FlightLogFixture.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

// A log as the program records it, a record every 1.08 s with the seconds of every time
// 00: `counts[i]` records in the i-th minute from `first` on, each a little further north.
inline QByteArray LoggedMinutes(const QList<int> &counts, QDateTime first)
{
    QByteArray log;
    int record = 0;
    for (const int count : counts) {
        const QByteArray time = first.toString(QStringLiteral("hhmm")).toLatin1() + "00";
        const QByteArray date = first.toString(QStringLiteral("ddMMyy")).toLatin1();
        for (int i = 0; i < count; ++i, ++record) {
            const QByteArray minutes =
                QByteArray::number(10 + (record % 4000) / 100.0, 'f', 2).rightJustified(5, '0');
            log += LogRecord("$GPRMC," + time + ",A,51" + minutes + ",N,00427.34,W,245,123.4," +
                                 date + ",003,W",
                             QByteArray::number(3000 + record));
        }
        first = first.addSecs(60);
    }
    return log;
}
