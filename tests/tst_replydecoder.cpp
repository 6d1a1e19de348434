/*
 * Tests DecodeReply, which turns a broker's reply of named values (hrs, min, lad, lam, las, lod,
 * lom, los, gnd, trk, var, alt, gea) into an NMEA RMC sentence, an altitude, an optional Position,
 * a banner, or an Invalid result whose reason quotes the field at fault. The reply helpers rebuild
 * the worked example with chosen values swapped, and fieldsOf splits the decoded sentence so that
 * rows can compare one field, indexed by Field. Each data-driven slot has a matching _data table
 * that QTest runs row by row. The expected strings fix the rounding, padding, carry, locale and
 * range rules.
 */
#include "feed/ReplyDecoder.h"

#include <clocale>
#include <string>

#include <QLocale>
#include <QMap>
#include <QTest>

using Kind = DecodedReply::Kind;

namespace {

// Fixed so that the Date field is always 050324 (ddMMyy), as in kExampleSentence.
const QDate kDate(2024, 3, 5);

// Every name appears once, in the order the decoder requires; the "out of order" invalid row shows
// that order matters.
const QByteArray kExample =
    "hrs 9 min 5 lad 51 lam 2837123 las n lod 4 lom 2734560 los w gnd 245 trk 1234 var -3 "
    "alt 3500 gea 1";
// Traced from kExample: hrs 9 and min 5 give 090500; lad 51 with lam 2837123 (hundred-thousandths
// of a minute) gives 5128.37; lod 4 is padded to 004 and lom gives 27.34; gnd 245 is copied; trk
// 1234 tenths gives 123.4; var -3 gives 003,W.
const QByteArray kExampleSentence = "$GPRMC,090500,A,5128.37,N,00427.34,W,245,123.4,050324,003,W";

// The worked example with some values replaced.
QByteArray reply(const QMap<QByteArray, QByteArray> &changes)
{
    // Parallel to values; an entry in changes replaces the value under the same name, and a key
    // that is not listed here has no effect.
    static const QList<QByteArray> names = {"hrs", "min", "lad", "lam", "las", "lod", "lom",
                                            "los", "gnd", "trk", "var", "alt", "gea"};
    static const QList<QByteArray> values = {"9", "5",   "51",   "2837123", "n",    "4", "2734560",
                                             "w", "245", "1234", "-3",      "3500", "1"};
    // Pairs are joined by single spaces with no trailing blank, so an empty replacement still
    // leaves one blank each side of it.
    QByteArray text;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += ' ';
        text += names[i] + ' ' + changes.value(names[i], values[i]);
    }
    return text;
}

// A one-change shortcut; the rows pass the value byte-for-byte, blanks and control characters
// included.
QByteArray reply(const QByteArray &name, const QByteArray &value)
{
    return reply(QMap<QByteArray, QByteArray>{{name, value}});
}

// Indexes into the comma-split sentence; index 0 is "$GPRMC", so Time starts at 1 and
// VariationLetter, 11, is the last of 12 fields.
enum Field {
    Time = 1,
    Status,
    Latitude,
    NorthSouth,
    Longitude,
    EastWest,
    Speed,
    Track,
    Date,
    Variation,
    VariationLetter
};

// The sentence's fields, after checking that the reply decoded to one.
QList<QByteArray> fieldsOf(const QByteArray &text, QDate date = kDate)
{
    // A non-position result yields an empty list, so value() returns an empty array and the
    // caller's comparison fails after the warning has printed the reason.
    const DecodedReply decoded = DecodeReply(text, date);
    if (decoded.kind != Kind::Position) {
        qWarning() << "not a position:" << text << decoded.reason;
        return {};
    }
    return decoded.sentence.split(',');
}

} // namespace

// QTest pairs each slot with the slot named like it plus _data, and runs it once per row of that
// table.
class tst_ReplyDecoder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void workedExample();
    void minutes_data();
    void minutes();
    void minutesCarry_data();
    void minutesCarry();
    void track_data();
    void track();
    void variation_data();
    void variation();
    void fillRules_data();
    void fillRules();
    void hemisphereLetters();
    void date();
    void banner_data();
    void banner();
    void empty_data();
    void empty();
    void sameSentence_data();
    void sameSentence();
    void speedAndAltitude();
    void invalid_data();
    void invalid();
    void independentOfLocale();
    void position_data();
    void position();
    void noPosition_data();
    void noPosition();
};

