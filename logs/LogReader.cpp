/*
 * Reads a log as a stream of two-line records through the reader's own RecordFileTable and turns
 * each failure into a LogFault naming the file and the line. LogReader::next reads the sentence
 * field and then the altitude field, and counts whole records; the fault lines and line() are both
 * worked out from that count. ReadLoggedPoints runs a reader to the end, parses each record into a
 * TrackPoint, counts and samples the skipped ones, and hands the rest to a callback that can stop
 * the loop.
 */
#include "logs/LogReader.h"

#include "logs/TrackPoint.h"

QString LogFault::message() const
{
    // A line of 0 or less means the fault is about the whole file, so the line part is left out.
    if (line <= 0)
        return QStringLiteral("%1: %2").arg(file, what);
    return QStringLiteral("%1, line %2: %3").arg(file).arg(line).arg(what);
}

LogReader::LogReader(const QString &path)
    : m_path(path)
{}

LogReader::~LogReader() = default;

bool LogReader::fail(qint64 line, const QString &what)
{
    m_fault = LogFault{m_path, line, what};
    // Closing the file on a fault makes later next() calls return false, so reading ends at the
    // first fault.
    m_files.CloseFile(kFileNo);
    return false;
}

bool LogReader::open()
{
    m_records = 0;
    m_fault.reset();
    // Resetting the count and the fault and closing any earlier file lets open() restart the
    // reading from the top.
    m_files.CloseFile(kFileNo);
    if (!m_files.OpenForRead(kFileNo, m_path))
        return fail(0, QStringLiteral("cannot be opened: %1").arg(m_files.lastError()));
    return true;
}

bool LogReader::next(QString *sentence, QString *altitude)
{
    if (!m_files.isOpen(kFileNo))
        return false;
    const qint64 sentenceLine = 2 * m_records + 1;
    // The table only records an error when something fails, and a fault ends the reading,
    // so any error text after AtEnd is this read's.
    if (m_files.AtEnd(kFileNo)) {
        if (!m_files.lastError().isEmpty())
            return fail(sentenceLine,
                        QStringLiteral("cannot be read: %1").arg(m_files.lastError()));
        // A clean end closes the file but sets no fault, so the caller can tell the end of the log
        // from damage.
        m_files.CloseFile(kFileNo);
        return false;
    }
    std::optional<QString> readSentence = m_files.ReadField(kFileNo);
    if (!readSentence)
        return fail(sentenceLine, QStringLiteral("cannot be read: %1").arg(m_files.lastError()));
    if (m_files.AtEnd(kFileNo)) {
        if (!m_files.lastError().isEmpty())
            return fail(sentenceLine + 1,
                        QStringLiteral("cannot be read: %1").arg(m_files.lastError()));
        return fail(sentenceLine,
                    QStringLiteral("the log ends inside a record: no altitude line follows"));
    }
    std::optional<QString> readAltitude = m_files.ReadField(kFileNo);
    if (!readAltitude)
        return fail(sentenceLine + 1,
                    QStringLiteral("cannot be read: %1").arg(m_files.lastError()));
    *sentence = std::move(*readSentence);
    *altitude = std::move(*readAltitude);
    // The count goes up only after both fields are read, so line() points at the record just
    // returned.
    ++m_records;
    return true;
}

LogReading ReadLoggedPoints(const QString &path, const TakeLoggedPoint &take)
{
    LogReading reading;
    LogReader reader(path);
    if (!reader.open()) {
        reading.fault = reader.fault();
        return reading;
    }
    QString sentence;
    QString altitude;
    QString why;
    while (reader.next(&sentence, &altitude)) {
        ++reading.records;
        const std::optional<TrackPoint> point = ReadTrackPoint(sentence, altitude, &why);
        if (!point) {
            // Only the first kSkippedKept skipped records keep their line and reason; any after
            // that are only counted.
            if (reading.firstSkipped.size() < LogReading::kSkippedKept)
                reading.firstSkipped.append({reader.line(), why});
            ++reading.skipped;
            continue;
        }
        ++reading.points;
        if (!take(*point, sentence, altitude)) {
            reading.stopped = true;
            break;
        }
    }
    // Taken after the loop, so a damaged log still reports what was read before the fault; when
    // `take` stops the reading, no fault is set.
    reading.fault = reader.fault();
    return reading;
}

LogReading ReadTrackPoints(const QString &path, const std::function<bool(const TrackPoint &)> &take)
{
    return ReadLoggedPoints(path, [&take](const TrackPoint &point, const QString &,
                                          const QString &) { return take(point); });
}
