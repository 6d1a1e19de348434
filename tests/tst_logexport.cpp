#include "logs/LogExport.h"
#include "logs/LogReader.h"
#include "logs/LogSummary.h"
#include "logs/RecordSeconds.h"
#include "logs/TrackPicture.h"
#include "logs/TrackPoint.h"

#include "feed/NmeaSentences.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <QXmlStreamReader>

#include "tests/CheckedNmea.h"
#include "tests/FlightLogFixture.h"
#include "tests/LoggedMinutes.h"
#include "tests/TestSupport.h"

#include <sys/resource.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>

namespace {

constexpr double kNaN = TrackPoint::kUnknown;

struct Expected
{
    QString time;
    double latitude;
    double longitude;
    double speedKn;
    double track;
    double variation;
    double altitudeFt;
};

const QList<Expected> kPoints{
    // The first minute ends one poll period before the minute change; the others start at it.
    {"2024-12-31T23:58:58.92Z", -0.01, -0.005, 120, 45, -3, 1000},
    {"2024-12-31T23:59:00.00Z", 0, 0, 130, 0.5, 0, 2000.5},
    {"2025-01-01T00:00:00.00Z", 0.02, 0.025, kNaN, 90, 12.5, kNaN},
    {"2025-01-01T00:01:00.00Z", 2 / 60.0, 2 / 60.0, 140, 135.5, 1, -20},
};

// Six decimal places are written.
constexpr double kDegreeTolerance = 1e-6;
constexpr double kValueTolerance = 1e-3;

bool near(double actual, double expected, double tolerance)
{
    return std::abs(actual - expected) <= tolerance;
}

QString number(double value)
{
    return QString::number(value, 'g', 12);
}

// What one GPX track point holds; unknown numbers stay NaN.
struct GpxPoint
{
    double lat = kNaN;
    double lon = kNaN;
    double ele = kNaN;
    QString time;
    double magvar = kNaN;
    double speed = kNaN;
    double course = kNaN;
};

// The middle of the pixels of one colour, or a null point when there are none.
QPointF ColourCentre(const QImage &image, QRgb colour)
{
    QPointF sum;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & RGB_MASK) == colour) {
                sum += QPointF(x, y);
                ++count;
            }
        }
    }
    return count > 0 ? sum / count : QPointF();
}

constexpr QRgb kPaper = 0xf6f3ec;
constexpr QRgb kPanel = 0xfffffc;
constexpr QRgb kGrid = 0xd4d0c6;

// The whole panel of the picture, its frame and all: the frame is drawn on the rectangle's
// edges, half a pixel either side of them.
QRect PanelPixels(const QRectF &area)
{
    return area.toAlignedRect().adjusted(-1, -1, 1, 1);
}

// Where `image` holds something other than `background` inside `pixels`, or null.
QPoint NotBackground(const QImage &image, const QRect &pixels, const QList<QRgb> &background)
{
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            if (!background.contains(image.pixel(x, y) & RGB_MASK))
                return {x, y};
        }
    }
    return {};
}

// A log of `minutes` records a minute at `altitude` feet, northwards from 51°10'N 4°27'W.
QByteArray LevelLog(const QList<int> &minutes, const QByteArray &altitude)
{
    QByteArray log = LoggedMinutes(minutes, QDateTime(QDate(2024, 3, 5), QTime(9, 4), Qt::UTC));
    QByteArray level;
    for (const QByteArray &line : log.split('\n')) {
        if (line.isEmpty())
            continue;
        level += line.startsWith("\"$") ? line + '\n' : '"' + altitude + "\"\r\n";
    }
    return level;
}

const QString kGpx = QStringLiteral("http://www.topografix.com/GPX/1/1");
const QString kTpx = QStringLiteral("http://www.garmin.com/xmlschemas/TrackPointExtension/v2");
const QString kKml = QStringLiteral("http://www.opengis.net/kml/2.2");

} // namespace

class TestLogExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void gpx();
    void kml();
    void csv();
    void picture();
    void pictureAcrossTheAntimeridian();
    void pictureFacesNorth_data();
    void pictureFacesNorth();
    void pictureProfileFilled();
    void pictureLevelFlightBelowTheFrame();
    void pictureLabelsInsideTheFrame_data();
    void pictureLabelsInsideTheFrame();
    void nmea();
    void nmeaGivesEachRecordItsMoment();
    void recordMilliseconds_data();
    void recordMilliseconds();
    void playbackMomentsAreTheExportsMoments_data();
    void playbackMomentsAreTheExportsMoments();
    void momentsOfAnOverfullMinute_data();
    void momentsOfAnOverfullMinute();
    void mapsGiveEachRecordItsMoment_data();
    void mapsGiveEachRecordItsMoment();
    void spreadMinutesTold_data();
    void spreadMinutesTold();
    void timeRunsOnAcrossMidnight_data();
    void timeRunsOnAcrossMidnight();
    void formatOverExtension();
    void formats_data();
    void formats();
    void damagedLog_data();
    void damagedLog();
    void failedExportKeepsExistingFile();
    void unwritableOutput();
    void diskFillsUp_data();
    void diskFillsUp();
    void fullDevice_data();
    void fullDevice();
    void refusesToReplaceTheLog();
    void emptyLog_data();
    void emptyLog();
    void skippedRecordsKept();
    void summary();
    void altitudesAsTheNetworkSentThem();
    void pictureOfAnyAltitude_data();
    void pictureOfAnyAltitude();
    void progressAndCancel_data();
    void progressAndCancel();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QString fixture() const;
    QStringList entries() const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestLogExport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TestLogExport::fixture() const
{
    const QString log = path(QStringLiteral("flight.log"));
    WriteWholeFile(log, kFlightLog);
    return log;
}

QStringList TestLogExport::entries() const
{
    return QDir(m_dir->path())
        .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
}

void TestLogExport::gpx()
{
    const QString out = path(QStringLiteral("flight.gpx"));
    const ExportResult result = ExportLog(fixture(), out);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.written, 4);
    QCOMPARE(result.skipped, 1);

    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QList<GpxPoint> points;
    int tracks = 0;
    int segments = 0;
    QString inside;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        if (xml.namespaceUri() == kGpx && name == u"gpx") {
            QCOMPARE(xml.attributes().value("version"), u"1.1");
            QVERIFY(!xml.attributes().value("creator").isEmpty());
        } else if (xml.namespaceUri() == kGpx && name == u"trk") {
            ++tracks;
        } else if (xml.namespaceUri() == kGpx && name == u"trkseg") {
            ++segments;
        } else if (xml.namespaceUri() == kGpx && name == u"trkpt") {
            GpxPoint point;
            point.lat = xml.attributes().value("lat").toDouble();
            point.lon = xml.attributes().value("lon").toDouble();
            points.append(point);
        } else if (!points.isEmpty() && xml.namespaceUri() == kGpx && name == u"ele") {
            points.last().ele = xml.readElementText().toDouble();
        } else if (!points.isEmpty() && xml.namespaceUri() == kGpx && name == u"time") {
            points.last().time = xml.readElementText();
        } else if (!points.isEmpty() && xml.namespaceUri() == kGpx && name == u"magvar") {
            points.last().magvar = xml.readElementText().toDouble();
        } else if (!points.isEmpty() && xml.namespaceUri() == kTpx && name == u"speed") {
            points.last().speed = xml.readElementText().toDouble();
        } else if (!points.isEmpty() && xml.namespaceUri() == kTpx && name == u"course") {
            points.last().course = xml.readElementText().toDouble();
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(tracks, 1);
    QCOMPARE(segments, 1);
    QCOMPARE(points.size(), kPoints.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
        const GpxPoint &p = points[i];
        const Expected &e = kPoints[i];
        const QByteArray at = "point " + QByteArray::number(i);
        QVERIFY2(near(p.lat, e.latitude, kDegreeTolerance),
                 at + " lat " + number(p.lat).toLatin1());
        QVERIFY2(near(p.lon, e.longitude, kDegreeTolerance),
                 at + " lon " + number(p.lon).toLatin1());
        QCOMPARE(p.time, e.time);
        // Feet in the log, metres in GPX.
        if (std::isnan(e.altitudeFt))
            QVERIFY2(std::isnan(p.ele), at);
        else
            QVERIFY2(near(p.ele, e.altitudeFt * 0.3048, 0.01),
                     at + " ele " + number(p.ele).toLatin1());
        // Knots in the log, metres a second in the extension.
        if (std::isnan(e.speedKn))
            QVERIFY2(std::isnan(p.speed), at);
        else
            QVERIFY2(near(p.speed, e.speedKn * 1852 / 3600, kValueTolerance), at);
        QVERIFY2(near(p.course, e.track, kValueTolerance), at);
        // 0 up to 360, so 3 degrees west is 357.
        QVERIFY2(near(p.magvar, e.variation < 0 ? 360 + e.variation : e.variation, kValueTolerance),
                 at + " magvar " + number(p.magvar).toLatin1());
    }
}

