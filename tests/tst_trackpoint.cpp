/*
 * Tests, through Qt's data-driven QTest, several parts of the log code: reading a position
 * sentence and an altitude text into a TrackPoint, the number rule behind its fields, the
 * great-circle distance, and what LogSummary works out from the points added to it. Each *_data
 * slot builds named rows of inputs and expected values. Its partner slot runs once per row: it
 * fetches the row, calls the code under test and compares the results. Readable rows check every
 * field and also the time read on its own. Unreadable rows check that nothing comes back and that
 * the reason names the bad field. Summary tests feed points through add() and then read the box or
 * the report text.
 */
#include "logs/LogSummary.h"
#include "logs/TrackPoint.h"

#include "feed/PositionSentence.h"

#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <numbers>
#include <utility>

namespace {

// Rows use this where a field must stay unknown. sameValue's NaN branch is what matches it against
// the value that was read.
constexpr double kNaN = TrackPoint::kUnknown;
// Finer than the hundredth of a minute a log holds.
constexpr double kDegreeTolerance = 1e-9;

// Expected times are built with Qt::UTC, because readablePositions also checks that the read time
// carries that spec and not local time.
QDateTime utc(int year, int month, int day, int h, int m, int s)
{
    return QDateTime(QDate(year, month, day), QTime(h, m, s), Qt::UTC);
}

// Equal, or both unknown.
bool sameValue(double actual, double expected)
{
    // A NaN equals nothing, so an unknown expectation is met only when the read value is NaN as
    // well.
    if (std::isnan(expected))
        return std::isnan(actual);
    // The tolerance absorbs the rounding of minutes/60, such as 28.37/60, which need not give the
    // same double as the reader's own arithmetic.
    return std::abs(actual - expected) < kDegreeTolerance;
}

bool negativeZero(double value)
{
    // -0.0 == 0 holds, so only the sign bit tells a negative zero apart.
    return value == 0 && std::signbit(value);
}

} // namespace

class TestTrackPoint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readablePositions_data();
    void readablePositions();
    void unreadablePositions_data();
    void unreadablePositions();
    void sentenceNumber_data();
    void sentenceNumber();
    void greatCircle_data();
    void greatCircle();
    void boundingBox_data();
    void boundingBox();
    void timeSpan_data();
    void timeSpan();
};

