/*
 * Writes a sequence of TrackPoints as GPX, KML or CSV behind the one TrackWriter interface. A
 * caller gets a writer from a Make function, calls begin once with a title, calls add for each
 * point in order, then calls finish, and checks failed at the end. The GPX and KML writers stream
 * XML through a QXmlStreamWriter on the device and report its error state. The CSV writer writes
 * bytes itself and remembers the first short write. All three writers format numbers with
 * DecimalText and times with timeText; GPX and KML give altitude in metres and GPX gives speed in
 * metres per second, while CSV keeps the logged units.
 */
#include "logs/TrackWriter.h"

#include "logs/TrackPoint.h"

#include <QIODevice>
#include <QXmlStreamWriter>

#include <cmath>
#include <optional>

namespace {

const QString kGpxNamespace = QStringLiteral("http://www.topografix.com/GPX/1/1");
const QString kTpxNamespace =
    QStringLiteral("http://www.garmin.com/xmlschemas/TrackPointExtension/v2");
const QString kXsiNamespace = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
const QString kSchemaLocations =
    QStringLiteral("http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd "
                   "http://www.garmin.com/xmlschemas/TrackPointExtension/v2 "
                   "http://www.garmin.com/xmlschemas/TrackPointExtensionv2.xsd");
const QString kKmlNamespace = QStringLiteral("http://www.opengis.net/kml/2.2");

// Six places are a tenth of a metre, far finer than the hundredth of a minute (18 m)
// a log holds.
constexpr int kDegreePlaces = 6;
// Three places are used for speeds, angles and CSV values, and two for altitudes in metres.
constexpr int kValuePlaces = 3;
constexpr int kMetrePlaces = 2;
// KML colours are aabbggrr.
const QString kTrackColour = QStringLiteral("ff1f6fe0");
constexpr int kTrackWidth = 3;

// 2024-03-05T09:05:01.08Z: a record's moment is whole hundredths of a second.
QString timeText(const QDateTime &time)
{
    // Milliseconds are cut to hundredths, not rounded: 80 ms gives 08 and 999 ms gives 99. Z is
    // added without any conversion, so the time must already be UTC, as ReadTrackPoint makes it.
    return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.")) +
           QString::number(time.time().msec() / 10).rightJustified(2, QLatin1Char('0')) +
           QLatin1Char('Z');
}

// 0 up to 360, as GPX and its extensions want angles.
double angle360(double degrees)
{
    // fmod keeps the sign of its argument, so -3.1 stays -3.1 here and is lifted to 356.9; 360
    // itself becomes 0.
    const double a = std::fmod(degrees, 360.0);
    return a < 0 ? a + 360.0 : a;
}

class GpxWriter : public TrackWriter
{
public:
    GpxWriter(QIODevice *device, const QString &creator)
        : m_xml(device)
        , m_creator(creator)
    {
        m_xml.setAutoFormatting(true);
        m_xml.setAutoFormattingIndent(1);
    }

    // The namespaces are declared before the root element, so their declarations land on gpx. The
    // title is written twice, as the metadata name and as the track name. trk and trkseg are left
    // open for add.
    void begin(const QString &title) override
    {
        m_xml.writeStartDocument();
        m_xml.writeDefaultNamespace(kGpxNamespace);
        m_xml.writeNamespace(kXsiNamespace, QStringLiteral("xsi"));
        m_xml.writeNamespace(kTpxNamespace, QStringLiteral("gpxtpx"));
        m_xml.writeStartElement(kGpxNamespace, QStringLiteral("gpx"));
        m_xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.1"));
        m_xml.writeAttribute(QStringLiteral("creator"), m_creator);
        m_xml.writeAttribute(kXsiNamespace, QStringLiteral("schemaLocation"), kSchemaLocations);
        m_xml.writeStartElement(kGpxNamespace, QStringLiteral("metadata"));
        m_xml.writeTextElement(kGpxNamespace, QStringLiteral("name"), title);
        m_xml.writeEndElement();
        m_xml.writeStartElement(kGpxNamespace, QStringLiteral("trk"));
        m_xml.writeTextElement(kGpxNamespace, QStringLiteral("name"), title);
        m_xml.writeStartElement(kGpxNamespace, QStringLiteral("trkseg"));
    }