void TestLogExport::kml()
{
    const QString out = path(QStringLiteral("flight.kml"));
    const ExportResult result = ExportLog(fixture(), out);
    QVERIFY2(result.ok, qPrintable(result.error));

    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QStringList line;
    QString altitudeMode;
    QMap<QString, QString> placemarks; // name → coordinates of its Point
    QString placemark;
    bool inLine = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == u"LineString")
            inLine = false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        QCOMPARE(xml.namespaceUri(), kKml);
        const auto name = xml.name();
        if (name == u"Placemark")
            placemark.clear();
        else if (name == u"name" && placemark.isEmpty())
            placemark = xml.readElementText();
        else if (name == u"LineString")
            inLine = true;
        else if (name == u"altitudeMode" && inLine)
            altitudeMode = xml.readElementText();
        else if (name == u"coordinates" && inLine)
            line = xml.readElementText().split(QRegularExpression(QStringLiteral("\\s+")),
                                               Qt::SkipEmptyParts);
        else if (name == u"coordinates")
            placemarks[placemark] = xml.readElementText().trimmed();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(altitudeMode, u"absolute");
    QCOMPARE(line.size(), kPoints.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QStringList c = line[i].split(QLatin1Char(','));
        const Expected &e = kPoints[i];
        const QByteArray at = "point " + QByteArray::number(i) + ": " + line[i].toLatin1();
        // lon,lat[,metres]: a point without altitude has two values.
        QCOMPARE(c.size(), std::isnan(e.altitudeFt) ? 2 : 3);
        QVERIFY2(near(c[0].toDouble(), e.longitude, kDegreeTolerance), at);
        QVERIFY2(near(c[1].toDouble(), e.latitude, kDegreeTolerance), at);
        if (c.size() == 3)
            QVERIFY2(near(c[2].toDouble(), e.altitudeFt * 0.3048, 0.01), at);
    }
    QCOMPARE(placemarks.value(QStringLiteral("Start")), line.first());
    QCOMPARE(placemarks.value(QStringLiteral("End")), line.last());
}

void TestLogExport::csv()
{
    const QString out = path(QStringLiteral("flight.csv"));
    const ExportResult result = ExportLog(fixture(), out);
    QVERIFY2(result.ok, qPrintable(result.error));

    QStringList rows = QString::fromUtf8(ReadWholeFile(out)).split(QStringLiteral("\r\n"));
    QCOMPARE(rows.takeLast(), QString()); // the last row ends in a line end too
    QCOMPARE(rows.takeFirst(),
             u"time_utc,latitude,longitude,speed_kn,track_deg,variation_deg,altitude_ft");
    QCOMPARE(rows.size(), kPoints.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QStringList c = rows[i].split(QLatin1Char(','));
        const Expected &e = kPoints[i];
        const QByteArray at = "row " + QByteArray::number(i) + ": " + rows[i].toLatin1();
        QCOMPARE(c.size(), 7);
        QCOMPARE(c[0], e.time);
        QVERIFY2(near(c[1].toDouble(), e.latitude, kDegreeTolerance), at);
        QVERIFY2(near(c[2].toDouble(), e.longitude, kDegreeTolerance), at);
        const QList<double> values{e.speedKn, e.track, e.variation, e.altitudeFt};
        for (qsizetype k = 0; k < values.size(); ++k) {
            // An unknown value is an empty cell, never "nan".
            if (std::isnan(values[k]))
                QVERIFY2(c[3 + k].isEmpty(), at);
            else
                QVERIFY2(!c[3 + k].isEmpty() &&
                             near(c[3 + k].toDouble(), values[k], kValueTolerance),
                         at);
        }
    }
}

void TestLogExport::picture()
{
    const QString out = path(QStringLiteral("flight.png"));
    const ExportResult result = ExportLog(fixture(), out);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.written, 4);

    const QImage image(out);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(1200, 900));
    // The start and end markers are there: filled in their own colours.
    int start = 0;
    int end = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb rgb = image.pixel(x, y) & RGB_MASK;
            start += rgb == 0x2e9e44 ? 1 : 0;
            end += rgb == 0xb8242a ? 1 : 0;
        }
    }
    QVERIFY2(start > 50, qPrintable(QString::number(start)));
    QVERIFY2(end > 50, qPrintable(QString::number(end)));
}

void TestLogExport::pictureAcrossTheAntimeridian()
{
    // Drawn on one scale the track would run right across the map from edge to edge;
    // unwrapped it is a short line in the middle.
    const QString log = path(QStringLiteral("dateline.log"));
    WriteWholeFile(
        log, LogRecord("$GPRMC,120000,A,1000.00,S,17950.00,E,400,090,050324,010,E", "35000") +
                 LogRecord("$GPRMC,120100,A,1000.00,S,17958.00,E,400,090,050324,010,E", "35000") +
                 LogRecord("$GPRMC,120200,A,1000.00,S,17954.00,W,400,090,050324,010,E", "35000"));
    const QString out = path(QStringLiteral("dateline.png"));
    const ExportResult result = ExportLog(log, out);
    QVERIFY2(result.ok, qPrintable(result.error));
    const QImage image(out);
    QCOMPARE(image.size(), QSize(1200, 900));
    // The row through the middle of the track: its track colour must not reach the map's
    // left and right edges.
    int startY = -1;
    for (int y = 80; y < 600 && startY < 0; ++y) {
        for (int x = 100; x < 1170; ++x) {
            if ((image.pixel(x, y) & RGB_MASK) == 0x2e9e44) {
                startY = y;
                break;
            }
        }
    }
    QVERIFY(startY > 0);
    const int y = startY + 7; // the marker's centre row, on the track
    for (int x = 100; x < 130; ++x)
        QCOMPARE(image.pixel(x, y) & RGB_MASK, image.pixel(100, 100) & RGB_MASK);
}