void TestTrackPoint::readablePositions_data()
{
    // Rows fill these columns by position and by type. Each row must stream nine values in this
    // order, with doubles written as 3500.0 rather than as int 3500.
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("altitude");
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("speed");
    QTest::addColumn<double>("track");
    QTest::addColumn<double>("variation");
    QTest::addColumn<double>("altitudeFt");

    // Worked example: 5128.37,N is 51 degrees and 28.37 minutes, 51 + 28.37/60 ≈ 51.47283.
    // 00427.34,W comes out negative, variation 003,W becomes -3.0, and 050324 is read as day,
    // month, year.
    QTest::newRow("north and west") << "$GPRMC,090500,A,5128.37,N,00427.34,W,245,123.4,050324,003,W"
                                    << "3500" << utc(2024, 3, 5, 9, 5, 0) << 51 + 28.37 / 60
                                    << -(4 + 27.34 / 60) << 245.0 << 123.4 << -3.0 << 3500.0;
    // The signs flip the other way: S makes the latitude negative, E keeps the longitude and the
    // 12.5 variation positive, and 311224 is the last day of the year.
    QTest::newRow("south and east, last second of the year")
        << "$GPRMC,235959,A,3356.70,S,15112.60,E,0,001.5,311224,12.5,E"
        << "21" << utc(2024, 12, 31, 23, 59, 59) << -(33 + 56.7 / 60) << 151 + 12.6 / 60 << 0.0
        << 1.5 << 12.5 << 21.0;
    QTest::newRow("midnight of a new day")
        << "$GPRMC,000000,A,5128.37,N,00427.34,W,245,123.4,010125,003,W"
        << "3500" << utc(2025, 1, 1, 0, 0, 0) << 51 + 28.37 / 60 << -(4 + 27.34 / 60) << 245.0
        << 123.4 << -3.0 << 3500.0;
    QTest::newRow("leap day") << "$GPRMC,120000,A,5128.37,N,00427.34,W,245,123.4,290224,003,W"
                              << "3500" << utc(2024, 2, 29, 12, 0, 0) << 51 + 28.37 / 60
                              << -(4 + 27.34 / 60) << 245.0 << 123.4 << -3.0 << 3500.0;
    // Zeros on the S and W sides must read as plain 0; readablePositions checks this against -0.
    QTest::newRow("on the equator and the prime meridian")
        << "$GPRMC,090500,A,0000.00,S,00000.00,W,245,000,050324,000,W"
        << "0" << utc(2024, 3, 5, 9, 5, 0) << 0.0 << 0.0 << 245.0 << 0.0 << 0.0 << 0.0;
    // 0000.01,S is a hundredth of a minute south, -0.01/60 degree. 00000.60,E is 0.6 minutes,
    // which is 0.01 degree. The track ".5" starts with a point.
    QTest::newRow("just south of the equator, just east of the meridian")
        << "$GPRMC,090500,A,0000.01,S,00000.60,E,245,.5,050324,003,E"
        << "12" << utc(2024, 3, 5, 9, 5, 0) << -0.01 / 60 << 0.01 << 245.0 << 0.5 << 3.0 << 12.0;
    QTest::newRow("just north of the equator, just west of the meridian")
        << "$GPRMC,090500,A,0000.01,N,00000.60,W,245,359.9,050324,003,E"
        << "12" << utc(2024, 3, 5, 9, 5, 0) << 0.01 / 60 << -0.01 << 245.0 << 359.9 << 3.0 << 12.0;
    // The limits 90 and 180 are themselves readable; unreadablePositions shows that a hundredth of
    // a minute more is not.
    QTest::newRow("pole and antimeridian")
        << "$GPRMC,090500,A,9000.00,N,18000.00,W,245,123.4,050324,003,W"
        << "3500" << utc(2024, 3, 5, 9, 5, 0) << 90.0 << -180.0 << 245.0 << 123.4 << -3.0 << 3500.0;
    // The two digits before the point are the minutes and the rest are degrees: "128.37" gives 1 +
    // 28.37/60, and "0427" gives 4 + 27/60 with no fraction.
    QTest::newRow("degrees without filling, minutes without decimals")
        << "$GPRMC,090500,A,128.37,N,0427,E,245,123.4,050324,003,W"
        << "3500" << utc(2024, 3, 5, 9, 5, 0) << 1 + 28.37 / 60 << 4 + 27 / 60.0 << 245.0 << 123.4
        << -3.0 << 3500.0;
    // Text the decoder let through into these fields leaves the position readable.
    QTest::newRow("speed and variation not numbers, track with an exponent")
        << "$GPRMC,090500,A,5128.37,N,00427.34,W,fast,1e2,050324,x,W"
        << "3500" << utc(2024, 3, 5, 9, 5, 0) << 51 + 28.37 / 60 << -(4 + 27.34 / 60) << kNaN
        << 100.0 << kNaN << 3500.0;
    // A negative speed, and a variation whose side is empty, each become unknown without rejecting
    // the sentence.
    QTest::newRow("negative speed, variation without side")
        << "$GPRMC,090500,A,5128.37,N,00427.34,W,-5,123.4,050324,003,"
        << "3500" << utc(2024, 3, 5, 9, 5, 0) << 51 + 28.37 / 60 << -(4 + 27.34 / 60) << kNaN
        << 123.4 << kNaN << 3500.0;
    QTest::newRow("altitude below sea level, with decimals")
        << "$GPRMC,090500,A,5128.37,N,00427.34,W,245.5,123.4,050324,003,W"
        << "-20.5" << utc(2024, 3, 5, 9, 5, 0) << 51 + 28.37 / 60 << -(4 + 27.34 / 60) << 245.5
        << 123.4 << -3.0 << -20.5;
    // "FL350" is not a number, so the altitude is unknown while the position still reads.
    QTest::newRow("altitude not a number")
        << "$GPRMC,090500,A,5128.37,N,00427.34,W,245,123.4,050324,003,W"
        << "FL350" << utc(2024, 3, 5, 9, 5, 0) << 51 + 28.37 / 60 << -(4 + 27.34 / 60) << 245.0
        << 123.4 << -3.0 << kNaN;
    // Read by the same rule as the GGA altitude, so both carry the same height.
    const std::pair<const char *, double> altitudes[] = {
        {"1e3", 1000.0}, {"+3500", 3500.0}, {"1e-400", 0.0}, {"1e400", kNaN}, {"inf", kNaN}};
    // The results follow the sentenceNumber rows: an underflow to 0 is accepted, while an overflow
    // or "inf" leaves the altitude unknown.
    for (const auto &[text, feet] : altitudes) {
        // addRow formats the row name, for example "altitude 1e3", so each text gets a name of its
        // own.
        QTest::addRow("altitude %s", text)
            << "$GPRMC,090500,A,5128.37,N,00427.34,W,245,123.4,050324,003,W" << text
            << utc(2024, 3, 5, 9, 5, 0) << 51 + 28.37 / 60 << -(4 + 27.34 / 60) << 245.0 << 123.4
            << -3.0 << feet;
    }
    // An empty altitude field is unknown, not zero.
    QTest::newRow("altitude empty") << "$GPRMC,090500,A,5128.37,N,00427.34,W,245,123.4,050324,003,W"
                                    << "" << utc(2024, 3, 5, 9, 5, 0) << 51 + 28.37 / 60
                                    << -(4 + 27.34 / 60) << 245.0 << 123.4 << -3.0 << kNaN;
}

