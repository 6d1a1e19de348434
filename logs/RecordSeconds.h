#pragma once

#include <QList>

// A log's times are whole minutes: a position sentence's seconds are always 00. Records
// come one poll period apart, some 55 to a minute, so a reader that keeps one position per
// time (gpsbabel, gpsd) would merge a minute's records into one. These give each record of
// a minute a moment of its own.

// Where a minute of records stands in its log. The first minute of a longer log was cut
// off by the start of the recording, so its records end at the minute change; every other
// minute starts at it, the last one too, and so does a log of one minute.
enum class MinuteInLog { First, Other };

// The most records a minute holds one poll period apart.
inline constexpr qsizetype kRecordsPerMinute = 56;

// The moments past the minute, in milliseconds, of `count` records logged in one minute,
// in their order: one poll period (1.08 s) apart, the first minute's last record one
// period before the minute change (the first minute starts at the minute when its records
// would not fit before); more than kRecordsPerMinute records share the minute evenly. All
// are hundredths of a second, as an NMEA time has them, and below 60 000.
QList<int> RecordMilliseconds(qsizetype count, MinuteInLog where);
