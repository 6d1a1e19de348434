/*
 * Checks the NMEA text the feed writes: the XOR checksum and the "*hh\r\n" line ending, GGA
 * sentences built from a broker's RMC sentence plus an altitude in feet, and RMC and GGA sentences
 * built from a Position. Each data-driven case pairs an input with the exact bytes expected, so
 * the expected strings define field order, decimals, rounding, hemispheres and which fields stay
 * empty. Two cases switch the default QLocale to German and back to show that the output always
 * uses a decimal point.
 */
#include "feed/NmeaSentences.h"

#include <QLocale>
#include <QTest>

namespace {

// The broker sentence that the GGA cases start from carries no checksum. Its time, latitude, N,
// longitude and W fields are the ones the expected GGA reuses.
const QByteArray kRmc = "$GPRMC,090500,A,5128.37,N,00427.34,W,245,123.4,050324,003,W";
// This is the GGA built from kRmc, up to the altitude: time and position are copied, then come the
// constant fields 1, 08 and 1.0. Each case appends its metres and ",M,,M,,".
const QByteArray kGgaStart = "$GPGGA,090500,5128.37,N,00427.34,W,1,08,1.0,";

// The expected fields show that units past the whole degrees are hundred-thousandths of a minute:
// 2837123 units print as 28.3712 minutes.
constexpr qint64 kDegree = Position::kUnitsPerDegree;

// The worked example at full precision, seven and a quarter seconds into its minute.
Position ExamplePosition()
{
    Position p;
    p.date = QDate(2024, 3, 5);
    // 250 ms shows as ".25" in the hhmmss.ss time field.
    p.time = QTime(9, 5, 7, 250);
    // This is 51 degrees 28.37123 minutes north; four decimals make "5128.3712".
    p.latitude = 51 * kDegree + 2837123;
    // A negative longitude is west: 4 degrees 27.34560 minutes prints as "00427.3456,W".
    p.longitude = -(4 * kDegree + 2734560);
    p.speedKnots = 245;
    p.trackDegrees = 123.4;
    // A negative variation is west: -3 prints as "3.0,W".
    p.variationDegrees = -3;
    // At 0.3048 m per foot, 3500 ft is 1066.8 m in the GGA.
    p.altitudeFeet = 3500;
    // 47.04 m rounds to "47.0" in the GGA's geoid separation field.
    p.geoidSeparationMetres = 47.04;
    return p;
}

// Splits at every comma, so index 0 is "$GPRMC", 1 the time, 3 to 6 the latitude, N/S, longitude
// and E/W, and 9 the date. There is no checksum to split off.
QList<QByteArray> rmcFields(const Position &position)
{
    return RmcSentence(position).split(',');
}

} // namespace

