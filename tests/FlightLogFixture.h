#pragma once

#include <QByteArray>

// One log record as the recorder writes it: the sentence line, then the altitude line.
inline QByteArray LogRecord(const QByteArray &sentence, const QByteArray &altitude)
{
    return '"' + sentence + "\"\r\n\"" + altitude + "\"\r\n";
}

// A short flight across the equator, the prime meridian and midnight into a new year,
// with a record whose hours are not digits (lines 5 and 6) and one without speed or
// altitude: four positions and one skipped record.
inline const QByteArray kFlightLog =
    LogRecord("$GPRMC,235800,A,0000.60,S,00000.30,W,120,045.0,311224,003,W", "1000") +
    LogRecord("$GPRMC,235900,A,0000.00,N,00000.00,E,130,.5,311224,000,W", "2000.5") +
    LogRecord("$GPRMC,2x5900,A,0000.30,N,00000.30,E,130,.5,311224,000,W", "2100") +
    LogRecord("$GPRMC,000000,A,0001.20,N,00001.50,E,abc,090,010125,12.5,E", "n/a") +
    LogRecord("$GPRMC,000100,A,0002.00,N,00002.00,E,140,135.5,010125,1,E", "-20");

// The same flight cut off after the sentence of a sixth record, on line 11.
inline const QByteArray kFlightLogCutShort =
    kFlightLog + "\"$GPRMC,000200,A,0002.00,N,00002.00,E,140,135.5,010125,1,E\"\r\n";