void TestLogExport::pictureFacesNorth_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<int>("eastward"); // where the end lies from the start: 1, -1 or 0
    QTest::addColumn<int>("northward");

    auto flight = [](const char *from, const char *via, const char *to) {
        QByteArray log;
        int minute = 0;
        for (const char *position : {from, via, to}) {
            log += LogRecord("$GPRMC,1200" + QByteArray::number(minute++).rightJustified(2, '0') +
                                 ",A," + position + ",120,000,050324,003,W",
                             "3500");
        }
        return log;
    };
    QTest::newRow("northbound") << flight("4700.00,N,00800.00,E", "4705.00,N,00800.00,E",
                                          "4710.00,N,00800.00,E")
                                << 0 << 1;
    QTest::newRow("southbound") << flight("4710.00,N,00800.00,E", "4705.00,N,00800.00,E",
                                          "4700.00,N,00800.00,E")
                                << 0 << -1;
    QTest::newRow("eastbound") << flight("4700.00,N,00800.00,E", "4700.00,N,00805.00,E",
                                         "4700.00,N,00810.00,E")
                               << 1 << 0;
    QTest::newRow("westbound, south of the equator")
        << flight("3300.00,S,15110.00,E", "3300.00,S,15105.00,E", "3300.00,S,15100.00,E") << -1
        << 0;
}

// North is up and east is right: the end marker of a flight lies from its start marker
// the way the flight went.
void TestLogExport::pictureFacesNorth()
{
    QFETCH(QByteArray, log);
    QFETCH(int, eastward);
    QFETCH(int, northward);
    const QString in = path(QStringLiteral("straight.log"));
    WriteWholeFile(in, log);
    const QString out = path(QStringLiteral("straight.png"));
    const ExportResult result = ExportLog(in, out);
    QVERIFY2(result.ok, qPrintable(result.error));
    const QImage image(out);
    QVERIFY(!image.isNull());

    const QPointF start = ColourCentre(image, 0x2e9e44);
    const QPointF end = ColourCentre(image, 0xb8242a);
    QVERIFY(!start.isNull() && !end.isNull());
    const QPointF moved = end - start; // in pixels, y downwards
    const QString where = QStringLiteral("start (%1, %2), end (%3, %4)")
                              .arg(start.x())
                              .arg(start.y())
                              .arg(end.x())
                              .arg(end.y());
    // Far apart along the way flown, and not across it: the track fills the map.
    constexpr double kFar = 100;
    constexpr double kAcross = 30;
    if (northward != 0) {
        QVERIFY2(-moved.y() * northward > kFar, qPrintable(where));
        QVERIFY2(std::abs(moved.x()) < kAcross, qPrintable(where));
    } else {
        QVERIFY2(moved.x() * eastward > kFar, qPrintable(where));
        QVERIFY2(std::abs(moved.y()) < kAcross, qPrintable(where));
    }
}

// A recording's 55 records a minute share one time; at their own moments they fill the
// profile from its first point to its last, without a column left out.
void TestLogExport::pictureProfileFilled()
{
    const QString log = path(QStringLiteral("minutes.log"));
    WriteWholeFile(log, LoggedMinutes({20, 55, 55, 55, 55, 10},
                                      QDateTime(QDate(2024, 3, 5), QTime(9, 4), Qt::UTC)));
    const QString out = path(QStringLiteral("minutes.png"));
    const ExportResult result = ExportLog(log, out);
    QVERIFY2(result.ok, qPrintable(result.error));
    const QImage image(out);
    const QRectF area = TrackPicture::profileArea();
    // The altitudes climb from 3000 ft on a floor of 0 ft: the band just above the floor is
    // under the profile all the way along.
    const int bottom = int(area.bottom()) - 3;
    int empty = 0;
    QString firstEmpty;
    for (int x = int(area.left()) + 2; x <= int(area.right()) - 2; ++x) {
        if (NotBackground(image, QRect(x, bottom - 20, 1, 20), {kPanel, kGrid}).isNull()) {
            if (empty++ == 0)
                firstEmpty = QString::number(x);
        }
    }
    QVERIFY2(
        empty == 0,
        qPrintable(
            QStringLiteral("%1 empty columns, the first at x = %2").arg(empty).arg(firstEmpty)));
}

// Level flight at the highest altitude is drawn below the profile's frame, not on it.
void TestLogExport::pictureLevelFlightBelowTheFrame()
{
    const QString log = path(QStringLiteral("level.log"));
    // Within one minute, so that no time tick crosses the rows looked at.
    WriteWholeFile(log, LevelLog({40}, "10000"));
    const QString out = path(QStringLiteral("level.png"));
    const ExportResult result = ExportLog(log, out);
    QVERIFY2(result.ok, qPrintable(result.error));
    const QImage image(out);
    const QRectF area = TrackPicture::profileArea();
    // The rows just inside the frame's top, away from its corners.
    const QRect belowTheFrame(int(area.left()) + 10, int(area.top()) + 1, int(area.width()) - 20,
                              4);
    const QPoint found = NotBackground(image, belowTheFrame, {kPanel, kGrid});
    QVERIFY2(found.isNull(),
             qPrintable(QStringLiteral("the profile at (%1, %2)").arg(found.x()).arg(found.y())));
}

void TestLogExport::pictureLabelsInsideTheFrame_data()
{
    QTest::addColumn<QByteArray>("log");

    auto flight = [](const char *from, const char *to) {
        return LogRecord("$GPRMC,120000,A," + QByteArray(from) + ",120,000,050324,003,W", "3500") +
               LogRecord("$GPRMC,120100,A," + QByteArray(to) + ",120,000,050324,003,W", "3500");
    };
    QTest::newRow("westbound: the start by the east edge")
        << flight("4700.00,N,00810.00,E", "4700.00,N,00800.00,E");
    QTest::newRow("eastbound: the end by the east edge")
        << flight("4700.00,N,00800.00,E", "4700.00,N,00810.00,E");
    QTest::newRow("northbound: the end by the top")
        << flight("4700.00,N,00800.00,E", "4710.00,N,00800.00,E");
    QTest::newRow("southbound: the start by the top")
        << flight("4710.00,N,00800.00,E", "4700.00,N,00800.00,E");
    QTest::newRow("north-east: the end in the corner")
        << flight("4700.00,N,00800.00,E", "4710.00,N,00814.70,E");
}

// The "Start" and "End" labels stay inside the map's frame: the paper just outside it is
// bare on the sides where nothing else is drawn.
void TestLogExport::pictureLabelsInsideTheFrame()
{
    QFETCH(QByteArray, log);
    const QString in = path(QStringLiteral("straight.log"));
    WriteWholeFile(in, log);
    const QString out = path(QStringLiteral("straight.png"));
    const ExportResult result = ExportLog(in, out);
    QVERIFY2(result.ok, qPrintable(result.error));
    const QImage image(out);
    const QRect panel = PanelPixels(TrackPicture::mapArea());
    // Above the map, below the line of facts; and right of it, to the picture's edge.
    const QRect above(panel.left(), panel.top() - 10, panel.width(), 10);
    const QRect right(panel.right() + 1, panel.top(), image.width() - panel.right() - 1,
                      panel.height());
    for (const QRect &outside : {above, right}) {
        const QPoint found = NotBackground(image, outside, {kPaper});
        QVERIFY2(
            found.isNull(),
            qPrintable(
                QStringLiteral("ink outside the frame at (%1, %2)").arg(found.x()).arg(found.y())));
    }
}