class TestNmeaSentences : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every checksum here was worked out apart from this program, as the XOR of the
    // characters between "$" and "*", e.g. for the worked example:
    //   from functools import reduce
    //   "%02X" % reduce(lambda a, c: a ^ ord(c), "GPRMC,090500,...,003,W", 0)  # "72"
    void checksum_data()
    {
        // Each row holds a sentence without a checksum and the two upper-case hex digits expected
        // for it.
        QTest::addColumn<QByteArray>("sentence");
        QTest::addColumn<QByteArray>("checksum");
        QTest::newRow("worked example RMC") << kRmc << QByteArray("72");
        QTest::newRow("its GGA") << kGgaStart + "1066.8,M,,M,," << QByteArray("7E");
        QTest::newRow("textbook GGA")
            << QByteArray("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,")
            << QByteArray("47");
        // Characters from the "*" onwards are left out, so an old "*FF" does not change the sum.
        QTest::newRow("stops at the asterisk") << kRmc + "*FF" << QByteArray("72");
        // With nothing to XOR the sum stays 0, still written as two digits.
        QTest::newRow("nothing after the dollar") << QByteArray("$") << QByteArray("00");
        // Without a leading "$" the first character counts too: 'A' (0x41) XOR 'B' (0x42) is 3,
        // padded to "03".
        QTest::newRow("no dollar, leading zero") << QByteArray("AB") << QByteArray("03");
        // 'Z' is 0x5A, and hex letters come out upper case.
        QTest::newRow("hex letters upper case") << QByteArray("$Z") << QByteArray("5A");
    }
    void checksum()
    {
        QFETCH(QByteArray, sentence);
        QFETCH(QByteArray, checksum);
        QCOMPARE(NmeaChecksum(sentence), checksum);
    }

    // NmeaLine appends "*", the checksum of the given text and CR LF, and leaves the text itself
    // as it was.
    void lineEndsInChecksumAndCrLf() { QCOMPARE(NmeaLine(kRmc), kRmc + "*72\r\n"); }

    // Feet to metres at 0.3048, to one decimal.
    void ggaAltitude_data()
    {
        // Each row holds the altitude text in feet as given to GgaSentence and the metres field
        // expected. An empty expectation means the field is left blank while the sentence is still
        // built.
        QTest::addColumn<QByteArray>("altitude");
        QTest::addColumn<QByteArray>("metres");
        QTest::newRow("sea level") << QByteArray("0") << QByteArray("0.0");
        QTest::newRow("3500 ft") << QByteArray("3500") << QByteArray("1066.8");
        // -100 ft is -30.48 m, rounded to -30.5.
        QTest::newRow("below sea level") << QByteArray("-100") << QByteArray("-30.5");
        // 1234.5 ft is 376.2756 m, rounded to 376.3.
        QTest::newRow("fraction") << QByteArray("1234.5") << QByteArray("376.3");
        // -0.1 ft is -0.03048 m, which rounds to zero and is written without a minus sign.
        QTest::newRow("just below sea level") << QByteArray("-0.1") << QByteArray("0.0");
        // Blanks around a number are skipped, but blanks alone count as no altitude.
        QTest::newRow("blanks around") << QByteArray("  3500 \t") << QByteArray("1066.8");
        QTest::newRow("plus sign") << QByteArray("+3500") << QByteArray("1066.8");
        // 1e3 ft is 1000 ft, which is 304.8 m.
        QTest::newRow("exponent") << QByteArray("1e3") << QByteArray("304.8");
        QTest::newRow("empty") << QByteArray("") << QByteArray("");
        QTest::newRow("blanks only") << QByteArray("   ") << QByteArray("");
        QTest::newRow("word") << QByteArray("high") << QByteArray("");
        // Trailing text makes the whole value unusable; the number before it is not read on its
        // own.
        QTest::newRow("with unit") << QByteArray("3500ft") << QByteArray("");
        // A comma is never a decimal separator here, whatever the locale.
        QTest::newRow("decimal comma") << QByteArray("3500,5") << QByteArray("");
        QTest::newRow("thousands comma") << QByteArray("3,500") << QByteArray("");
        QTest::newRow("not a number") << QByteArray("nan") << QByteArray("");
        QTest::newRow("infinite") << QByteArray("inf") << QByteArray("");
        QTest::newRow("beyond a double") << QByteArray("1e400") << QByteArray("");
        // 1e12 ft fits in a double yet is still refused, so there is an upper limit on the
        // altitude.
        QTest::newRow("beyond any flight") << QByteArray("1e12") << QByteArray("");
        // The number rule's edges: below the smallest double is sea level.
        QTest::newRow("below a double") << QByteArray("1e-400") << QByteArray("0.0");
        QTest::newRow("below a double, negative") << QByteArray("-1e-400") << QByteArray("0.0");
        // This is a 1 at the 331st decimal place, too small for a double, written without an
        // exponent.
        QTest::newRow("below a double, plain")
            << "0." + QByteArray(330, '0') + "1" << QByteArray("0.0");
        // A 1 followed by 400 zeros is too large for a double, written without an exponent.
        QTest::newRow("beyond a double, plain") << "1" + QByteArray(400, '0') << QByteArray("");
        QTest::newRow("upper-case exponent") << QByteArray("3.5E3") << QByteArray("1066.8");
        QTest::newRow("exponent without digits") << QByteArray("1e") << QByteArray("");
        QTest::newRow("sign alone") << QByteArray("-") << QByteArray("");
        QTest::newRow("point alone") << QByteArray(".") << QByteArray("");
        QTest::newRow("hexadecimal") << QByteArray("0x10") << QByteArray("");
        QTest::newRow("infinity spelled out") << QByteArray("infinity") << QByteArray("");
        QTest::newRow("two signs") << QByteArray("+-5") << QByteArray("");
    }
    void ggaAltitude()
    {
        QFETCH(QByteArray, altitude);
        QFETCH(QByteArray, metres);
        // Only an unusable RMC yields nullopt. A bad altitude still gives a sentence with an empty
        // altitude field, so every row here must produce a value before it is dereferenced.
        const std::optional<QByteArray> gga = GgaSentence(kRmc, altitude);
        QVERIFY(gga);
        QCOMPARE(*gga, kGgaStart + metres + ",M,,M,,");
    }

    void ggaLineOfTheWorkedExample()
    {
        // value_or("") turns a refused RMC into an empty line, which fails the comparison instead
        // of throwing.
        QCOMPARE(NmeaLine(GgaSentence(kRmc, "3500").value_or("")),
                 kGgaStart + "1066.8,M,,M,,*7E\r\n");
    }

    // A user whose numbers are written "1.066,8" still gets "1066.8" on the line.
    void ggaAltitudeIgnoresTheUserLocale()
    {
        // The default locale is copied so it can be restored before the comparisons. A failing
        // QCOMPARE returns at once and would otherwise leave German set for the cases that follow.
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const std::optional<QByteArray> point = GgaSentence(kRmc, "3500.25");
        // Under German rules "3500,25" would mean 3500.25, but the altitude is read with a decimal
        // point only.
        const std::optional<QByteArray> comma = GgaSentence(kRmc, "3500,25");
        QLocale::setDefault(previous);
        // 3500.25 ft is 1066.8762 m, rounded to 1066.9. The comma form leaves the altitude field
        // empty.
        QCOMPARE(point.value_or(""), kGgaStart + "1066.9,M,,M,,");
        QCOMPARE(comma.value_or(""), kGgaStart + ",M,,M,,");
    }

    void ggaCopiesTheRmcFieldsAsTheyAre()
    {
        // South, east, zero speed and no variation. The GGA copies "0000.00,S" and "17959.99,E"
        // byte for byte, and 12 ft is 3.6576 m, written as 3.7.
        const QByteArray rmc = "$GPRMC,235959,A,0000.00,S,17959.99,E,0,0,311299,,E";
        QCOMPARE(GgaSentence(rmc, "12").value_or(""),
                 "$GPGGA,235959,0000.00,S,17959.99,E,1,08,1.0,3.7,M,,M,,");
        // The fields the GGA needs are all there is: still enough.
        QCOMPARE(GgaSentence("$GPRMC,090500,A,5128.37,N,00427.34,W", "0").value_or(""),
                 kGgaStart + "0.0,M,,M,,");
    }

    // The standard sentences of a position; checksums worked out as above.
    void standardSentencesOfTheWorkedExample()
    {
        // Built from a Position, the time gets hundredths, the coordinates four decimals of
        // minutes, and speed and variation one decimal. Variation is written as its size followed
        // by E or W.
        QCOMPARE(RmcSentence(ExamplePosition()),
                 "$GPRMC,090507.25,A,5128.3712,N,00427.3456,W,245.0,123.4,050324,3.0,W");
        QCOMPARE(GgaSentence(ExamplePosition()),
                 "$GPGGA,090507.25,5128.3712,N,00427.3456,W,1,08,1.0,1066.8,M,47.0,M,,");
        // With true, the GGA line follows the RMC line, and each line gets its own checksum and CR
        // LF.
        QCOMPARE(StandardLines(ExamplePosition(), true),
                 "$GPRMC,090507.25,A,5128.3712,N,00427.3456,W,245.0,123.4,050324,3.0,W*5C\r\n"
                 "$GPGGA,090507.25,5128.3712,N,00427.3456,W,1,08,1.0,1066.8,M,47.0,M,,*4D\r\n");
        // With false, only the RMC line is written.
        QCOMPARE(StandardLines(ExamplePosition(), false),
                 "$GPRMC,090507.25,A,5128.3712,N,00427.3456,W,245.0,123.4,050324,3.0,W*5C\r\n");
    }

    // Four decimals of minutes from the broker's five (or as many as a logged position had):
    // the rest cut with ties to the even neighbour, and minutes that round up to 60 carried
    // into the degrees.
    void decimalsOfMinutes_data()
    {
        // decimals goes into Position::minuteDecimals. Latitude and longitude are in the units
        // above, negative for south and west.
        QTest::addColumn<int>("decimals");
        QTest::addColumn<qint64>("latitude");
        QTest::addColumn<qint64>("longitude");
        QTest::addColumn<QByteArray>("fields"); // latitude, N/S, longitude, E/W
        QTest::newRow("worked example") << 4 << 51 * kDegree + 2837123 << -(4 * kDegree + 2734560)
                                        << QByteArray("5128.3712,N,00427.3456,W");
        // 28.37125 is exactly halfway; the kept digit 2 is even, so it stays. Longitude 27.34565
        // likewise keeps its 6.
        QTest::newRow("tie, even below: 28.37125 gives 28.3712")
            << 4 << 51 * kDegree + 2837125 << 4 * kDegree + 2734565
            << QByteArray("5128.3712,N,00427.3456,E");
        // The kept digit 3 is odd, so the tie goes up to 4. Longitude 27.34575 becomes 27.3458.
        QTest::newRow("tie, odd below: 28.37135 gives 28.3714")
            << 4 << 51 * kDegree + 2837135 << 4 * kDegree + 2734575
            << QByteArray("5128.3714,N,00427.3458,E");
        QTest::newRow("just above and below a tie")
            << 4 << 51 * kDegree + 2837126 << 4 * kDegree + 2734564
            << QByteArray("5128.3713,N,00427.3456,E");
        // The kept digit 9 is odd, so the tie rounds to 60.0000. That is carried into the degrees:
        // 51 S becomes 5200.0000 and 179 W becomes 18000.0000.
        QTest::newRow("59.99995 minutes carry into the degrees")
            << 4 << -(51 * kDegree + 5999995) << -(179 * kDegree + 5999995)
            << QByteArray("5200.0000,S,18000.0000,W");
        // The kept digit 8 is even, so the tie stays at 59.9998.
        QTest::newRow("59.99985 minutes stay (tie to even)")
            << 4 << 51 * kDegree + 5999985 << 9 * kDegree + 5999985
            << QByteArray("5159.9998,N,00959.9998,E");
        // 59.99994 is below the tie and stays 59.9999. Longitude 59.99996 is above it, so 99
        // degrees carries to 100, written in its three digits.
        QTest::newRow("59.99994 minutes stay")
            << 4 << 51 * kDegree + 5999994 << 99 * kDegree + 5999996
            << QByteArray("5159.9999,N,10000.0000,E");
        // The carry may reach exactly 90 degrees north.
        QTest::newRow("89 degrees 59.99995 make 90")
            << 4 << 89 * kDegree + 5999995 << qint64(0) << QByteArray("9000.0000,N,00000.0000,E");
        // -4 units is 0.00004 minutes; it rounds to zero but keeps S. -6 units is 0.00006 minutes,
        // which rounds up to 0.0001 W.
        QTest::newRow("just south and west of zero")
            << 4 << qint64(-4) << qint64(-6) << QByteArray("0000.0000,S,00000.0001,W");
        // A position read back from a log keeps the decimals it was logged with: the same
        // rounding and carry at two places (or none), no digits made up.
        QTest::newRow("as logged") << 2 << 51 * kDegree + 2837000 << -(4 * kDegree + 2734000)
                                   << QByteArray("5128.37,N,00427.34,W");
        // 28.375 is a tie whose kept digit 7 is odd, giving 28.38. Longitude 27.345 keeps its even
        // 4.
        QTest::newRow("ties to even, two places")
            << 2 << 51 * kDegree + 2837500 << 4 * kDegree + 2734500
            << QByteArray("5128.38,N,00427.34,E");
        // 59.995 S ties on an odd 9, so it carries to 5200.00. 59.99499 E is just below the tie
        // and stays 59.99.
        QTest::newRow("59.995 carry") << 2 << -(51 * kDegree + 5999500) << 179 * kDegree + 5999499
                                      << QByteArray("5200.00,S,17959.99,E");
        // With no decimals, 28.5 ties to the even 28. 59.5 ties to 60 and carries, giving 5
        // degrees as "00500".
        QTest::newRow("whole minutes")
            << 0 << 51 * kDegree + 2850000 << 4 * kDegree + 5950000 << QByteArray("5128,N,00500,E");
    }
    void decimalsOfMinutes()
    {
        QFETCH(int, decimals);
        QFETCH(qint64, latitude);
        QFETCH(qint64, longitude);
        QFETCH(QByteArray, fields);
        Position position = ExamplePosition();
        position.minuteDecimals = decimals;
        position.latitude = latitude;
        position.longitude = longitude;
        // Both sentences must show the same four fields. The RMC holds them at indices 3 to 6; the
        // GGA, which has no status field, holds them at 2 to 5.
        QCOMPARE(rmcFields(position).mid(3, 4).join(','), fields);
        QCOMPARE(GgaSentence(position).split(',').mid(2, 4).join(','), fields);
    }

    // hhmmss.ss with the hundredths cut, so 59.999 seconds never show as 60; the UTC date.
    void timeAndDate_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QByteArray>("fields"); // RMC time and date
        QTest::newRow("on the second")
            << QDate(2024, 3, 5) << QTime(9, 5) << QByteArray("090500.00,050324");
        // 59.999 s is cut to 59.99, not rounded up to 60.00.
        QTest::newRow("hundredths cut")
            << QDate(2024, 3, 5) << QTime(9, 5, 59, 999) << QByteArray("090559.99,050324");
        // .995 is cut to .99, so the time never rolls into the next day or year.
        QTest::newRow("last moment of a year")
            << QDate(2024, 12, 31) << QTime(23, 59, 59, 995) << QByteArray("235959.99,311224");
        // The two-digit year of 2100 is "00".
        QTest::newRow("year 2100")
            << QDate(2100, 1, 2) << QTime(0, 0, 0, 10) << QByteArray("000000.01,020100");
    }
    void timeAndDate()
    {
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(QByteArray, fields);
        Position position = ExamplePosition();
        position.date = date;
        position.time = time;
        const QList<QByteArray> rmc = rmcFields(position);
        // rmc[9] is the ddmmyy date.
        QCOMPARE(rmc[1] + ',' + rmc[9], fields);
        // The GGA's time must equal the RMC's. value() returns an empty array, not a crash, if the
        // GGA has too few fields.
        QCOMPARE(GgaSentence(position).split(',').value(1), rmc[1]);
    }

    // Speed, track and variation to a tenth; what is unknown leaves its field empty,
    // never a made-up number.
    void valuesAndUnknowns_data()
    {
        // change selects which of the switch's edits below is applied to ExamplePosition; 0 leaves
        // it as it is.
        QTest::addColumn<int>("change");
        QTest::addColumn<QByteArray>("rmc");
        QTest::addColumn<QByteArray>("gga");
        const QByteArray time = "090507.25,";
        const QByteArray place = "5128.3712,N,00427.3456,W,";
        const QByteArray rmcStart = "$GPRMC," + time + "A," + place;
        const QByteArray ggaStart = "$GPGGA," + time + place + "1,08,1.0,";
        QTest::newRow("worked example")
            << 0 << rmcStart + "245.0,123.4,050324,3.0,W" << ggaStart + "1066.8,M,47.0,M,,";
        QTest::newRow("speed unknown")
            << 1 << rmcStart + ",123.4,050324,3.0,W" << ggaStart + "1066.8,M,47.0,M,,";
        // An unknown variation blanks both its size and its E/W field.
        QTest::newRow("variation unknown")
            << 2 << rmcStart + "245.0,123.4,050324,," << ggaStart + "1066.8,M,47.0,M,,";
        // An unknown altitude leaves its field empty, but the unit M after it stays.
        QTest::newRow("altitude unknown")
            << 3 << rmcStart + "245.0,123.4,050324,3.0,W" << ggaStart + ",M,47.0,M,,";
        // An unknown geoid separation leaves its field empty, but the unit M after it stays.
        QTest::newRow("geoid unknown (no grid)")
            << 4 << rmcStart + "245.0,123.4,050324,3.0,W" << ggaStart + "1066.8,M,,M,,";
        // Variation 12.5 east gives "12.5,E", -100 ft gives -30.5 m, and -107.04 m gives -107.0.
        QTest::newRow("east, fractions, below the geoid")
            << 5 << rmcStart + "0.5,0.0,050324,12.5,E" << ggaStart + "-30.5,M,-107.0,M,,";
        // -0.0 knots prints "0.0" without a sign, and 359.94 rounds to 359.9. A zero variation is
        // written with W. -0.1 ft (-0.03 m) and -0.01 m both print as 0.0.
        QTest::newRow("zero variation is west, a negative zero is zero")
            << 6 << rmcStart + "0.0,359.9,050324,0.0,W" << ggaStart + "0.0,M,0.0,M,,";
        // 359.96 rounds to 360.0, which is written as 0.0.
        QTest::newRow("a track that rounds to 360 is 0")
            << 7 << rmcStart + "245.0,0.0,050324,3.0,W" << ggaStart + "1066.8,M,47.0,M,,";
    }
    void valuesAndUnknowns()
    {
        QFETCH(int, change);
        QFETCH(QByteArray, rmc);
        QFETCH(QByteArray, gga);
        Position p = ExamplePosition();
        // There is no default case, so change 0 keeps the example unchanged. Cases 6 and 7 appear
        // out of order, but each ends in a break.
        switch (change) {
        case 1:
            p.speedKnots.reset();
            break;
        case 2:
            p.variationDegrees.reset();
            break;
        case 3:
            p.altitudeFeet.reset();
            break;
        case 4:
            p.geoidSeparationMetres.reset();
            break;
        case 5:
            p.speedKnots = 0.5;
            p.trackDegrees = 0;
            p.variationDegrees = 12.5;
            p.altitudeFeet = -100;
            p.geoidSeparationMetres = -107.04;
            break;
        case 7:
            p.trackDegrees = 359.96;
            break;
        case 6:
            p.speedKnots = -0.0;
            p.trackDegrees = 359.94;
            p.variationDegrees = 0;
            p.altitudeFeet = -0.1;
            p.geoidSeparationMetres = -0.01;
            break;
        }
        QCOMPARE(RmcSentence(p), rmc);
        QCOMPARE(GgaSentence(p), gga);
    }

    void standardSentencesIgnoreTheUserLocale()
    {
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QByteArray lines = StandardLines(ExamplePosition(), true);
        QLocale::setDefault(previous);
        // Output made under the German locale must match output made after the locale is restored.
        QCOMPARE(lines, StandardLines(ExamplePosition(), true));
        // The decimal point, not a comma, appears in the latitude.
        QVERIFY(lines.contains("5128.3712"));
    }

    void ggaNeedsAFixWithTimeAndPosition_data()
    {
        QTest::addColumn<QByteArray>("rmc");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("another sentence") << QByteArray("$GPGLL,5128.37,N,00427.34,W,090500,A");
        // Cut before E/W, the sentence has fewer fields than the GGA needs.
        QTest::newRow("cut before E/W") << QByteArray("$GPRMC,090500,A,5128.37,N,00427.34");
        // Status V instead of A means the position is not valid.
        QTest::newRow("void fix") << QByteArray(kRmc).replace(",A,", ",V,");
        // The replacement empties the time field but keeps its commas.
        QTest::newRow("no time") << QByteArray(kRmc).replace("090500", "");
        QTest::newRow("no latitude") << QByteArray(kRmc).replace("5128.37", "");
        QTest::newRow("bad hemisphere") << QByteArray(kRmc).replace(",N,", ",X,");
        // An asterisk inside a field would end the checksummed part early.
        QTest::newRow("asterisk in a field") << QByteArray(kRmc).replace("00427.34", "004*7.34");
        QTest::newRow("control byte in a field")
            << QByteArray(kRmc).replace("00427.34", "00427\t34");
        // The sentence name must match in upper case.
        QTest::newRow("lower case name") << QByteArray(kRmc).replace("GPRMC", "gprmc");
    }
    void ggaNeedsAFixWithTimeAndPosition()
    {
        QFETCH(QByteArray, rmc);
        // Each of these RMC inputs gives nullopt, never a GGA with blank time or position fields.
        QVERIFY(!GgaSentence(rmc, "3500"));
    }
};

// QTEST_GUILESS_MAIN is enough, because these cases create no widgets.
QTEST_GUILESS_MAIN(TestNmeaSentences)
#include "tst_nmeasentences.moc"