// A decoded position leaves the banner empty, and the altitude comes back apart from the sentence.
void tst_ReplyDecoder::workedExample()
{
    const DecodedReply decoded = DecodeReply(kExample, kDate);
    QCOMPARE(decoded.kind, Kind::Position);
    QCOMPARE(decoded.sentence, kExampleSentence);
    QCOMPARE(decoded.altitude, QByteArray("3500"));
    QVERIFY(decoded.banner.isEmpty());
}

// The minutes are kept to ten-thousandths (digits past that and any fraction are dropped) and then
// rounded to hundredths with ties to even. For 2734560 that gives 27345, a tie, which rounds to
// the even 27.34. For 2735500 it gives 27355, which rounds up to 27.36.
void tst_ReplyDecoder::minutes_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("minutes");

    QTest::newRow("plain") << QByteArray("2837123") << QByteArray("28.37");
    QTest::newRow("tie to even, down") << QByteArray("2734560") << QByteArray("27.34");
    QTest::newRow("tie to even, up") << QByteArray("2735500") << QByteArray("27.36");
    QTest::newRow("small hundredths") << QByteArray("1204500") << QByteArray("12.04");
    QTest::newRow("half") << QByteArray("1250000") << QByteArray("12.50");
    QTest::newRow("whole") << QByteArray("1200000") << QByteArray("12.00");
    // 1299500 gives 12995, a tie, which rounds to the even 1300, so the minutes roll over to
    // 13.00.
    QTest::newRow("rounds to next minute") << QByteArray("1299500") << QByteArray("13.00");
    QTest::newRow("tie below next minute") << QByteArray("1298500") << QByteArray("12.98");
    // Whole minutes are padded to two digits: 500000 is 5 minutes, written 05.00.
    QTest::newRow("one-digit minutes") << QByteArray("500000") << QByteArray("05.00");
    QTest::newRow("fraction dropped") << QByteArray("1234567.9") << QByteArray("12.34");
    QTest::newRow("further decimals ignored") << QByteArray("1234599") << QByteArray("12.34");
    QTest::newRow("zero") << QByteArray("0") << QByteArray("00.00");
    QTest::newRow("fraction only") << QByteArray(".9") << QByteArray("00.00");
    // These rows show that a leading point and a minus sign on zero are both accepted as numbers.
    QTest::newRow("minus zero") << QByteArray("-0") << QByteArray("00.00");
    QTest::newRow("leading zeros") << QByteArray("0002837123") << QByteArray("28.37");
    // Blanks around a number are trimmed before it is read.
    QTest::newRow("blanks around") << QByteArray(" 2837123 ") << QByteArray("28.37");
    QTest::newRow("just below carry") << QByteArray("5999499") << QByteArray("59.99");
}

void tst_ReplyDecoder::minutes()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, minutes);

    // The prefixes are the example's degrees, unchanged; longitude degrees are padded to three
    // digits, so 4 becomes 004.
    QCOMPARE(fieldsOf(reply("lam", value)).value(Latitude), "51" + minutes);
    QCOMPARE(fieldsOf(reply("lom", value)).value(Longitude), "004" + minutes);
}

// When rounding reaches 60.00 minutes, the minutes become 00.00 and the degree text is incremented
// like a decimal number, keeping its padding. For example, "09" with 5999500 gives 59995, a tie,
// which rounds to the even 6000, so the result is 1000.00. There is no cap: 99 grows to 100.
void tst_ReplyDecoder::minutesCarry_data()
{
    QTest::addColumn<bool>("latitude"); // else longitude
    QTest::addColumn<QByteArray>("degrees");
    QTest::addColumn<QByteArray>("minutes");
    QTest::addColumn<QByteArray>("field");

    QTest::newRow("lat tie to even")
        << true << QByteArray("51") << QByteArray("5999500") << QByteArray("5200.00");
    QTest::newRow("lat top") << true << QByteArray("51") << QByteArray("5999999.9")
                             << QByteArray("5200.00");
    QTest::newRow("lat refilled") << true << QByteArray("5") << QByteArray("5999500")
                                  << QByteArray("0600.00");
    QTest::newRow("lat digit carry")
        << true << QByteArray("09") << QByteArray("5999500") << QByteArray("1000.00");
    QTest::newRow("lat grows") << true << QByteArray("99") << QByteArray("5999500")
                               << QByteArray("10000.00");
    QTest::newRow("lon refilled") << false << QByteArray("4") << QByteArray("5999500")
                                  << QByteArray("00500.00");
    QTest::newRow("lon two digits")
        << false << QByteArray("99") << QByteArray("5999500") << QByteArray("10000.00");
    // 5999600 gives 59996, which is above the tie, so 179 carries to 180.
    QTest::newRow("lon three digits")
        << false << QByteArray("179") << QByteArray("5999600") << QByteArray("18000.00");
}