// Each record as a receiver would have sent it: a GGA with the altitude in metres, then the
// logged RMC, each with its checksum and CR LF.
void TestLogExport::nmea()
{
    const QString out = path(QStringLiteral("flight.nmea"));
    const ExportResult result = ExportLog(fixture(), out);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.written, 4);
    QCOMPARE(result.skipped, 1);

    QString why;
    const std::optional<QList<QByteArray>> sentences = ReadCheckedNmea(ReadWholeFile(out), &why);
    QVERIFY2(sentences, qPrintable(why));
    // The first minute of the log ends one poll period before the minute change; every other
    // minute starts at it. The GGA copies the RMC's time and place.
    const QList<QByteArray> expected{
        "$GPGGA,235858.92,0000.60,S,00000.30,W,1,08,1.0,304.8,M,,M,,",
        "$GPRMC,235858.92,A,0000.60,S,00000.30,W,120,045.0,311224,003,W",
        "$GPGGA,235900.00,0000.00,N,00000.00,E,1,08,1.0,609.8,M,,M,,",
        "$GPRMC,235900.00,A,0000.00,N,00000.00,E,130,.5,311224,000,W",
        "$GPGGA,000000.00,0001.20,N,00001.50,E,1,08,1.0,,M,,M,,",
        "$GPRMC,000000.00,A,0001.20,N,00001.50,E,abc,090,010125,12.5,E",
        "$GPGGA,000100.00,0002.00,N,00002.00,E,1,08,1.0,-6.1,M,,M,,",
        "$GPRMC,000100.00,A,0002.00,N,00002.00,E,140,135.5,010125,1,E",
    };
    QCOMPARE(*sentences, expected);
}

// A log as the program records it: the seconds of every time 00, a record every 1.08 s.
// Read back with the seconds it was given, every record has a moment of its own, in order.
void TestLogExport::nmeaGivesEachRecordItsMoment()
{
    // A first minute cut short, full minutes, one with more records than fit 1.08 s apart,
    // and a last minute cut short, across midnight.
    const QList<int> minutes{20, 55, 56, 60, 10};
    const QByteArray bytes =
        LoggedMinutes(minutes, QDateTime(QDate(2024, 12, 31), QTime(23, 57), Qt::UTC));
    const QString log = path(QStringLiteral("minutes.log"));
    WriteWholeFile(log, bytes);
    const QString out = path(QStringLiteral("minutes.nmea"));
    const ExportResult result = ExportLog(log, out);
    QVERIFY2(result.ok, qPrintable(result.error));

    QString why;
    const std::optional<QList<QByteArray>> sentences = ReadCheckedNmea(ReadWholeFile(out), &why);
    QVERIFY2(sentences, qPrintable(why));
    QList<QDateTime> times;
    for (const QByteArray &sentence : *sentences) {
        const QList<QByteArray> fields = sentence.split(',');
        if (fields[0] != "$GPRMC")
            continue;
        // hhmmss.ss
        const QTime time =
            QTime::fromString(QString::fromLatin1(fields[1].left(6)), QStringLiteral("hhmmss"))
                .addMSecs(fields[1].mid(7).toInt() * 10);
        const QDate date =
            QDate::fromString(QString::fromLatin1(fields[9]), QStringLiteral("ddMMyy"))
                .addYears(100);
        QVERIFY2(time.isValid() && date.isValid(), sentence);
        times.append(QDateTime(date, time, Qt::UTC));
    }
    int total = 0;
    for (const int count : minutes)
        total += count;
    QCOMPARE(times.size(), total);
    QCOMPARE(times.first(), QDateTime(QDate(2024, 12, 31), QTime(23, 57, 38, 400), Qt::UTC));
    QCOMPARE(times[20], QDateTime(QDate(2024, 12, 31), QTime(23, 58), Qt::UTC));
    QCOMPARE(times.last(), QDateTime(QDate(2025, 1, 1), QTime(0, 1, 9, 720), Qt::UTC));
    for (qsizetype i = 1; i < times.size(); ++i)
        QVERIFY2(times[i - 1] < times[i], qPrintable(times[i].toString(Qt::ISODateWithMs)));
}

void TestLogExport::recordMilliseconds_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("first");       // the first minute of a longer log
    QTest::addColumn<QList<int>>("start"); // the first few moments
    QTest::addColumn<int>("last");

    // 1.08 s apart; a first minute ends one period before the minute change.
    QTest::newRow("nothing") << 0 << false << QList<int>{} << -1;
    QTest::newRow("one") << 1 << false << QList<int>{0} << 0;
    QTest::newRow("one, first minute") << 1 << true << QList<int>{58920} << 58920;
    QTest::newRow("three, first minute") << 3 << true << QList<int>{56760, 57840, 58920} << 58920;
    QTest::newRow("55") << 55 << false << QList<int>{0, 1080, 2160} << 58320;
    QTest::newRow("55, first minute") << 55 << true << QList<int>{600, 1680, 2760} << 58920;
    // 56 fit in a minute only from its start.
    QTest::newRow("56") << 56 << false << QList<int>{0, 1080, 2160} << 59400;
    QTest::newRow("56, first minute") << 56 << true << QList<int>{0, 1080, 2160} << 59400;
    // More share the minute evenly, to the hundredth of a second.
    QTest::newRow("57") << 57 << false << QList<int>{0, 1050, 2100} << 58940;
    QTest::newRow("57, first minute") << 57 << true << QList<int>{0, 1050, 2100} << 58940;
    QTest::newRow("120") << 120 << false << QList<int>{0, 500, 1000} << 59500;
    QTest::newRow("6000") << 6000 << false << QList<int>{0, 10, 20} << 59990;
}

void TestLogExport::recordMilliseconds()
{
    QFETCH(int, count);
    QFETCH(bool, first);
    QFETCH(QList<int>, start);
    QFETCH(int, last);
    const QList<int> moments =
        RecordMilliseconds(count, first ? MinuteInLog::First : MinuteInLog::Other);
    QCOMPARE(moments.size(), count);
    QCOMPARE(moments.first(start.size()), start);
    if (count > 0)
        QCOMPARE(moments.last(), last);
    // In order, each its own, inside the minute, in hundredths as an NMEA time has them.
    for (qsizetype i = 0; i < moments.size(); ++i) {
        QVERIFY(moments[i] >= 0 && moments[i] < 60000);
        QCOMPARE(moments[i] % 10, 0);
        if (i > 0)
            QVERIFY(moments[i - 1] < moments[i]);
    }
}

void TestLogExport::playbackMomentsAreTheExportsMoments_data()
{
    QTest::addColumn<QByteArray>("log");
    const auto at = [](int hour, int minute) {
        return QDateTime(QDate(2024, 3, 5), QTime(hour, minute), Qt::UTC);
    };
    QTest::newRow("as recorded") << LoggedMinutes({20, 55, 55, 10}, at(9, 4));
    QTest::newRow("one minute") << LoggedMinutes({7}, at(9, 4));
    QTest::newRow("one record") << LoggedMinutes({1}, at(9, 4));
    QTest::newRow("a minute spread") << LoggedMinutes({20, 70, 10}, at(9, 4));
    QTest::newRow("a spread first minute") << LoggedMinutes({70, 10}, at(9, 4));
    QTest::newRow("across midnight") << LoggedMinutes({20, 55, 10}, at(23, 58));
    QTest::newRow("clock set back") << LoggedMinutes({5}, at(10, 5)) +
                                           LoggedMinutes({5}, at(10, 4)) +
                                           LoggedMinutes({3}, at(10, 5));
    QTest::newRow("a long run without positions inside a minute")
        << LoggedMinutes({3}, at(9, 4)) + LogRecord("$GPRMC,junk", "1").repeated(1000) +
               LoggedMinutes({4, 2}, at(9, 4));
    QTest::newRow("unreadable records among them")
        << LogRecord("$GPRMC,junk", "1") + LoggedMinutes({3}, at(9, 4)) +
               LogRecord("$GPRMC,090400,A,,N,,W,,,050324,,", "2") +
               LoggedMinutes({4, 2}, at(9, 4)) + LogRecord("junk", "3");
}