void TestTrackPoint::readablePositions()
{
    QFETCH(QString, sentence);
    QFETCH(QString, altitude);
    QString why;
    // why receives the reason when nothing is read; here it is printed if a row that should read
    // fails.
    const std::optional<TrackPoint> point = ReadTrackPoint(sentence, altitude, &why);
    QVERIFY2(point, qPrintable(why));

    QFETCH(QDateTime, time);
    QCOMPARE(point->time, time);
    // QDateTime equality compares instants, so the spec is checked separately to catch a correct
    // instant held in another spec.
    QCOMPARE(point->time.timeSpec(), Qt::UTC);
    // The time alone, as a playback's time line reads it.
    QCOMPARE(ReadTrackPointTime(sentence), std::optional<QDateTime>(time));
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(double, speed);
    QFETCH(double, track);
    QFETCH(double, variation);
    QFETCH(double, altitudeFt);
    // Printing with 17 significant digits shows the full double when the tolerance check fails.
    QVERIFY2(sameValue(point->latitude, latitude),
             qPrintable(QString::number(point->latitude, 'g', 17)));
    QVERIFY2(sameValue(point->longitude, longitude),
             qPrintable(QString::number(point->longitude, 'g', 17)));
    QVERIFY2(sameValue(point->speed, speed), qPrintable(QString::number(point->speed)));
    QVERIFY2(sameValue(point->track, track), qPrintable(QString::number(point->track)));
    QVERIFY2(sameValue(point->variation, variation), qPrintable(QString::number(point->variation)));
    QVERIFY2(sameValue(point->altitude, altitudeFt), qPrintable(QString::number(point->altitude)));
    // A zero on the "S" or "W" side must not come out as -0, which a writer prints "-0".
    QVERIFY(!negativeZero(point->latitude));
    QVERIFY(!negativeZero(point->longitude));
    QVERIFY(!negativeZero(point->variation));
}