void tst_ReplyDecoder::minutesCarry()
{
    QFETCH(bool, latitude);
    QFETCH(QByteArray, degrees);
    QFETCH(QByteArray, minutes);
    QFETCH(QByteArray, field);

    // Only the chosen axis gets new values; the other keeps the example's degrees and minutes.
    const QList<QByteArray> fields = latitude
                                         ? fieldsOf(reply({{"lad", degrees}, {"lam", minutes}}))
                                         : fieldsOf(reply({{"lod", degrees}, {"lom", minutes}}));
    // The other position is left alone.
    QCOMPARE(fields.value(Latitude), latitude ? field : QByteArray("5128.37"));
    QCOMPARE(fields.value(Longitude), latitude ? QByteArray("00427.34") : field);
}

// trk is in tenths of a degree. The whole part is padded to three digits, trailing fractional
// zeros and a bare point are dropped, and a zero whole part before a fraction is left out. So 15
// gives 001.5, 5 gives .5, and 0 gives 000.
void tst_ReplyDecoder::track_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("track");

    QTest::newRow("0") << QByteArray("0") << QByteArray("000");
    QTest::newRow("5") << QByteArray("5") << QByteArray(".5");
    QTest::newRow("10") << QByteArray("10") << QByteArray("001");
    QTest::newRow("15") << QByteArray("15") << QByteArray("001.5");
    QTest::newRow("105") << QByteArray("105") << QByteArray("010.5");
    QTest::newRow("1230") << QByteArray("1230") << QByteArray("123");
    QTest::newRow("1234") << QByteArray("1234") << QByteArray("123.4");
    QTest::newRow("3599") << QByteArray("3599") << QByteArray("359.9");
    QTest::newRow("99") << QByteArray("99") << QByteArray("009.9");
    QTest::newRow("four digits") << QByteArray("12345") << QByteArray("1234.5");
    QTest::newRow("binary tenths") << QByteArray("3") << QByteArray(".3");
    // Fractional input simply shifts one more place: 0.5 tenths is .05 degrees.
    QTest::newRow("fraction") << QByteArray("0.5") << QByteArray(".05");
    QTest::newRow("trailing zeros") << QByteArray("100.000") << QByteArray("010");
    QTest::newRow("leading zeros") << QByteArray("0050") << QByteArray("005");
    QTest::newRow("minus zero") << QByteArray("-0") << QByteArray("000");
    QTest::newRow("point at end") << QByteArray("5.") << QByteArray(".5");
    QTest::newRow("blanks around") << QByteArray(" 1234 ") << QByteArray("123.4");
    QTest::newRow("tiny") << QByteArray("0.0001") << QByteArray(".00001");
    QTest::newRow("tinier") << QByteArray("0.000000000000000000001")
                            << QByteArray(".0000000000000000000001");
    // Fixed notation is used up to 15 significant digits; beyond that the value is rounded to 15
    // significant digits, as the next rows show.
    QTest::newRow("15 digits") << QByteArray("123456789012345") << QByteArray("12345678901234.5");
    QTest::newRow("long, whole") << QByteArray("100.0000000000000") << QByteArray("010");
    QTest::newRow("long, below one")
        << QByteArray("0.00000000000000001") << QByteArray(".000000000000000001");
    QTest::newRow("15 digits kept")
        << QByteArray("1234567890123450") << QByteArray("123456789012345");
    QTest::newRow("16th digit rounds")
        << QByteArray("1234567890123456") << QByteArray("123456789012346");
    QTest::newRow("15 digits below one")
        << QByteArray("1.23456789012345678") << QByteArray(".123456789012346");
    // Rounding to 15 digits gives 100.000…, which then prints as whole degrees, 010.
    QTest::newRow("rounding reaches next digit")
        << QByteArray("99.9999999999999999") << QByteArray("010");
    QTest::newRow("large, no exponent")
        << QByteArray("1000000000000000000000") << QByteArray("100000000000000000000");
    // Below the smallest double a number reads as 0, as it does in the sentence readers.
    const QByteArray zeros(322, '0');
    QTest::newRow("1e-323, the smallest double") << "0." + zeros + "1" << QByteArray("000");
    QTest::newRow("1e-324, below it") << "0.0" + zeros + "1" << QByteArray("000");
    QTest::newRow("far below it") << "0." + QByteArray(400, '0') + "1" << QByteArray("000");
    QTest::newRow("negative, below it") << "-0.0" + zeros + "1" << QByteArray("000");
}