// A playback reads a log record by record and sends each its own moment: the same moment
// the exports give it, though they see a whole minute at once.
void TestLogExport::playbackMomentsAreTheExportsMoments()
{
    QFETCH(QByteArray, log);
    const QString file = path(QStringLiteral("moments.log"));
    WriteWholeFile(file, log);
    QList<QDateTime> exported;
    const LogReading reading = ReadTimedPoints(file, [&exported](const TrackPoint &point) {
        exported.append(point.time);
        return true;
    });
    QVERIFY(reading.complete());

    LogReader reader(file);
    QVERIFY(reader.open());
    RecordMoments moments(file);
    QList<QDateTime> played;
    qint64 without = 0;
    QString sentence;
    QString altitude;
    while (reader.next(&sentence, &altitude)) {
        if (const std::optional<QDateTime> moment = moments.next())
            played.append(*moment);
        else
            ++without;
    }
    QVERIFY(!reader.fault());
    QCOMPARE(played, exported);
    QCOMPARE(without, reading.skipped);
}

// The playback never counts more than kMostCounted records ahead, so that no log, however
// made, is read through at once (a minute of millions of records, megabytes of records
// without a position). Past them a minute's hundredths would repeat anyway: the rest of the
// minute gets its last hundredth, so times never go back.
void TestLogExport::momentsOfAnOverfullMinute_data()
{
    constexpr int kOver = 30;
    const QDateTime at(QDate(2024, 3, 5), QTime(9, 4), Qt::UTC);
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QList<int>>("moments"); // milliseconds after 09:04, of the records with one
    QList<int> spread;
    for (int i = 0; i < RecordMoments::kMostCounted; ++i)
        spread.append(i * 10);
    QTest::newRow("too many records")
        << LoggedMinutes({int(RecordMoments::kMostCounted) + kOver, 3}, at)
        << spread + QList<int>(kOver, 59990) + QList<int>{60000, 61080, 62160};
    QTest::newRow("too long a run without positions")
        << LoggedMinutes({3}, at) +
               LogRecord("$GPRMC,junk", "1").repeated(RecordMoments::kMostCounted) +
               LoggedMinutes({2, 2}, at)
        << QList<int>{56760, 57840, 58920, 59990, 59990, 60000, 61080};
}

void TestLogExport::momentsOfAnOverfullMinute()
{
    QFETCH(QByteArray, log);
    QFETCH(QList<int>, moments);
    const QString file = path(QStringLiteral("overfull.log"));
    WriteWholeFile(file, log);
    LogReader reader(file);
    QVERIFY(reader.open());
    RecordMoments recordMoments(file);
    QList<int> played;
    const QDateTime minute(QDate(2024, 3, 5), QTime(9, 4), Qt::UTC);
    QString sentence;
    QString altitude;
    while (reader.next(&sentence, &altitude)) {
        if (const std::optional<QDateTime> moment = recordMoments.next())
            played.append(int(minute.msecsTo(*moment)));
    }
    QCOMPARE(played, moments);
}

// GPX and CSV give each record the moment the NMEA export gives it, to the hundredth; KML's
// start and end carry the first and the last.
void TestLogExport::mapsGiveEachRecordItsMoment_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("gpx") << "gpx";
    QTest::newRow("csv") << "csv";
    QTest::newRow("kml") << "kml";
}

void TestLogExport::mapsGiveEachRecordItsMoment()
{
    QFETCH(QString, format);
    // As recorded: 55 records a minute, each minute's sharing one time.
    const QList<int> minutes{20, 55, 55, 55, 10};
    const QString log = path(QStringLiteral("minutes.log"));
    WriteWholeFile(log, LoggedMinutes(minutes, QDateTime(QDate(2024, 3, 5), QTime(9, 4), Qt::UTC)));

    const QString nmeaOut = path(QStringLiteral("minutes.nmea"));
    QVERIFY(ExportLog(log, nmeaOut).ok);
    QString why;
    const std::optional<QList<QByteArray>> sentences =
        ReadCheckedNmea(ReadWholeFile(nmeaOut), &why);
    QVERIFY2(sentences, qPrintable(why));
    QStringList expected; // 2024-03-05T09:05:01.08Z from 050324 and 090501.08
    for (const QByteArray &sentence : *sentences) {
        const QList<QByteArray> f = sentence.split(',');
        if (f[0] == "$GPRMC")
            expected.append(
                QStringLiteral("20%1-%2-%3T%4:%5:%6Z")
                    .arg(QString::fromLatin1(f[9].mid(4, 2)), QString::fromLatin1(f[9].mid(2, 2)),
                         QString::fromLatin1(f[9].left(2)), QString::fromLatin1(f[1].left(2)),
                         QString::fromLatin1(f[1].mid(2, 2)), QString::fromLatin1(f[1].mid(4))));
    }
    QCOMPARE(expected.size(), 195);
    QCOMPARE(expected[20], u"2024-03-05T09:05:00.00Z");
    QCOMPARE(expected[21], u"2024-03-05T09:05:01.08Z");

    const QString out = path(QStringLiteral("minutes.") + format);
    const ExportResult result = ExportLog(log, out);
    QVERIFY2(result.ok, qPrintable(result.error));
    QStringList times;
    if (format == u"csv") {
        QStringList rows = QString::fromLatin1(ReadWholeFile(out)).split(QStringLiteral("\r\n"));
        rows.removeFirst();
        rows.removeLast();
        for (const QString &row : rows)
            times.append(row.section(QLatin1Char(','), 0, 0));
    } else {
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement &&
                (xml.name() == u"time" || xml.name() == u"when"))
                times.append(xml.readElementText());
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    }
    if (format == u"kml") {
        QCOMPARE(times, (QStringList{expected.first(), expected.last()}));
        return;
    }
    QCOMPARE(times, expected);
    // Each its own, in order: within a minute too.
    for (qsizetype i = 1; i < times.size(); ++i)
        QVERIFY2(times[i - 1] < times[i], qPrintable(times[i]));
}

void TestLogExport::spreadMinutesTold_data()
{
    QTest::addColumn<QList<int>>("minutes");
    QTest::addColumn<QString>("told"); // the "Spread:" line, or empty for none

    QTest::newRow("55 a minute") << QList<int>{20, 55, 55, 10} << QString();
    QTest::newRow("56 fit") << QList<int>{56, 56} << QString();
    QTest::newRow("one of 57") << QList<int>{20, 57, 10}
                               << "1 minute holds more than 56 records; they share it evenly";
    QTest::newRow("a paused simulator's first and last")
        << QList<int>{300, 55, 120}
        << "2 minutes hold more than 56 records; each minute's records share it evenly";
}

// `tavrin-log info` says when a minute's records were spread rather than 1.08 s apart.
void TestLogExport::spreadMinutesTold()
{
    QFETCH(QList<int>, minutes);
    QFETCH(QString, told);
    const QString log = path(QStringLiteral("minutes.log"));
    WriteWholeFile(log, LoggedMinutes(minutes, QDateTime(QDate(2024, 3, 5), QTime(9, 4), Qt::UTC)));
    LogSummary summary;
    const LogReading reading = SummarizeLog(log, &summary);
    QVERIFY(reading.complete());
    const QStringList lines = summary.report(QStringLiteral("minutes.log"), reading)
                                  .split(QLatin1Char('\n'))
                                  .filter(QRegularExpression(QStringLiteral("^Spread:")));
    if (told.isEmpty()) {
        QCOMPARE(lines, QStringList());
        return;
    }
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().section(QLatin1Char(':'), 1).trimmed(), told);
}