    void add(const TrackPoint &point) override
    {
        // The order of the children is fixed by the schema: ele, time, magvar, extensions.
        m_xml.writeStartElement(kGpxNamespace, QStringLiteral("trkpt"));
        m_xml.writeAttribute(QStringLiteral("lat"), DecimalText(point.latitude, kDegreePlaces));
        m_xml.writeAttribute(QStringLiteral("lon"), DecimalText(point.longitude, kDegreePlaces));
        // ele is written only when the altitude is known.
        if (point.hasAltitude())
            m_xml.writeTextElement(kGpxNamespace, QStringLiteral("ele"),
                                   DecimalText(point.altitude * kMetresPerFoot, kMetrePlaces));
        m_xml.writeTextElement(kGpxNamespace, QStringLiteral("time"), timeText(point.time));
        // A westerly variation of -3.1 is written as 356.9.
        if (point.hasVariation())
            m_xml.writeTextElement(kGpxNamespace, QStringLiteral("magvar"),
                                   DecimalText(angle360(point.variation), kValuePlaces));
        // The extensions block is left out when neither speed nor track is known. Speed is
        // converted to metres per second: 10 knots becomes 5.144.
        if (point.hasSpeed() || point.hasTrack()) {
            m_xml.writeStartElement(kGpxNamespace, QStringLiteral("extensions"));
            m_xml.writeStartElement(kTpxNamespace, QStringLiteral("TrackPointExtension"));
            if (point.hasSpeed())
                m_xml.writeTextElement(
                    kTpxNamespace, QStringLiteral("speed"),
                    DecimalText(point.speed * kMetresPerSecondPerKnot, kValuePlaces));
            if (point.hasTrack())
                m_xml.writeTextElement(kTpxNamespace, QStringLiteral("course"),
                                       DecimalText(angle360(point.track), kValuePlaces));
            m_xml.writeEndElement();
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement();
    }

    // writeEndDocument closes every element left open, which here means trkseg, trk and gpx from
    // begin.
    void finish() override { m_xml.writeEndDocument(); }
    // QXmlStreamWriter's error state is set when a write to the device fails.
    bool failed() const override { return m_xml.hasError(); }

private:
    QXmlStreamWriter m_xml;
    QString m_creator;
};

class KmlWriter : public TrackWriter
{
public:
    explicit KmlWriter(QIODevice *device)
        : m_xml(device)
    {
        m_xml.setAutoFormatting(true);
        m_xml.setAutoFormattingIndent(1);
    }

    // Writes the document name and the "flight" line style, leaving kml and Document open. The
    // title is kept for the line's Placemark, which add opens later.
    void begin(const QString &title) override
    {
        m_xml.writeStartDocument();
        m_xml.writeDefaultNamespace(kKmlNamespace);
        m_xml.writeStartElement(kKmlNamespace, QStringLiteral("kml"));
        m_xml.writeStartElement(kKmlNamespace, QStringLiteral("Document"));
        m_xml.writeTextElement(kKmlNamespace, QStringLiteral("name"), title);
        m_xml.writeStartElement(kKmlNamespace, QStringLiteral("Style"));
        m_xml.writeAttribute(QStringLiteral("id"), QStringLiteral("flight"));
        m_xml.writeStartElement(kKmlNamespace, QStringLiteral("LineStyle"));
        m_xml.writeTextElement(kKmlNamespace, QStringLiteral("color"), kTrackColour);
        m_xml.writeTextElement(kKmlNamespace, QStringLiteral("width"),
                               QString::number(kTrackWidth));
        m_xml.writeEndElement();
        m_xml.writeEndElement();
        m_title = title;
    }

    void add(const TrackPoint &point) override
    {
        // A line needs two points, so the first waits for the second.
        if (!m_first) {
            m_first = point;
            return;
        }
        // The line's Placemark and the held first point are written only when the second point
        // arrives, so a track of one point gets no LineString.
        if (!m_lineStarted) {
            startLine();
            writeCoordinates(*m_first);
        }
        writeCoordinates(point);
        // m_last is set only from the second point on, so a lone point gets a Start placemark and
        // no End placemark.
        m_last = point;
    }

    void finish() override
    {
        // These three ends match what startLine opened, so the Start and End placemarks become
        // siblings of the line inside Document.
        if (m_lineStarted) {
            m_xml.writeEndElement(); // coordinates
            m_xml.writeEndElement(); // LineString
            m_xml.writeEndElement(); // Placemark
        }
        if (m_first)
            writePlacemark(QStringLiteral("Start"), *m_first);
        if (m_last)
            writePlacemark(QStringLiteral("End"), *m_last);
        // This also closes the Document and kml elements left open by begin.
        m_xml.writeEndDocument();
    }

    bool failed() const override { return m_xml.hasError(); }

private:
    // coordinates is left open after a newline, so each call to writeCoordinates appends one line
    // of text inside it.
    void startLine()
    {
        m_lineStarted = true;
        m_xml.writeStartElement(kKmlNamespace, QStringLiteral("Placemark"));
        m_xml.writeTextElement(kKmlNamespace, QStringLiteral("name"), m_title);
        m_xml.writeTextElement(kKmlNamespace, QStringLiteral("styleUrl"),
                               QStringLiteral("#flight"));
        m_xml.writeStartElement(kKmlNamespace, QStringLiteral("LineString"));
        m_xml.writeTextElement(kKmlNamespace, QStringLiteral("altitudeMode"),
                               QStringLiteral("absolute"));
        m_xml.writeStartElement(kKmlNamespace, QStringLiteral("coordinates"));
        m_xml.writeCharacters(QStringLiteral("\n"));
    }