void tst_ReplyDecoder::track()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, track);

    QCOMPARE(fieldsOf(reply("trk", value)).value(Track), track);
}

// A negative value, zero, or a value read as zero gives W, and a positive one gives E. Whole
// magnitudes are padded to three digits, while a magnitude with a point is copied as written
// without its minus sign ("0.0" stays "0.0"). Values beyond double range are still copied digit
// for digit.
void tst_ReplyDecoder::variation_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("magnitude");
    QTest::addColumn<QByteArray>("letter");

    QTest::newRow("-3") << QByteArray("-3") << QByteArray("003") << QByteArray("W");
    QTest::newRow("3") << QByteArray("3") << QByteArray("003") << QByteArray("E");
    QTest::newRow("0") << QByteArray("0") << QByteArray("000") << QByteArray("W");
    QTest::newRow("-12") << QByteArray("-12") << QByteArray("012") << QByteArray("W");
    QTest::newRow("12.5") << QByteArray("12.5") << QByteArray("12.5") << QByteArray("E");
    QTest::newRow("-0.5") << QByteArray("-0.5") << QByteArray("0.5") << QByteArray("W");
    QTest::newRow("-0") << QByteArray("-0") << QByteArray("000") << QByteArray("W");
    QTest::newRow("0.0") << QByteArray("0.0") << QByteArray("0.0") << QByteArray("W");
    QTest::newRow("small east") << QByteArray("0.01") << QByteArray("0.01") << QByteArray("E");
    QTest::newRow("three digits") << QByteArray("-123") << QByteArray("123") << QByteArray("W");
    QTest::newRow("blanks around") << QByteArray(" -3 ") << QByteArray("003") << QByteArray("W");
    const QByteArray belowDouble = "0." + QByteArray(400, '0') + "1";
    QTest::newRow("below the smallest double") << belowDouble << belowDouble << QByteArray("W");
    const QByteArray beyondDouble = "1" + QByteArray(400, '0');
    QTest::newRow("beyond the largest double") << beyondDouble << beyondDouble << QByteArray("E");
}

void tst_ReplyDecoder::variation()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, magnitude);
    QFETCH(QByteArray, letter);

    const QList<QByteArray> fields = fieldsOf(reply("var", value));
    QCOMPARE(fields.value(Variation), magnitude);
    QCOMPARE(fields.value(VariationLetter), letter);
    // Exactly 12 fields: nothing follows the variation letter.
    QCOMPARE(fields.size(), 12);
}

// hrs and lad are padded on the left to two characters and lod to three. Longer values are kept
// whole, and text is padded like digits ("x" becomes "0x"). An empty value stays empty, so the
// field just loses those characters. Time is hrs, min and "00" joined together.
void tst_ReplyDecoder::fillRules_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("field");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("hours 12") << QByteArray("hrs") << QByteArray("12") << int(Time)
                              << QByteArray("120500");
    QTest::newRow("minutes 34") << QByteArray("min") << QByteArray("34") << int(Time)
                                << QByteArray("093400");
    QTest::newRow("hours empty") << QByteArray("hrs") << QByteArray("") << int(Time)
                                 << QByteArray("0500");
    QTest::newRow("hours long") << QByteArray("hrs") << QByteArray("123") << int(Time)
                                << QByteArray("1230500");
    QTest::newRow("lat 5") << QByteArray("lad") << QByteArray("5") << int(Latitude)
                           << QByteArray("0528.37");
    QTest::newRow("lat 123") << QByteArray("lad") << QByteArray("123") << int(Latitude)
                             << QByteArray("12328.37");
    QTest::newRow("lat text") << QByteArray("lad") << QByteArray("x") << int(Latitude)
                              << QByteArray("0x28.37");
    QTest::newRow("lon 12") << QByteArray("lod") << QByteArray("12") << int(Longitude)
                            << QByteArray("01227.34");
    QTest::newRow("lon 123") << QByteArray("lod") << QByteArray("123") << int(Longitude)
                             << QByteArray("12327.34");
    QTest::newRow("lon empty") << QByteArray("lod") << QByteArray("") << int(Longitude)
                               << QByteArray("27.34");
}