void TestLogExport::timeRunsOnAcrossMidnight_data()
{
    // Each minute of the log as "hhmm ddmmyy records", the time the simulator's and the
    // date the recording computer's.
    QTest::addColumn<QStringList>("minutes");
    QTest::addColumn<QString>("first"); // as exported
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("span"); // as `tavrin-log info` says it

    // 23:58:38.40 (20 records before the minute change) to 00:01:09.72 (10 from it).
    QTest::newRow("23:58 to 00:01, the date as it was")
        << QStringList{"2358 050324 20", "2359 050324 55", "0000 050324 55", "0001 050324 10"}
        << "2024-03-05T23:58:38.40Z"
        << "2024-03-06T00:01:09.72Z"
        << "0 h 02 min 31 s";
    QTest::newRow("23:58 to 00:01, the date turning at midnight")
        << QStringList{"2358 050324 20", "2359 050324 55", "0000 060324 55", "0001 060324 10"}
        << "2024-03-05T23:58:38.40Z"
        << "2024-03-06T00:01:09.72Z"
        << "0 h 02 min 31 s";
    // The computer's midnight an hour before the simulator's, as east of it.
    QTest::newRow("the date turning an hour before midnight")
        << QStringList{"2258 050324 20", "2259 060324 55", "2300 060324 55", "2301 060324 10"}
        << "2024-03-05T22:58:38.40Z"
        << "2024-03-05T23:01:09.72Z"
        << "0 h 02 min 31 s";
    QTest::newRow("the computer's clock set a day on mid-flight")
        << QStringList{"1000 050324 20", "1001 050324 55", "1002 060324 55", "1003 060324 10"}
        << "2024-03-05T10:00:38.40Z"
        << "2024-03-05T10:03:09.72Z"
        << "0 h 02 min 31 s";
    QTest::newRow("the simulator's clock set back")
        << QStringList{"1000 050324 20", "1001 050324 55", "0930 050324 55", "0931 050324 10"}
        << "2024-03-05T10:00:38.40Z"
        << "2024-03-05T09:31:09.72Z"
        << "-0 h 29 min 29 s (the clock went back)";
    QTest::newRow("back by 12 h: set back")
        << QStringList{"2200 050324 10", "1000 050324 10"} << "2024-03-05T22:00:49.20Z"
        << "2024-03-05T10:00:09.72Z"
        << "-12 h 00 min 39 s (the clock went back)";
    QTest::newRow("back by more than 12 h: the next day")
        << QStringList{"2200 050324 10", "0959 050324 10"} << "2024-03-05T22:00:49.20Z"
        << "2024-03-06T09:59:09.72Z"
        << "11 h 58 min 21 s";
    QTest::newRow("two midnights") << QStringList{"2359 050324 5", "0000 060324 5", "1200 060324 5",
                                                  "2359 060324 5", "0000 070324 5"}
                                   << "2024-03-05T23:59:54.60Z"
                                   << "2024-03-07T00:00:04.32Z"
                                   << "24 h 00 min 10 s";
}

// The exports and `tavrin-log info` follow the simulator's time forward across its
// midnight, whatever the recording computer's date did meanwhile.
void TestLogExport::timeRunsOnAcrossMidnight()
{
    QFETCH(QStringList, minutes);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, span);
    QByteArray bytes;
    int record = 0;
    for (const QString &minute : minutes) {
        const QStringList parts = minute.split(QLatin1Char(' '));
        for (int i = 0; i < parts[2].toInt(); ++i, ++record)
            bytes += LogRecord("$GPRMC," + parts[0].toLatin1() + "00,A,5110.00,N,00427.34,W,245," +
                                   "123.4," + parts[1].toLatin1() + ",003,W",
                               QByteArray::number(3000 + record));
    }
    const QString log = path(QStringLiteral("midnight.log"));
    WriteWholeFile(log, bytes);

    const QString csv = path(QStringLiteral("midnight.csv"));
    const ExportResult result = ExportLog(log, csv);
    QVERIFY2(result.ok, qPrintable(result.error));
    QStringList rows = QString::fromLatin1(ReadWholeFile(csv)).split(QStringLiteral("\r\n"));
    rows.removeFirst();
    rows.removeLast();
    QStringList times;
    for (const QString &row : rows)
        times.append(row.section(QLatin1Char(','), 0, 0));
    QCOMPARE(times.size(), record);
    QCOMPARE(times.first(), first);
    QCOMPARE(times.last(), last);
    const bool goesBack = span.endsWith(QLatin1String("(the clock went back)"));
    for (qsizetype i = 1; i < times.size() && !goesBack; ++i)
        QVERIFY2(times[i - 1] < times[i], qPrintable(times[i]));

    // The NMEA export's last sentence carries the same moment, date and all.
    const QString nmea = path(QStringLiteral("midnight.nmea"));
    QVERIFY(ExportLog(log, nmea).ok);
    const QList<QByteArray> rmc = ReadWholeFile(nmea).trimmed().split('\n').last().split(',');
    QCOMPARE(QStringLiteral("20%1-%2-%3T%4:%5:%6Z")
                 .arg(QString::fromLatin1(rmc[9].mid(4, 2)), QString::fromLatin1(rmc[9].mid(2, 2)),
                      QString::fromLatin1(rmc[9].left(2)), QString::fromLatin1(rmc[1].left(2)),
                      QString::fromLatin1(rmc[1].mid(2, 2)), QString::fromLatin1(rmc[1].mid(4))),
             last);

    LogSummary summary;
    const LogReading reading = SummarizeLog(log, &summary);
    QVERIFY(reading.complete());
    const QStringList spans = summary.report(QStringLiteral("midnight.log"), reading)
                                  .split(QLatin1Char('\n'))
                                  .filter(QRegularExpression(QStringLiteral("^Time span:")));
    QCOMPARE(spans.size(), 1);
    QCOMPARE(spans.first().section(QLatin1Char(':'), 1).trimmed(), span);
}

// A format named for the export wins over the extension of the output.
void TestLogExport::formatOverExtension()
{
    const QString out = path(QStringLiteral("flight.gpx"));
    const ExportResult result = ExportLog(fixture(), out, ExportFormat::Nmea);
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY(ReadWholeFile(out).startsWith("$GPGGA,235858.92,"));
}

void TestLogExport::formats_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("known");
    QTest::addColumn<int>("format");

    QTest::newRow("gpx") << "a.gpx" << true << int(ExportFormat::Gpx);
    QTest::newRow("upper case") << "A.KML" << true << int(ExportFormat::Kml);
    QTest::newRow("csv in a folder with a point") << "x.y/a.csv" << true << int(ExportFormat::Csv);
    QTest::newRow("png") << "a.png" << true << int(ExportFormat::Png);
    QTest::newRow("nmea") << "a.Nmea" << true << int(ExportFormat::Nmea);
    QTest::newRow("two extensions") << "a.gpx.txt" << false << 0;
    QTest::newRow("none") << "gpx" << false << 0;
    QTest::newRow("folder only") << "a.gpx/" << false << 0;
}

void TestLogExport::formats()
{
    QFETCH(QString, name);
    QFETCH(bool, known);
    QFETCH(int, format);
    const std::optional<ExportFormat> found = FormatForPath(name);
    QCOMPARE(found.has_value(), known);
    if (known)
        QCOMPARE(int(*found), format);
}

void TestLogExport::damagedLog_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("what");

    // After whole records were written, so a partial output would exist.
    for (const char *format : {"gpx", "kml", "csv", "png", "nmea"})
        QTest::addRow("ends inside a record, %s", format)
            << kFlightLogCutShort << QStringLiteral("out.") + QLatin1String(format) << "line 11"
            << "ends inside a record";
    const QByteArray two = kFlightLog.left(kFlightLog.indexOf("\"$GPRMC,2x"));
    QTest::newRow("sentence without its closing quote")
        << two + "\"$GPRMC,000000,A,0001.20,N,00001.50,E,130,090,010125,12.5,E\r\n\"3000\"\r\n"
        << "out.gpx"
        << "line 5"
        << "unclosed quote";
    QTest::newRow("altitude without its closing quote")
        << two + "\"$GPRMC,000000,A,0001.20,N,00001.50,E,130,090,010125,12.5,E\"\r\n\"3000\r\n"
        << "out.kml"
        << "line 6"
        << "unclosed quote";
    QTest::newRow("a line too long to be a field")
        << two + '"' + QByteArray(70 * 1024, 'x') + "\"\r\n\"3000\"\r\n"
        << "out.csv"
        << "line 5"
        << "too long";
    QTest::newRow("a lone sentence") << QByteArray("\"$GPRMC\"") << "out.png"
                                     << "line 1"
                                     << "ends inside a record";
}