void TestTrackPoint::unreadablePositions_data()
{
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("named"); // what the reason must mention

    // A sentence that reads, with twelve comma fields; each row below breaks exactly one of them.
    const QString good =
        QStringLiteral("$GPRMC,090500,A,5128.37,N,00427.34,W,245,123.4,050324,003,W");
    // Counts "$GPRMC" as field 0, the time as 1, the latitude as 3 and the date as 9. It replaces
    // one field and joins the fields again.
    auto with = [&good](int field, const QString &text) {
        QStringList fields = good.split(QLatin1Char(','));
        fields[field] = text;
        return fields.join(QLatin1Char(','));
    };

    // Hours of "123" from the broker, filled and joined to the minutes.
    QTest::newRow("hours of three digits") << with(1, "1230500") << "time";
    // Hours run from 0 to 23 and minutes from 0 to 59, so 240000 and 096000 are out of range.
    QTest::newRow("hour 24") << with(1, "240000") << "time";
    QTest::newRow("minute 60") << with(1, "096000") << "time";
    QTest::newRow("letters in the hours") << with(1, "ab0500") << "time";
    QTest::newRow("empty time") << with(1, "") << "time";
    QTest::newRow("status V") << with(2, "V") << "status";
    QTest::newRow("latitude beyond 90") << with(3, "9000.01") << "latitude";
    // 12328.37 splits into 123 degrees and 28.37 minutes, which is over 90.
    QTest::newRow("latitude of 123 degrees") << with(3, "12328.37") << "latitude";
    QTest::newRow("latitude minutes 60") << with(3, "5160.00") << "latitude";
    QTest::newRow("latitude degrees with a point") << with(3, "5.528.37") << "latitude";
    QTest::newRow("latitude degrees negative") << with(3, "-528.37") << "latitude";
    QTest::newRow("latitude without degrees") << with(3, "28.37") << "latitude";
    QTest::newRow("latitude with blanks") << with(3, "51 28.37") << "latitude";
    // "5128." fails here although sentenceNumber accepts "5.", so coordinates follow a stricter
    // form than other numeric fields.
    QTest::newRow("latitude ending in a point") << with(3, "5128.") << "latitude";
    // Only an upper-case N or S is accepted as the latitude side.
    QTest::newRow("latitude side lower case") << with(4, "n") << "latitude side";
    QTest::newRow("latitude side E") << with(4, "E") << "latitude side";
    QTest::newRow("longitude beyond 180") << with(5, "18000.01") << "longitude";
    QTest::newRow("longitude of letters") << with(5, "O0427.34") << "longitude";
    QTest::newRow("longitude side empty") << with(6, "") << "longitude side";
    // 310224 is day 31 of month 02, and February has no 31st.
    QTest::newRow("February 31") << with(9, "310224") << "date";
    QTest::newRow("month 13") << with(9, "011324") << "date";
    QTest::newRow("date of five digits") << with(9, "05032") << "date";
    // section(',', 0, 10) keeps fields 0 to 10, one short of twelve; appending ",A" makes one too
    // many.
    QTest::newRow("eleven fields") << good.section(QLatin1Char(','), 0, 10) << "fields";
    QTest::newRow("thirteen fields") << good + QStringLiteral(",A") << "fields";
    QTest::newRow("another sentence") << with(0, "$GPGGA") << "$GPRMC";
    // Altitude text given where the sentence belongs must fail on the sentence id.
    QTest::newRow("an altitude where the sentence belongs") << "3500"
                                                            << "$GPRMC";
    QTest::newRow("empty") << ""
                           << "$GPRMC";
}

void TestTrackPoint::unreadablePositions()
{
    QFETCH(QString, sentence);
    QFETCH(QString, named);
    QString why;
    // The altitude is always readable here, so any failure comes from the sentence alone.
    const std::optional<TrackPoint> point = ReadTrackPoint(sentence, u"3500", &why);
    QVERIFY(!point);
    QVERIFY2(why.contains(named), qPrintable(why));
    // The time read alone is refused too, even when only a coordinate or the field count is bad. A
    // playback's time line therefore never takes a time from a sentence that the full reader
    // rejects.
    QVERIFY(!ReadTrackPointTime(sentence));
}

void TestTrackPoint::sentenceNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readable");
    // value is compared only when readable is true.
    QTest::addColumn<double>("value");

    QTest::newRow("whole") << "245" << true << 245.0;
    // Blanks around the number are allowed; the "blank inside" row shows that blanks within it are
    // not.
    QTest::newRow("blanks around") << " 12.5 " << true << 12.5;
    QTest::newRow("point first") << ".5" << true << 0.5;
    QTest::newRow("point last") << "5." << true << 5.0;
    QTest::newRow("negative") << "-20" << true << -20.0;
    QTest::newRow("exponent") << "1e3" << true << 1000.0;
    QTest::newRow("signed exponent") << "2.5E+2" << true << 250.0;
    QTest::newRow("negative exponent") << "25e-1" << true << 2.5;
    // A number too small for a double rounds to zero and is accepted; one too large, like 1e400 or
    // four hundred nines, is refused.
    QTest::newRow("below the smallest double") << "1e-400" << true << 0.0;
    QTest::newRow("below it, negative") << "-1e-400" << true << 0.0;
    // 330 zeros and then a 1 is 1e-331, below the smallest subnormal double, written out without
    // an exponent.
    QTest::newRow("below it, plain") << "0." + QString(330, QLatin1Char('0')) + "1" << true << 0.0;
    QTest::newRow("too large, exponent") << "1e400" << false << 0.0;
    QTest::newRow("exponent without digits") << "1e" << false << 0.0;
    QTest::newRow("exponent without a number") << "e5" << false << 0.0;
    // Only decimal ASCII forms are read: no hex prefix, no superscript digit, no inf or nan words
    // and no comma as the point.
    QTest::newRow("hexadecimal") << "0x10" << false << 0.0;
    QTest::newRow("not ASCII") << QStringLiteral("5\u00b2") << false << 0.0;
    QTest::newRow("infinity") << "inf" << false << 0.0;
    QTest::newRow("not a number") << "nan" << false << 0.0;
    QTest::newRow("comma as point") << "1,5" << false << 0.0;
    QTest::newRow("plus sign") << "+5" << true << 5.0;
    QTest::newRow("two signs") << "+-5" << false << 0.0;
    QTest::newRow("sign alone") << "-" << false << 0.0;
    QTest::newRow("point alone") << "." << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("blank inside") << "1 5" << false << 0.0;
    QTest::newRow("too large for a double") << QString(400, QLatin1Char('9')) << false << 0.0;
}