void tst_ReplyDecoder::fillRules()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, value);
    QFETCH(int, field);
    QFETCH(QByteArray, expected);

    QCOMPARE(fieldsOf(reply(name, value)).value(field), expected);
}

void tst_ReplyDecoder::hemisphereLetters()
{
    // Hemisphere letters are upper-cased, and upper-case input passes through unchanged.
    QList<QByteArray> fields = fieldsOf(reply({{"las", "s"}, {"los", "e"}}));
    QCOMPARE(fields.value(NorthSouth), QByteArray("S"));
    QCOMPARE(fields.value(EastWest), QByteArray("E"));
    fields = fieldsOf(reply({{"las", "N"}, {"los", "W"}}));
    QCOMPARE(fields.value(NorthSouth), QByteArray("N"));
    QCOMPARE(fields.value(EastWest), QByteArray("W"));
}

void tst_ReplyDecoder::date()
{
    // Only two year digits are written, so 1999 and 2000 give 99 and 00.
    QCOMPARE(fieldsOf(kExample, QDate(1999, 12, 31)).value(Date), QByteArray("311299"));
    QCOMPARE(fieldsOf(kExample, QDate(2000, 1, 1)).value(Date), QByteArray("010100"));

    // By default the computer's date, never the broker's time of day.
    const QDate before = QDate::currentDate();
    const QByteArray field = DecodeReply(kExample).sentence.split(',').value(Date);
    const QDate after = QDate::currentDate();
    QVERIFY2(field == before.toString(u"ddMMyy").toLatin1() ||
                 field == after.toString(u"ddMMyy").toLatin1(),
             field.constData());
}

// Any reply holding "Broker", case-sensitive and anywhere, even inside a word or a value, is a
// banner, even when every name is present. Only spaces are trimmed from it, so a line end stays.
void tst_ReplyDecoder::banner_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("banner");

    QTest::newRow("plain") << QByteArray("Welcome to the Broker")
                           << QByteArray("Welcome to the Broker");
    QTest::newRow("blanks trimmed") << QByteArray("  Broker v2  ") << QByteArray("Broker v2");
    QTest::newRow("line end kept")
        << QByteArray(" Broker ready\r\n  ") << QByteArray("Broker ready\r\n");
    QTest::newRow("inside a word") << QByteArray("xBrokers") << QByteArray("xBrokers");
    QTest::newRow("with all names") << kExample + " Broker" << kExample + " Broker";
    QTest::newRow("in a value") << reply("gnd", "Broker") << reply("gnd", "Broker");
}

void tst_ReplyDecoder::banner()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, banner);

    const DecodedReply decoded = DecodeReply(text, kDate);
    QCOMPARE(decoded.kind, Kind::Banner);
    QCOMPARE(decoded.banner, banner);
    QVERIFY(decoded.sentence.isEmpty());
}

void tst_ReplyDecoder::empty_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Kind>("kind");

    // A null array and an empty one both count as empty.
    QTest::newRow("nothing") << QByteArray() << Kind::Empty;
    QTest::newRow("empty") << QByteArray("") << Kind::Empty;
    QTest::newRow("blanks") << QByteArray("     ") << Kind::Empty;
    // Only blanks are trimmed.
    QTest::newRow("tab") << QByteArray(" \t ") << Kind::Invalid;
    // Only spaces count as blanks, so a tab or CRLF on its own is Invalid rather than Empty.
    QTest::newRow("line end") << QByteArray("\r\n") << Kind::Invalid;
}

void tst_ReplyDecoder::empty()
{
    QFETCH(QByteArray, text);
    QFETCH(Kind, kind);

    const DecodedReply decoded = DecodeReply(text, kDate);
    QCOMPARE(decoded.kind, kind);
    QVERIFY(decoded.sentence.isEmpty());
    QVERIFY(decoded.banner.isEmpty());
}

// Texts that differ from the worked example only where the decoder does not look.
void tst_ReplyDecoder::sameSentence_data()
{
    // The decoder reads the first run from hrs to gea. Text before hrs or after gea's value is
    // ignored, a second full reply is ignored too, tabs work as separators, and "broker" in other
    // cases is not a banner.
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("blanks around") << "   " + kExample + "  ";
    QTest::newRow("two replies") << kExample + " hrs 10 min 6 lad 1 lam 1 las s lod 2 lom 2 los e "
                                               "gnd 1 trk 1 var 1 alt 1 gea 1";
    QTest::newRow("text in front") << "\x01$*,~ ok: " + kExample;
    QTest::newRow("text after gea") << kExample + "\r\n$*\x01\xff";
    QTest::newRow("other separators") << QByteArray(kExample).replace(' ', '\t');
    QTest::newRow("lower-case broker") << "broker BROKER " + kExample;
}