void TestLogExport::damagedLog()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, out);
    QFETCH(QString, where);
    QFETCH(QString, what);
    const QString log = path(QStringLiteral("damaged.log"));
    WriteWholeFile(log, bytes);

    const ExportResult result = ExportLog(log, path(out));
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(log), qPrintable(result.error));
    QVERIFY2(result.error.contains(where + QLatin1Char(':')), qPrintable(result.error));
    QVERIFY2(result.error.contains(what), qPrintable(result.error));
    QCOMPARE(result.message(), result.error);
    // Neither the output nor a half-written temporary file is left.
    QCOMPARE(entries(), QStringList{QStringLiteral("damaged.log")});
}

void TestLogExport::failedExportKeepsExistingFile()
{
    const QString log = path(QStringLiteral("damaged.log"));
    WriteWholeFile(log, kFlightLogCutShort);
    const QString out = path(QStringLiteral("flight.gpx"));
    WriteWholeFile(out, "earlier export");

    QVERIFY(!ExportLog(log, out).ok);
    QCOMPARE(ReadWholeFile(out), QByteArray("earlier export"));
    QVERIFY(ExportLog(fixture(), out).ok);
    QVERIFY(ReadWholeFile(out).startsWith("<?xml"));
}

void TestLogExport::unwritableOutput()
{
    const QString out = path(QStringLiteral("no such folder/flight.gpx"));
    const ExportResult result = ExportLog(fixture(), out);
    QVERIFY(!result.ok);
    QVERIFY2(result.error.startsWith(out + QLatin1Char(':')), qPrintable(result.error));
}

void TestLogExport::diskFillsUp_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("room"); // bytes the output may take
    for (const char *name : {"out.gpx", "out.kml", "out.csv", "out.nmea"}) {
        QTest::addRow("%s, from the start", name) << QString::fromLatin1(name) << 0;
        QTest::addRow("%s, part of the way", name) << QString::fromLatin1(name) << 50000;
    }
    QTest::newRow("out.png") << QStringLiteral("out.png") << 1000;
}

// The system stops taking bytes part of the way through a write, as a disk does when it
// fills up: the export names the system's reason, never "Unknown error", and leaves
// nothing behind. A file size limit stands in for the disk (its reason: "File too large").
void TestLogExport::diskFillsUp()
{
    QFETCH(QString, name);
    QFETCH(int, room);
    QByteArray bytes;
    for (int i = 0; i < 3000; ++i) {
        const QByteArray time =
            QTime(10, 0).addSecs(i).toString(QStringLiteral("hhmmss")).toLatin1();
        bytes += LogRecord("$GPRMC," + time + ",A,5128.37,N,00427.34,W,245,123.4,050324,003,W",
                           QByteArray::number(1000 + i));
    }
    const QString log = path(QStringLiteral("long.log"));
    WriteWholeFile(log, bytes);
    const QString out = path(name);

    rlimit before{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN); // refused writes, not a signal
    rlimit limited = before;
    limited.rlim_cur = rlim_t(room);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const ExportResult result = ExportLog(log, out);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);

    QVERIFY(!result.ok);
    const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
    QVERIFY2(result.error == out + QStringLiteral(": cannot be written: ") + reason,
             qPrintable(result.error));
    QCOMPARE(entries(), QStringList{QStringLiteral("long.log")});
}

void TestLogExport::fullDevice_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"out.gpx", "out.kml", "out.csv", "out.png", "out.nmea"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// An output that names a device is written to, never replaced: /dev/full takes nothing
// and says why, as it does when a recording goes to it.
void TestLogExport::fullDevice()
{
    QFETCH(QString, name);
    const QFileInfo full(QStringLiteral("/dev/full"));
    if (!full.exists() || full.isFile())
        QSKIP("needs the /dev/full device");
    const QString out = path(name);
    QVERIFY(QFile::link(full.filePath(), out));
    const ExportResult result = ExportLog(fixture(), out);
    QVERIFY(!result.ok);
    QVERIFY2(result.error == out + QStringLiteral(": cannot be written: No space left on device"),
             qPrintable(result.error));
    QVERIFY(QFileInfo(QStringLiteral("/dev/full")).exists());
    QVERIFY(!QFileInfo(QStringLiteral("/dev/full")).isFile());
    QVERIFY(QFileInfo(out).isSymLink());
}

void TestLogExport::refusesToReplaceTheLog()
{
    // A log may have any name; exporting it onto itself would destroy it.
    const QString log = path(QStringLiteral("flight.csv"));
    WriteWholeFile(log, kFlightLog);
    const ExportResult result = ExportLog(log, log);
    QVERIFY(!result.ok);
    QCOMPARE(ReadWholeFile(log), kFlightLog);
    QVERIFY(!ExportLog(log, m_dir->path() + QStringLiteral("/./flight.csv")).ok);
    QCOMPARE(ReadWholeFile(log), kFlightLog);
}

void TestLogExport::emptyLog_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("out");
    QTest::addColumn<qint64>("written");

    const QByteArray unreadable =
        LogRecord("$GPRMC,2x5900,A,0000.30,N,00000.30,E,130,.5,311224,000,W", "2100");
    // A log without a readable position is the same case in every format: an empty track,
    // still a valid file, and a picture that says there is nothing to draw.
    for (const char *format : {"gpx", "kml", "csv", "png", "nmea"}) {
        const QString out = QStringLiteral("out.") + QLatin1String(format);
        QTest::addRow("empty, %s", format) << QByteArray() << out << qint64(0);
        QTest::addRow("nothing readable, %s", format) << unreadable << out << qint64(0);
    }
    QTest::newRow("one point, kml")
        << kFlightLog.left(kFlightLog.indexOf("\"$GPRMC,235900")) << "out.kml" << qint64(1);
}

void TestLogExport::emptyLog()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, out);
    QFETCH(qint64, written);
    const QString log = path(QStringLiteral("short.log"));
    WriteWholeFile(log, bytes);
    const ExportResult result = ExportLog(log, path(out));
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.written, written);
    QVERIFY(QFile::exists(path(out)));
    if (out.endsWith(QLatin1String(".csv"))) {
        QCOMPARE(ReadWholeFile(path(out)),
                 QByteArray("time_utc,latitude,longitude,speed_kn,track_deg,variation_deg,"
                            "altitude_ft\r\n"));
        return;
    }
    if (out.endsWith(QLatin1String(".nmea"))) {
        QCOMPARE(ReadWholeFile(path(out)), QByteArray());
        return;
    }
    if (out.endsWith(QLatin1String(".png"))) {
        QCOMPARE(QImage(path(out)).size(), QSize(1200, 900));
        return;
    }
    QFile file(path(out));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    while (!xml.atEnd())
        xml.readNext();
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
}

