#include "feed/NmeaSentences.h"

#include <QLocale>
#include <QTest>

namespace {

const QByteArray kRmc = "$GPRMC,090500,A,5128.37,N,00427.34,W,245,123.4,050324,003,W";
const QByteArray kGgaStart = "$GPGGA,090500,5128.37,N,00427.34,W,1,08,1.0,";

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
        QTest::addColumn<QByteArray>("sentence");
        QTest::addColumn<QByteArray>("checksum");
        QTest::newRow("worked example RMC") << kRmc << QByteArray("72");
        QTest::newRow("its GGA") << kGgaStart + "1066.8,M,,M,," << QByteArray("7E");
        QTest::newRow("textbook GGA")
            << QByteArray("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,")
            << QByteArray("47");
        QTest::newRow("stops at the asterisk") << kRmc + "*FF" << QByteArray("72");
        QTest::newRow("nothing after the dollar") << QByteArray("$") << QByteArray("00");
        QTest::newRow("no dollar, leading zero") << QByteArray("AB") << QByteArray("03");
        QTest::newRow("hex letters upper case") << QByteArray("$Z") << QByteArray("5A");
    }
    void checksum()
    {
        QFETCH(QByteArray, sentence);
        QFETCH(QByteArray, checksum);
        QCOMPARE(NmeaChecksum(sentence), checksum);
    }

    void lineEndsInChecksumAndCrLf() { QCOMPARE(NmeaLine(kRmc), kRmc + "*72\r\n"); }

    // Feet to metres at 0.3048, to one decimal.
    void ggaAltitude_data()
    {
        QTest::addColumn<QByteArray>("altitude");
        QTest::addColumn<QByteArray>("metres");
        QTest::newRow("sea level") << QByteArray("0") << QByteArray("0.0");
        QTest::newRow("3500 ft") << QByteArray("3500") << QByteArray("1066.8");
        QTest::newRow("below sea level") << QByteArray("-100") << QByteArray("-30.5");
        QTest::newRow("fraction") << QByteArray("1234.5") << QByteArray("376.3");
        QTest::newRow("just below sea level") << QByteArray("-0.1") << QByteArray("0.0");
        QTest::newRow("blanks around") << QByteArray("  3500 \t") << QByteArray("1066.8");
        QTest::newRow("plus sign") << QByteArray("+3500") << QByteArray("1066.8");
        QTest::newRow("exponent") << QByteArray("1e3") << QByteArray("304.8");
        QTest::newRow("empty") << QByteArray("") << QByteArray("");
        QTest::newRow("blanks only") << QByteArray("   ") << QByteArray("");
        QTest::newRow("word") << QByteArray("high") << QByteArray("");
        QTest::newRow("with unit") << QByteArray("3500ft") << QByteArray("");
        QTest::newRow("decimal comma") << QByteArray("3500,5") << QByteArray("");
        QTest::newRow("thousands comma") << QByteArray("3,500") << QByteArray("");
        QTest::newRow("not a number") << QByteArray("nan") << QByteArray("");
        QTest::newRow("infinite") << QByteArray("inf") << QByteArray("");
        QTest::newRow("beyond a double") << QByteArray("1e400") << QByteArray("");
        QTest::newRow("beyond any flight") << QByteArray("1e12") << QByteArray("");
        // The number rule's edges: below the smallest double is sea level.
        QTest::newRow("below a double") << QByteArray("1e-400") << QByteArray("0.0");
        QTest::newRow("below a double, negative") << QByteArray("-1e-400") << QByteArray("0.0");
        QTest::newRow("below a double, plain")
            << "0." + QByteArray(330, '0') + "1" << QByteArray("0.0");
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
        const std::optional<QByteArray> gga = GgaSentence(kRmc, altitude);
        QVERIFY(gga);
        QCOMPARE(*gga, kGgaStart + metres + ",M,,M,,");
    }

    void ggaLineOfTheWorkedExample()
    {
        QCOMPARE(NmeaLine(GgaSentence(kRmc, "3500").value_or("")),
                 kGgaStart + "1066.8,M,,M,,*7E\r\n");
    }

    // A user whose numbers are written "1.066,8" still gets "1066.8" on the line.
    void ggaAltitudeIgnoresTheUserLocale()
    {
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const std::optional<QByteArray> point = GgaSentence(kRmc, "3500.25");
        const std::optional<QByteArray> comma = GgaSentence(kRmc, "3500,25");
        QLocale::setDefault(previous);
        QCOMPARE(point.value_or(""), kGgaStart + "1066.9,M,,M,,");
        QCOMPARE(comma.value_or(""), kGgaStart + ",M,,M,,");
    }

    void ggaCopiesTheRmcFieldsAsTheyAre()
    {
        const QByteArray rmc = "$GPRMC,235959,A,0000.00,S,17959.99,E,0,0,311299,,E";
        QCOMPARE(GgaSentence(rmc, "12").value_or(""),
                 "$GPGGA,235959,0000.00,S,17959.99,E,1,08,1.0,3.7,M,,M,,");
        // The fields the GGA needs are all there is: still enough.
        QCOMPARE(GgaSentence("$GPRMC,090500,A,5128.37,N,00427.34,W", "0").value_or(""),
                 kGgaStart + "0.0,M,,M,,");
    }

    void ggaNeedsAFixWithTimeAndPosition_data()
    {
        QTest::addColumn<QByteArray>("rmc");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("another sentence") << QByteArray("$GPGLL,5128.37,N,00427.34,W,090500,A");
        QTest::newRow("cut before E/W") << QByteArray("$GPRMC,090500,A,5128.37,N,00427.34");
        QTest::newRow("void fix") << QByteArray(kRmc).replace(",A,", ",V,");
        QTest::newRow("no time") << QByteArray(kRmc).replace("090500", "");
        QTest::newRow("no latitude") << QByteArray(kRmc).replace("5128.37", "");
        QTest::newRow("bad hemisphere") << QByteArray(kRmc).replace(",N,", ",X,");
        QTest::newRow("asterisk in a field") << QByteArray(kRmc).replace("00427.34", "004*7.34");
        QTest::newRow("control byte in a field")
            << QByteArray(kRmc).replace("00427.34", "00427\t34");
        QTest::newRow("lower case name") << QByteArray(kRmc).replace("GPRMC", "gprmc");
    }
    void ggaNeedsAFixWithTimeAndPosition()
    {
        QFETCH(QByteArray, rmc);
        QVERIFY(!GgaSentence(rmc, "3500"));
    }
};

QTEST_GUILESS_MAIN(TestNmeaSentences)
#include "tst_nmeasentences.moc"