void tst_ReplyDecoder::sameSentence()
{
    QFETCH(QByteArray, text);

    const DecodedReply decoded = DecodeReply(text, kDate);
    QCOMPARE(decoded.kind, Kind::Position);
    QCOMPARE(decoded.sentence, kExampleSentence);
    QCOMPARE(decoded.altitude, QByteArray("3500"));
}

void tst_ReplyDecoder::speedAndAltitude()
{
    // "gnd  24 5  trk" leaves " 24 5 " once one separator is taken from each side; gnd is copied
    // into the sentence as it stands, while alt is trimmed.
    const QByteArray text =
        QByteArray(kExample).replace("gnd 245", "gnd  24 5 ").replace("alt 3500", "alt  3500  ");
    const DecodedReply decoded = DecodeReply(text, kDate);
    QCOMPARE(decoded.kind, Kind::Position);
    QCOMPARE(decoded.sentence.split(',').value(Speed), QByteArray(" 24 5 "));
    QCOMPARE(decoded.altitude, QByteArray("3500"));
}

void tst_ReplyDecoder::invalid_data()
{
    QTest::addColumn<QByteArray>("text");
    // The reason must quote this name in double quotes, e.g. "lam".
    QTest::addColumn<QString>("name"); // the name the reason points to

    QTest::newRow("no hrs") << QByteArray(kExample).replace("hrs", "hr") << "hrs";
    QTest::newRow("no lam") << QByteArray(kExample).replace("lam", "xam") << "lam";
    QTest::newRow("no gea") << QByteArray(kExample).replace("gea", "ge") << "gea";
    QTest::newRow("only words") << QByteArray("OK") << "hrs";
    QTest::newRow("out of order") << QByteArray(kExample).replace("lam 2837123 las n",
                                                                  "las n lam 2837123")
                                  << "las";
    // Names before hrs make the reply invalid, with the reason naming the stray name, while other
    // text before hrs is ignored.
    QTest::newRow("names in front of hrs") << "min " + kExample << "min";
    // Each name needs a separator and a value before the next name; even a single blank between
    // them is not enough.
    QTest::newRow("names touching") << QByteArray(kExample).replace("hrs 9 min", "hrsmin") << "min";
    QTest::newRow("one character apart")
        << QByteArray(kExample).replace("hrs 9 min", "hrs min") << "min";

    // Numbers may hold only digits, at most one point and an optional leading minus. Exponents,
    // plus signs, hex, inf and nan are rejected, and an empty value is rejected for these four
    // fields, unlike lad or lod.
    const QList<QByteArray> notNumbers = {"",    " ",   "abc",   "12a",  "1e5", "+5", ".",   "-",
                                          "inf", "nan", "1.2.3", "0x10", "--3", "3-", "- 3", "1 2"};
    for (const char *name : {"lam", "lom", "trk", "var"}) {
        for (const QByteArray &value : notNumbers)
            QTest::addRow("%s '%s'", name, value.constData()) << reply(name, value) << name;
    }

    // Negative minutes and negative tracks are rejected, but var may be negative. Minutes must
    // stay below 6000000, which is 60 minutes.
    QTest::newRow("lam negative") << reply("lam", "-1") << "lam";
    QTest::newRow("lam negative fraction") << reply("lam", "-0.5") << "lam";
    QTest::newRow("lom negative") << reply("lom", "-2734560") << "lom";
    QTest::newRow("trk negative") << reply("trk", "-5") << "trk";
    QTest::newRow("lam 60 minutes") << reply("lam", "6000000") << "lam";
    QTest::newRow("lom 60 minutes") << reply("lom", "6000000.5") << "lom";
    QTest::newRow("lam huge") << reply("lam", "99999999999999999999999") << "lam";
    // trk beyond double range is rejected, while var of the same size is accepted and copied.
    QTest::newRow("trk beyond double") << reply("trk", "1" + QByteArray(400, '0')) << "trk";

    // A carry into degrees is only possible when the degree text is all digits; text, an empty
    // value or a leading blank makes the reply invalid and names the degree field.
    QTest::newRow("carry into text") << reply({{"lad", "5a"}, {"lam", "5999500"}}) << "lad";
    QTest::newRow("carry into nothing") << reply({{"lad", ""}, {"lam", "5999500"}}) << "lad";
    QTest::newRow("carry into blank") << reply({{"lod", " 4"}, {"lom", "5999500"}}) << "lod";

    // Control bytes, bytes above 0x7f, the sentence delimiters $ * , and some punctuation are
    // rejected in any value. Row names use hex because several of these bytes cannot be printed.
    const QList<QByteArray> unfit = {"\r", "\n", "\t", "\x01", "\x7f", "\x80", "\xc3\xa9",
                                     "$",  "*",  ",",  "!",    "\\",   "^",    "~"};
    for (const QByteArray &c : unfit) {
        const QByteArray hex = c.toHex();
        QTest::addRow("gnd holds %s", hex.constData()) << reply("gnd", "24" + c + "5") << "gnd";
    }
    QTest::newRow("hrs ends in CR") << reply("hrs", "9\r") << "hrs";
    QTest::newRow("lad with comma") << reply("lad", "5,1") << "lad";
    QTest::newRow("los with star") << reply("los", "w*") << "los";
    QTest::newRow("alt with dollar") << reply("alt", "35$00") << "alt";
    QTest::newRow("alt with LF") << reply("alt", "3500\n") << "alt";
}