void TestTrackPoint::sentenceNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, readable);
    QFETCH(double, value);
    const std::optional<double> read = SentenceNumber(text);
    QCOMPARE(read.has_value(), readable);
    if (readable)
        QCOMPARE(*read, value);
}

void TestTrackPoint::greatCircle_data()
{
    QTest::addColumn<double>("lat1");
    QTest::addColumn<double>("lon1");
    QTest::addColumn<double>("lat2");
    QTest::addColumn<double>("lon2");
    QTest::addColumn<double>("nm");
    QTest::addColumn<double>("tolerance");

    // A minute of arc of a great circle is a nautical mile, give or take the earth's shape.
    const double degreeNm = 6371008.8 / 1852.0 * std::numbers::pi / 180.0;
    // degreeNm is 6371008.8 m / 1852 ≈ 3440.07 nm of radius, times pi/180 ≈ 60.04 nm per degree. A
    // 1e-6 tolerance leaves no room for a different radius.
    QTest::newRow("one degree north") << 51.0 << -1.0 << 52.0 << -1.0 << degreeNm << 1e-6;
    QTest::newRow("one degree along the equator") << 0.0 << -0.5 << 0.0 << 0.5 << degreeNm << 1e-6;
    // 179.5 to -179.5 is one degree across the antimeridian, not 359.
    QTest::newRow("across the antimeridian") << 0.0 << 179.5 << 0.0 << -179.5 << degreeNm << 1e-6;
    // Both points are at 89.5 on opposite meridians, so the short way goes over the pole: 0.5 +
    // 0.5 = 1 degree.
    QTest::newRow("over the pole") << 89.5 << 0.0 << 89.5 << 180.0 << degreeNm << 1e-6;
    QTest::newRow("standing still") << 51.47 << -0.45 << 51.47 << -0.45 << 0.0 << 1e-9;
    // Heathrow to Kennedy: 5540 km on a sphere of the earth's mean radius.
    QTest::newRow("London to New York")
        << 51.4700 << -0.4543 << 40.6413 << -73.7781 << 2991.37 << 0.01;
}

void TestTrackPoint::greatCircle()
{
    QFETCH(double, lat1);
    QFETCH(double, lon1);
    QFETCH(double, lat2);
    QFETCH(double, lon2);
    QFETCH(double, nm);
    QFETCH(double, tolerance);
    const double distance = GreatCircleNm(lat1, lon1, lat2, lon2);
    QVERIFY2(std::abs(distance - nm) <= tolerance, qPrintable(QString::number(distance, 'f', 6)));
    // Swapping the two ends must give the same distance to within 1e-9.
    QVERIFY(std::abs(GreatCircleNm(lat2, lon2, lat1, lon1) - distance) < 1e-9);
}

void TestTrackPoint::boundingBox_data()
{
    QTest::addColumn<QList<double>>("longitudes");
    QTest::addColumn<double>("west");
    QTest::addColumn<double>("east");
    QTest::addColumn<bool>("crosses");

    // Points on both sides of 0 give a plain box from the least to the greatest longitude.
    QTest::newRow("over the prime meridian")
        << QList<double>{-0.5, 0.25, 1.0} << -0.5 << 1.0 << false;
    // Going east over the antimeridian, west is 179 and east is -178, so west > east numerically
    // and crossesAntimeridian is true.
    QTest::newRow("over the antimeridian eastwards")
        << QList<double>{179.0, 179.9, -179.9, -178.0} << 179.0 << -178.0 << true;
    // 180 lies inside the box, whose edges are 178 and -178 whatever order the points arrive in.
    QTest::newRow("over the antimeridian westwards")
        << QList<double>{-178.0, 180.0, 178.0} << 178.0 << -178.0 << true;
    QTest::newRow("west only") << QList<double>{-120.0, -100.0} << -120.0 << -100.0 << false;
}