void TestLogExport::skippedRecordsKept()
{
    QByteArray bytes;
    constexpr int kBad = 25;
    for (int i = 0; i < kBad; ++i)
        bytes += LogRecord("$GPRMC,2x5900,A,0000.30,N,00000.30,E,130,.5,311224,000,W", "2100");
    bytes += kFlightLog;
    const QString log = path(QStringLiteral("mixed.log"));
    WriteWholeFile(log, bytes);

    const ExportResult result = ExportLog(log, path(QStringLiteral("out.csv")));
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.written, 4);
    QCOMPARE(result.skipped, kBad + 1);
    // Only the first few are kept for messages, however many there are.
    QCOMPARE(result.firstSkipped.size(), LogReading::kSkippedKept);
    for (qsizetype i = 0; i < result.firstSkipped.size(); ++i) {
        QCOMPARE(result.firstSkipped[i].line, 2 * i + 1);
        QVERIFY2(result.firstSkipped[i].why.contains(QLatin1String("time")),
                 qPrintable(result.firstSkipped[i].why));
    }
    QVERIFY2(result.message().contains(QLatin1String("26 records were skipped")),
             qPrintable(result.message()));
}

void TestLogExport::summary()
{
    LogSummary summary;
    const LogReading reading = SummarizeLog(fixture(), &summary);
    QVERIFY(reading.complete());
    QCOMPARE(reading.records, 5);
    QCOMPARE(reading.points, 4);
    QCOMPARE(reading.skipped, 1);
    QCOMPARE(reading.firstSkipped.first().line, 5);
    QCOMPARE(summary.firstTime(), QDateTime(QDate(2024, 12, 31), QTime(23, 58, 58, 920), Qt::UTC));
    QCOMPARE(summary.lastTime(), QDateTime(QDate(2025, 1, 1), QTime(0, 1), Qt::UTC));
    // The point without altitude counts for neither end.
    QCOMPARE(summary.highestFt(), 2000.5);
    QCOMPARE(summary.lowestFt(), -20.0);
    double distance = 0;
    for (qsizetype i = 1; i < kPoints.size(); ++i)
        distance += GreatCircleNm(kPoints[i - 1].latitude, kPoints[i - 1].longitude,
                                  kPoints[i].latitude, kPoints[i].longitude);
    QVERIFY(near(summary.distanceNm(), distance, 1e-9));
    QVERIFY(near(summary.south(), -0.01, 1e-12));
    QVERIFY(near(summary.north(), 2 / 60.0, 1e-12));
    QVERIFY(near(summary.west(), -0.005, 1e-12));
    QVERIFY(near(summary.east(), 2 / 60.0, 1e-12));
    QVERIFY(!summary.crossesAntimeridian());
}

// The GGA sentence on the network and the export read a logged altitude by one rule: each
// point whose altitude went out in a GGA has its <ele>, with the same metres.
void TestLogExport::altitudesAsTheNetworkSentThem()
{
    const QList<QByteArray> altitudes = {"1e3", "+3500", "3500", "1e-400", "1e400", "FL350"};
    QByteArray bytes;
    QList<QByteArray> ggaMetres;
    for (qsizetype i = 0; i < altitudes.size(); ++i) {
        const QByteArray rmc = "$GPRMC,0900" + QByteArray::number(i).rightJustified(2, '0') +
                               ",A,5128.37,N,00427.34,W,245,123.4,050324,003,W";
        bytes += LogRecord(rmc, altitudes[i]);
        ggaMetres.append(GgaSentence(rmc, altitudes[i]).value_or("").split(',').value(9));
    }
    QCOMPARE(ggaMetres, (QList<QByteArray>{"304.8", "1066.8", "1066.8", "0.0", "", ""}));
    const QString log = path(QStringLiteral("heights.log"));
    WriteWholeFile(log, bytes);
    const QString out = path(QStringLiteral("heights.gpx"));
    const ExportResult result = ExportLog(log, out);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.written, int(altitudes.size()));

    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QList<QByteArray> eles;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"trkpt")
            eles.append(QByteArray());
        else if (xml.name() == u"ele" && !eles.isEmpty())
            eles.last() = xml.readElementText().toLatin1();
    }
    QCOMPARE(eles.size(), altitudes.size());
    for (qsizetype i = 0; i < eles.size(); ++i) {
        const QByteArray at = "point " + QByteArray::number(i);
        QVERIFY2(eles[i].isEmpty() == ggaMetres[i].isEmpty(), at + " ele " + eles[i]);
        if (!eles[i].isEmpty())
            QVERIFY2(near(eles[i].toDouble(), ggaMetres[i].toDouble(), 0.05),
                     at + " ele " + eles[i]);
    }
}

// The altitude grid has a handful of lines whatever the altitudes: a log of nonsense
// heights still gives its picture (a grid counted out in 50,000 ft steps never would).
void TestLogExport::pictureOfAnyAltitude_data()
{
    QTest::addColumn<QByteArray>("low");
    QTest::addColumn<QByteArray>("high");
    QTest::newRow("ten thousand million feet") << QByteArray("0") << QByteArray("10000000000");
    QTest::newRow("eighteen digits") << QByteArray("0") << QByteArray("123456789012345678");
    QTest::newRow("both ends far out") << QByteArray("-1e300") << QByteArray("1e300");
    QTest::newRow("largest doubles")
        << QByteArray("-1.7976931348623157e308") << QByteArray("1.7976931348623157e308");
    QTest::newRow("one huge, one tiny") << QByteArray("1e-400") << QByteArray("1e308");
}

void TestLogExport::pictureOfAnyAltitude()
{
    QFETCH(QByteArray, low);
    QFETCH(QByteArray, high);
    const QString log = path(QStringLiteral("high.log"));
    WriteWholeFile(
        log, LogRecord("$GPRMC,120000,A,5100.00,N,00100.00,W,400,090,050324,010,E", low) +
                 LogRecord("$GPRMC,120100,A,5101.00,N,00100.00,W,400,090,050324,010,E", high));
    const QString out = path(QStringLiteral("high.png"));
    const ExportResult result = ExportLog(log, out);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.written, 2);
    QCOMPARE(QImage(out).size(), QSize(1200, 900));
}

// The export tells its progress point by point, the picture through both its readings;
// a cancel stops it, with no new file and a file already there as it was.
void TestLogExport::progressAndCancel_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<qint64>("calls"); // of progress, when it lets the export run through
    QTest::newRow("GPX, new") << "flight.gpx" << false << qint64(kPoints.size());
    QTest::newRow("KML over a file") << "flight.kml" << true << qint64(kPoints.size());
    QTest::newRow("CSV over a file") << "flight.csv" << true << qint64(kPoints.size());
    QTest::newRow("picture over a file") << "flight.png" << true << qint64(2 * kPoints.size());
}

void TestLogExport::progressAndCancel()
{
    QFETCH(QString, name);
    QFETCH(bool, existing);
    QFETCH(qint64, calls);
    const QString log = fixture();
    const QString out = path(name);
    const QByteArray before = "an earlier export";
    if (existing)
        WriteWholeFile(out, before);
    const QStringList entriesBefore = entries();

    // Cancelled at each point in turn: nothing changes.
    for (qint64 stop = 1; stop <= calls; ++stop) {
        QList<qint64> told;
        const ExportResult result = ExportLog(log, out, [&](qint64 points) {
            told << points;
            return points < stop;
        });
        QVERIFY(!result.ok);
        QVERIFY(result.cancelled);
        QCOMPARE(told.size(), stop);
        QCOMPARE(entries(), entriesBefore);
        if (existing)
            QCOMPARE(ReadWholeFile(out), before);
    }

    QList<qint64> told;
    const ExportResult result = ExportLog(log, out, [&](qint64 points) {
        told << points;
        return true;
    });
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY(!result.cancelled);
    QCOMPARE(told.size(), calls);
    for (qsizetype i = 0; i < told.size(); ++i)
        QCOMPARE(told.at(i), i + 1);
    QVERIFY(ReadWholeFile(out) != before);
}

QTEST_MAIN(TestLogExport)
#include "tst_logexport.moc"