void tst_ReplyDecoder::invalid()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, name);

    const DecodedReply decoded = DecodeReply(text, kDate);
    QCOMPARE(decoded.kind, Kind::Invalid);
    QVERIFY(decoded.sentence.isEmpty());
    // An invalid reply carries neither a sentence nor an altitude.
    QVERIFY(decoded.altitude.isEmpty());
    QVERIFY2(decoded.reason.contains(QStringLiteral("\"%1\"").arg(name)),
             qPrintable(decoded.reason));
}

void tst_ReplyDecoder::independentOfLocale()
{
    // The Qt default locale and the C locale are both saved here and restored before any
    // comparison, so a failing check cannot leave them set to German for later tests.
    const QLocale oldDefault;
    const std::string oldLocale = std::setlocale(LC_ALL, nullptr);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // setlocale returns null when the locale is not installed; the test still runs with only Qt's
    // default changed.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;

    const DecodedReply decoded =
        DecodeReply(reply({{"lam", "1234567.9"}, {"trk", "12.5"}, {"var", "12.5"}}), kDate);

    QLocale::setDefault(oldDefault);
    std::setlocale(LC_ALL, oldLocale.c_str());

    QCOMPARE(decoded.kind, Kind::Position);
    // Decimal points survive under German settings, where a comma is the usual separator. lam
    // 1234567.9 gives 12.34, trk 12.5 tenths gives 001.25, and var 12.5 gives 12.5,E.
    QCOMPARE(decoded.sentence,
             QByteArray("$GPRMC,090500,A,5112.34,N,00427.34,W,245,001.25,050324,12.5,E"));
    if (!german)
        qInfo("de_DE.UTF-8 is not installed; only Qt's default locale was German");
}