    // lon,lat[,metres]: a point without an altitude is left to the viewer's ground.
    static QString coordinates(const TrackPoint &point)
    {
        QString text = DecimalText(point.longitude, kDegreePlaces) + QLatin1Char(',') +
                       DecimalText(point.latitude, kDegreePlaces);
        if (point.hasAltitude())
            text += QLatin1Char(',') + DecimalText(point.altitude * kMetresPerFoot, kMetrePlaces);
        return text;
    }

    void writeCoordinates(const TrackPoint &point)
    {
        m_xml.writeCharacters(coordinates(point) + QLatin1Char('\n'));
    }

    // A named point with a timestamp. It uses the same coordinates text as the line, so a point
    // without an altitude has only two values here.
    void writePlacemark(const QString &name, const TrackPoint &point)
    {
        m_xml.writeStartElement(kKmlNamespace, QStringLiteral("Placemark"));
        m_xml.writeTextElement(kKmlNamespace, QStringLiteral("name"), name);
        m_xml.writeStartElement(kKmlNamespace, QStringLiteral("TimeStamp"));
        m_xml.writeTextElement(kKmlNamespace, QStringLiteral("when"), timeText(point.time));
        m_xml.writeEndElement();
        m_xml.writeStartElement(kKmlNamespace, QStringLiteral("Point"));
        m_xml.writeTextElement(kKmlNamespace, QStringLiteral("altitudeMode"),
                               QStringLiteral("absolute"));
        m_xml.writeTextElement(kKmlNamespace, QStringLiteral("coordinates"), coordinates(point));
        m_xml.writeEndElement();
        m_xml.writeEndElement();
    }

    QXmlStreamWriter m_xml;
    QString m_title;
    std::optional<TrackPoint> m_first;
    std::optional<TrackPoint> m_last;
    // Records whether the Placemark, LineString and coordinates elements are open and must be
    // closed by finish.
    bool m_lineStarted = false;
};

class CsvWriter : public TrackWriter
{
public:
    explicit CsvWriter(QIODevice *device)
        : m_device(device)
    {}

    // The title is not used. The header names each column and its unit, and rows end in CRLF.
    void begin(const QString &) override
    {
        write("time_utc,latitude,longitude,speed_kn,track_deg,variation_deg,altitude_ft\r\n");
    }

    void add(const TrackPoint &point) override
    {
        // An unknown value is an empty cell.
        auto cell = [](bool known, double value) {
            return known ? DecimalText(value, kValuePlaces) : QString();
        };
        // Latitude and longitude get six places and the other values three. A point that has only
        // a time and a position ends with four empty cells, such as "…,48.1173,11.5166,,,,".
        const QString row = timeText(point.time) + QLatin1Char(',') +
                            DecimalText(point.latitude, kDegreePlaces) + QLatin1Char(',') +
                            DecimalText(point.longitude, kDegreePlaces) + QLatin1Char(',') +
                            cell(point.hasSpeed(), point.speed) + QLatin1Char(',') +
                            cell(point.hasTrack(), point.track) + QLatin1Char(',') +
                            cell(point.hasVariation(), point.variation) + QLatin1Char(',') +
                            cell(point.hasAltitude(), point.altitude) + QStringLiteral("\r\n");
        // The row holds only digits, signs, points, commas and the ASCII characters of timeText,
        // so Latin-1 loses nothing.
        write(row.toLatin1());
    }

    void finish() override {}
    bool failed() const override { return m_failed; }

private:
    // After the first short or failed write nothing more is sent, so failed stays true and every
    // later row is dropped.
    void write(const QByteArray &bytes)
    {
        if (!m_failed && m_device->write(bytes) != bytes.size())
            m_failed = true;
    }

    QIODevice *m_device;
    bool m_failed = false;
};

} // namespace

// Formats with a fixed number of places, then drops trailing zeros and a bare point: 5.100 becomes
// 5.1 and 3.000 becomes 3. -0.0004 at three places prints as -0.000, shrinks to -0 and is written
// as 0. Text with no point, as with zero places, keeps its zeros, so 100 stays 100.
QString DecimalText(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

// The writer keeps the device pointer without owning it, so the device must outlive the writer.
std::unique_ptr<TrackWriter> MakeGpxWriter(QIODevice *device, const QString &creator)
{
    return std::make_unique<GpxWriter>(device, creator);
}

std::unique_ptr<TrackWriter> MakeKmlWriter(QIODevice *device)
{
    return std::make_unique<KmlWriter>(device);
}

std::unique_ptr<TrackWriter> MakeCsvWriter(QIODevice *device)
{
    return std::make_unique<CsvWriter>(device);
}