void TestTrackPoint::boundingBox()
{
    QFETCH(QList<double>, longitudes);
    QFETCH(double, west);
    QFETCH(double, east);
    QFETCH(bool, crosses);
    LogSummary summary;
    for (double longitude : longitudes) {
        // Only time, latitude and longitude are set; the box depends on longitude alone.
        TrackPoint point;
        point.time = QDateTime(QDate(2024, 3, 5), QTime(9, 5), Qt::UTC);
        point.latitude = -10;
        point.longitude = longitude;
        summary.add(point);
    }
    QCOMPARE(summary.crossesAntimeridian(), crosses);
    QCOMPARE(summary.west(), west);
    QCOMPARE(summary.east(), east);
    // Every point lies inside the box on the unwrapped scale.
    for (double longitude : longitudes) {
        // unwrappedLongitude places a longitude on this summary's continuous scale, so a box
        // across the antimeridian can still be checked with plain comparisons against its edges.
        const double x = summary.unwrappedLongitude(longitude);
        QVERIFY(x >= summary.unwrappedLongitude(west) && x <= summary.unwrappedLongitude(east));
    }
}

void TestTrackPoint::timeSpan_data()
{
    QTest::addColumn<QDateTime>("first");
    QTest::addColumn<QDateTime>("last");
    QTest::addColumn<QString>("span");

    // An invalid last time adds no second point, and a single point spans zero.
    QTest::newRow("one point") << utc(2024, 3, 5, 10, 0, 0) << QDateTime() << "0 h 00 min 00 s";
    QTest::newRow("seconds only") << utc(2024, 3, 5, 10, 0, 0) << utc(2024, 3, 5, 10, 0, 59)
                                  << "0 h 00 min 59 s";
    QTest::newRow("one hour") << utc(2024, 3, 5, 10, 0, 0) << utc(2024, 3, 5, 11, 0, 0)
                              << "1 h 00 min 00 s";
    QTest::newRow("10:00 to 11:05")
        << utc(2024, 3, 5, 10, 0, 0) << utc(2024, 3, 5, 11, 5, 0) << "1 h 05 min 00 s";
    QTest::newRow("just under two hours")
        << utc(2024, 3, 5, 10, 0, 0) << utc(2024, 3, 5, 11, 59, 59) << "1 h 59 min 59 s";
    // Hours do not roll over into days: 10:00 to 12:30:15 on the next day is 26 h 30 min 15 s.
    QTest::newRow("more than a day, hours go on")
        << utc(2024, 3, 5, 10, 0, 0) << utc(2024, 3, 6, 12, 30, 15) << "26 h 30 min 15 s";
    QTest::newRow("across midnight")
        << utc(2024, 12, 31, 23, 10, 0) << utc(2025, 1, 1, 0, 20, 5) << "1 h 10 min 05 s";
    // A last point earlier than the first gives a negative span with a note, rather than no span
    // at all.
    QTest::newRow("the clock went back") << utc(2024, 3, 5, 11, 5, 0) << utc(2024, 3, 5, 10, 0, 0)
                                         << "-1 h 05 min 00 s (the clock went back)";
}

// The "Time span:" line of `tavrin-log info`: whole hours, then minutes and seconds of
// the hour that is not whole, two digits each.
void TestTrackPoint::timeSpan()
{
    QFETCH(QDateTime, first);
    QFETCH(QDateTime, last);
    QFETCH(QString, span);
    LogSummary summary;
    // Points are added first, then last, so "the clock went back" feeds the later time first.
    for (const QDateTime &time : {first, last}) {
        if (!time.isValid())
            continue;
        TrackPoint point;
        point.time = time;
        summary.add(point);
    }
    // Only the Time span line of the report is examined; LogReading is left default-built.
    const QStringList lines =
        summary.report(QStringLiteral("flight.log"), LogReading{}).split(QLatin1Char('\n'));
    const QStringList spans = lines.filter(QRegularExpression(QStringLiteral("^Time span: ")));
    QCOMPARE(spans.size(), 1);
    // section(':', 1, -1) keeps everything after the first colon, and trimmed drops the blank
    // after it.
    QCOMPARE(spans.at(0).section(QLatin1Char(':'), 1, -1).trimmed(), span);
}

QTEST_GUILESS_MAIN(TestTrackPoint)
#include "tst_trackpoint.moc"