// The reply's own numbers beside the sentence, for the standard outputs: the angles in the
// broker's hundred-thousandths of a minute exactly, the simulator's hour and minute.
void tst_ReplyDecoder::position_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<qint64>("latitude");
    QTest::addColumn<qint64>("longitude");
    QTest::addColumn<double>("speed"); // -1: unknown
    QTest::addColumn<double>("track");
    QTest::addColumn<double>("variation"); // 999: unknown
    QTest::addColumn<double>("altitude");  // -1e9: unknown
    // Latitude and longitude are whole counts of Position::kUnitsPerDegree, with minutes added as
    // given, so 5999995 is kept exactly. South and west are negative; for the worked example the
    // longitude is -(4 degrees + 2734560).
    constexpr qint64 kDegree = Position::kUnitsPerDegree;
    QTest::newRow("worked example") << kExample << QTime(9, 5) << 51 * kDegree + 2837123
                                    << -(4 * kDegree + 2734560) << 245.0 << 123.4 << -3.0 << 3500.0;
    QTest::newRow("59.99995 minutes, kept exactly")
        << reply({{"lam", "5999995"}, {"las", "S"}, {"lom", "5999995.7"}, {"los", "e"}})
        << QTime(9, 5) << -(51 * kDegree + 5999995) << 4 * kDegree + 5999995 << 245.0 << 123.4
        << -3.0 << 3500.0;
    QTest::newRow("corners of the globe")
        << reply({{"hrs", "23"},
                  {"min", "59"},
                  {"lad", "90"},
                  {"lam", "0"},
                  {"lod", "180"},
                  {"lom", "0000000"}})
        << QTime(23, 59) << 90 * kDegree << -180 * kDegree << 245.0 << 123.4 << -3.0 << 3500.0;
    QTest::newRow("hours and minutes written in two digits")
        << reply({{"hrs", "00"}, {"min", "07"}, {"lad", "05"}, {"lod", "004"}}) << QTime(0, 7)
        << 5 * kDegree + 2837123 << -(4 * kDegree + 2734560) << 245.0 << 123.4 << -3.0 << 3500.0;
    // 3605 tenths is 360.5 degrees, which goes round to 0.5, while the sentence keeps the raw
    // track.
    QTest::newRow("a track of 360 degrees or more goes round")
        << reply({{"trk", "3605"}, {"var", "12.5"}, {"gnd", "0"}}) << QTime(9, 5)
        << 51 * kDegree + 2837123 << -(4 * kDegree + 2734560) << 0.0 << 0.5 << 12.5 << 3500.0;
    // A value that is not a number, or var beyond 180, leaves only that optional empty; the
    // sentence and the other values are still produced.
    QTest::newRow("speed and altitude no numbers, variation past 180: unknown")
        << reply({{"gnd", "fast"}, {"var", "200"}, {"alt", "high"}}) << QTime(9, 5)
        << 51 * kDegree + 2837123 << -(4 * kDegree + 2734560) << -1.0 << 123.4 << 999.0 << -1e9;
    QTest::newRow("a negative speed is unknown")
        << reply("gnd", "-5") << QTime(9, 5) << 51 * kDegree + 2837123 << -(4 * kDegree + 2734560)
        << -1.0 << 123.4 << -3.0 << 3500.0;
}

void tst_ReplyDecoder::position()
{
    QFETCH(QByteArray, text);
    QFETCH(QTime, time);
    QFETCH(qint64, latitude);
    QFETCH(qint64, longitude);
    QFETCH(double, speed);
    QFETCH(double, track);
    QFETCH(double, variation);
    QFETCH(double, altitude);
    const DecodedReply decoded = DecodeReply(text, kDate);
    QCOMPARE(decoded.kind, Kind::Position);
    QVERIFY(decoded.position);
    const Position &p = *decoded.position;
    QCOMPARE(p.time, time);
    // The Position's date is left invalid even though a date was passed in; only the sentence gets
    // the date.
    QVERIFY(!p.date.isValid());
    QCOMPARE(p.latitude, latitude);
    QCOMPARE(p.longitude, longitude);
    QCOMPARE(p.speedKnots.value_or(-1), speed);
    QCOMPARE(p.trackDegrees, track);
    QCOMPARE(p.variationDegrees.value_or(999), variation);
    QCOMPARE(p.altitudeFeet.value_or(-1e9), altitude);
    // These rows never set a geoid separation.
    QCOMPARE(p.geoidSeparationMetres, std::nullopt);
}

// Replies that still make the bare sentence but no place on the globe or time of day: the
// standard outputs get nothing from them.
void tst_ReplyDecoder::noPosition_data()
{
    // Hour 24 and minute 60 are out of range, and a lone blank for min is not a number.
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("hours not a number") << reply("hrs", "9h");
    QTest::newRow("hour 24") << reply("hrs", "24");
    QTest::newRow("minute 60") << reply("min", "60");
    QTest::newRow("empty minutes") << reply("min", " ");
    QTest::newRow("degrees not a number") << reply("lad", "5a");
    // 90 degrees plus 28.37123 minutes passes 90, while 90 with zero minutes is accepted, as the
    // corners row shows; the same holds for longitude at 180.
    QTest::newRow("latitude past 90") << reply("lad", "90");
    QTest::newRow("latitude degrees 91") << reply({{"lad", "91"}, {"lam", "0"}});
    QTest::newRow("longitude past 180") << reply("lod", "180");
    QTest::newRow("negative degrees") << reply("lod", "-4");
}

void tst_ReplyDecoder::noPosition()
{
    QFETCH(QByteArray, text);
    const DecodedReply decoded = DecodeReply(text, kDate);
    // The reply still decodes as a position with a sentence, but without a Position value.
    QCOMPARE(decoded.kind, Kind::Position);
    QVERIFY(!decoded.position);
}

// Builds a main with no GUI application object; the moc include is needed because Q_OBJECT is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_ReplyDecoder)
#include "tst_replydecoder.moc"
