/*
 * Runs the built tavrin-log program as a child process on flight logs written into temporary
 * directories, then checks its exit status, standard output, standard error and the files it
 * leaves behind. runTool starts it with the display variables removed and collects the result in a
 * Run. commandLine is a table of argument lists with the status and texts each must give. Other
 * tests pin that "-" writes exactly what the file would hold, that a standard output refusing
 * writes is reported, and that gpsbabel reads the NMEA and GPX output back with every record at
 * its own moment.
 */
#include "logs/TrackPicture.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "tests/CheckedNmea.h"
#include "tests/FlightLogFixture.h"
#include "tests/LoggedMinutes.h"
#include "tests/TestSupport.h"

#include <cmath>

namespace {

// The build supplies the program's path as TAVRIN_LOG_PROGRAM, so the tests run the real
// executable rather than linking its code.
const QString kProgram = QStringLiteral(TAVRIN_LOG_PROGRAM);

// The exit codes the tests expect: Done on success, Failed when a log or output cannot be handled,
// Usage for a wrong command line.
enum Status { Done = 0, Failed = 1, Usage = 2 };

// status stays -1 when the program crashed or did not finish in time, so any comparison against a
// Status fails.
struct Run
{
    int status = -1;
    QString out;
    QString err;
    // The raw bytes are kept because PNG output is not text and must be compared byte for byte
    // with the file.
    QByteArray data; // standard output as it came
};

// Runs tavrin-log in `dir` as it would run over ssh or from cron: no display, no platform
// chosen and no XDG_RUNTIME_DIR. Standard output goes to `outFile` when one is named.
Run runTool(const QString &dir, const QStringList &args, const QString &outFile = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"})
        env.remove(QLatin1String(name));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir);
    if (!outFile.isEmpty())
        process.setStandardOutputFile(outFile);
    process.start(kProgram, args);
    // After two minutes without an exit, the default Run is returned, with status -1 and empty
    // output.
    if (!process.waitForFinished(120000))
        return {};
    Run run;
    // A crash yields -1 rather than whatever exit code QProcess reports for it.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.data = process.readAllStandardOutput();
    run.out = QString::fromLocal8Bit(run.data);
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// Builds the failure message with the exit status followed by both outputs, so a wrong status
// shows what the program said.
QString statusText(const Run &run)
{
    return QStringLiteral("status %1\n%2%3").arg(run.status).arg(run.out, run.err);
}

// Records per minute for minutesLog; they sum to 20+55+56+60+10 = 201, the count the export tests
// expect.
const QList<int> kMinutes{20, 55, 56, 60, 10};

// The log starts at 23:57 UTC, so its five minutes run past midnight into the next day.
QByteArray minutesLog()
{
    return LoggedMinutes(kMinutes, QDateTime(QDate(2024, 12, 31), QTime(23, 57), Qt::UTC));
}

} // namespace

class TestTavrinLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commandLine_data();
    void commandLine();
    void standardOutputAsTheFile_data();
    void standardOutputAsTheFile();
    void standardOutputFull();
    void nmeaReadByGpsbabel();
    void gpxReadByGpsbabel();
};

// A null log means no flight.log is written; out and err are substrings, so the empty QString
// nothing matches any output and leaves that stream unchecked. written must exist afterwards;
// absent must not exist.
void TestTavrinLog::commandLine_data()
{
    QTest::addColumn<QByteArray>("log"); // written to flight.log unless null
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");     // standard output holds this
    QTest::addColumn<QString>("err");     // standard error holds this
    QTest::addColumn<QString>("written"); // this file exists afterwards, or
    QTest::addColumn<QString>("absent");  // this one does not

    const QByteArray none;
    const QByteArray log = kFlightLog;
    const QByteArray cut = kFlightLogCutShort;
    const QString nothing;
    const QString cutMessage =
        QStringLiteral("tavrin-log: flight.log, line 11: the log ends inside a record");

    // The enum is cast to int to match the int column, since QTest checks a column's type when a
    // row is added.
    QTest::newRow("help") << none << QStringList{"--help"} << int(Done) << "export LOG OUT"
                          << nothing << nothing << nothing;
    // Adjacent literals join the program name with the build's TAVRIN_VERSION into the one line
    // expected.
    QTest::newRow("version") << none << QStringList{"--version"} << int(Done)
                             << "tavrin-log " TAVRIN_VERSION "\n"
                             << nothing << nothing << nothing;

    QTest::newRow("no command") << none << QStringList{} << int(Usage) << nothing << "no command"
                                << nothing << nothing;
    QTest::newRow("unknown command") << log << QStringList{"show", "flight.log"} << int(Usage)
                                     << nothing << "unknown command 'show'" << nothing << nothing;
    QTest::newRow("unknown option") << log << QStringList{"--fast", "info", "flight.log"}
                                    << int(Usage) << nothing << "fast" << nothing << nothing;
    QTest::newRow("export without an output")
        << log << QStringList{"export", "flight.log"} << int(Usage) << nothing
        << "export takes a log and an output file" << nothing << nothing;
    QTest::newRow("info of two logs")
        << log << QStringList{"info", "flight.log", "flight.log"} << int(Usage) << nothing
        << "info takes one log" << nothing << nothing;
    // A name with an unknown extension is refused as usage before any file is made, so flight.txt
    // must not appear.
    QTest::newRow("unknown extension")
        << log << QStringList{"export", "flight.log", "flight.txt"} << int(Usage) << nothing
        << "flight.txt: unknown format" << nothing << "flight.txt";
    QTest::newRow("standard output without a format")
        << log << QStringList{"export", "flight.log", "-"} << int(Usage) << nothing
        << "standard output needs --format" << nothing << nothing;
    QTest::newRow("unknown --format")
        << log << QStringList{"export", "flight.log", "flight.gpx", "--format", "gpz"} << int(Usage)
        << nothing << "unknown format 'gpz'" << nothing << "flight.gpx";
    // The usage is checked before the log: a wrong name fails the same with or without it.
    QTest::newRow("unknown extension, no log")
        << none << QStringList{"export", "flight.log", "flight.gpx.bak"} << int(Usage) << nothing
        << "unknown format" << nothing << "flight.gpx.bak";

    // A missing log is Failed rather than Usage: the command line itself is well formed.
    QTest::newRow("no such log, info")
        << none << QStringList{"info", "flight.log"} << int(Failed) << nothing
        << "tavrin-log: flight.log: cannot be opened" << nothing << nothing;
    QTest::newRow("no such log, export")
        << none << QStringList{"export", "flight.log", "flight.gpx"} << int(Failed) << nothing
        << "flight.log: cannot be opened" << nothing << "flight.gpx";
    // Each format gets two rows, ten in all; the cut-short log stops inside a record and fails
    // with the same message in every format.
    for (const char *format : {"gpx", "kml", "csv", "png", "nmea"}) {
        const QString out = QStringLiteral("flight.") + QLatin1String(format);
        QTest::addRow("cut short, %s", format)
            << cut << QStringList{"export", "flight.log", out} << int(Failed) << nothing
            << cutMessage << nothing << out;
        // The same case in every format: an empty track, told as such.
        QTest::addRow("empty log, %s", format)
            << QByteArray("") << QStringList{"export", "flight.log", out} << int(Done)
            << out + QStringLiteral(": 0 track points written\n") << nothing << out << nothing;
    }
    QTest::newRow("cut short, info") << cut << QStringList{"info", "flight.log"} << int(Failed)
                                     << nothing << cutMessage << nothing << nothing;

    // The skipped record is told on standard error, and the export still succeeds.
    QTest::newRow("export with a skipped record")
        << log << QStringList{"export", "flight.log", "flight.kml"} << int(Done)
        << "flight.kml: 4 track points written"
        << "flight.log, line 5: skipped: time"
        << "flight.kml" << nothing;
    QTest::newRow("info") << log << QStringList{"info", "flight.log"} << int(Done)
                          << "Records:       5 (4 positions, 1 skipped)"
                          << "flight.log, line 5: skipped" << nothing << nothing;
    QTest::newRow("info, distance") << log << QStringList{"info", "flight.log"} << int(Done)
                                    << "Distance:      3.5 nm" << nothing << nothing << nothing;
    // From the first record's moment, one period before 23:59, to 00:01 on the next day.
    QTest::newRow("info, span across midnight")
        << log << QStringList{"info", "flight.log"} << int(Done) << "Time span:     0 h 02 min 01 s"
        << nothing << nothing << nothing;
    // The 60 records of one minute in minutesLog make the info output report that minute's records
    // as shared evenly.
    QTest::newRow("info, a minute's records spread")
        << minutesLog() << QStringList{"info", "flight.log"} << int(Done)
        << "\nSpread:        1 minute holds more than 56 records; they share it evenly\n"
        << nothing << nothing << nothing;
    // runTool removes the display variables, so this row shows the PNG export works without any
    // display.
    QTest::newRow("picture without a display")
        << log << QStringList{"export", "flight.log", "flight.png"} << int(Done)
        << "flight.png: 4 track points written" << nothing << "flight.png" << nothing;
    QTest::newRow("picture named by --format")
        << log << QStringList{"export", "flight.log", "flight.img", "--format", "png"} << int(Done)
        << "flight.img: 4 track points written" << nothing << "flight.img" << nothing;

    // The log is cut just before the record beginning "$GPRMC,235900", keeping only the first
    // record, so the singular wording "track point" and "position" is checked.
    const QByteArray one = kFlightLog.left(kFlightLog.indexOf("\"$GPRMC,235900"));
    QTest::newRow("one track point") << one << QStringList{"export", "flight.log", "flight.gpx"}
                                     << int(Done) << "flight.gpx: 1 track point written\n"
                                     << nothing << "flight.gpx" << nothing;
    QTest::newRow("one position") << one << QStringList{"info", "flight.log"} << int(Done)
                                  << "Records:       1 (1 position, 0 skipped)\n"
                                  << nothing << nothing << nothing;
}

void TestTavrinLog::commandLine()
{
    QFETCH(QByteArray, log);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(QString, written);
    QFETCH(QString, absent);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // isNull, not isEmpty: the empty-log rows must still write a file of zero bytes.
    if (!log.isNull())
        WriteWholeFile(dir.filePath(QStringLiteral("flight.log")), log);

    const Run run = runTool(dir.path(), args);
    QVERIFY2(run.status == status, qPrintable(statusText(run)));
    QVERIFY2(run.out.contains(out), qPrintable(run.out));
    QVERIFY2(run.err.contains(err), qPrintable(run.err));
    // Only tavrin-log speaks on standard error, never Qt.
    for (const QString &line : run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        QVERIFY2(line.startsWith(QLatin1String("tavrin-log: ")) ||
                     line == QLatin1String("Try 'tavrin-log --help'."),
                 qPrintable(line));
    // Every usage error must point the user to --help on standard error.
    if (status == Usage)
        QVERIFY2(run.err.contains(QLatin1String("--help")), qPrintable(run.err));
    if (!written.isEmpty())
        QVERIFY(QFile::exists(dir.filePath(written)));
    // Hidden files are counted too, so a dot-named temporary left beside the output also fails;
    // the only file allowed is flight.log, when one was written.
    if (!absent.isEmpty()) {
        // Not the file, nor a temporary one beside it.
        QVERIFY(!QFile::exists(dir.filePath(absent)));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(),
                 log.isNull() ? 0 : 1);
    }
    // A PNG must load as an image of exactly the program's picture size.
    if (written.endsWith(QLatin1String(".png"))) {
        const QImage image(dir.filePath(written));
        QCOMPARE(image.size(), QSize(TrackPicture::kWidth, TrackPicture::kHeight));
    }
}

// "-" writes to standard output what the file would hold, byte for byte, and nothing else;
// the count goes to standard error. --format wins over the extension.
void TestTavrinLog::standardOutputAsTheFile_data()
{
    // out may hold extra arguments after the file name, separated by spaces, as in the KML row.
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("format"); // for standard output

    for (const char *format : {"gpx", "kml", "csv", "png", "nmea"})
        QTest::newRow(format) << QStringLiteral("flight.") + QLatin1String(format)
                              << QString::fromLatin1(format);
    QTest::newRow("KML under a GPX name")
        << QStringLiteral("flight.gpx --format kml") << QStringLiteral("kml");
}

void TestTavrinLog::standardOutputAsTheFile()
{
    QFETCH(QString, out);
    QFETCH(QString, format);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    WriteWholeFile(dir.filePath(QStringLiteral("flight.log")), minutesLog());
    const QString points = QStringLiteral("201 track points written");

    // The first word is the output file; any following words are passed as further arguments.
    const QStringList outArgs = out.split(QLatin1Char(' '));
    const Run toFile = runTool(dir.path(), QStringList{"export", "flight.log"} + outArgs);
    QVERIFY2(toFile.status == Done, qPrintable(statusText(toFile)));
    // Exporting to a file puts exactly one count line on standard output and nothing on standard
    // error.
    QCOMPARE(toFile.out, outArgs.first() + QStringLiteral(": ") + points + QLatin1Char('\n'));
    QCOMPARE(toFile.err, QString());

    const Run toOutput =
        runTool(dir.path(), QStringList{"export", "flight.log", "-", "--format", format});
    QVERIFY2(toOutput.status == Done, qPrintable(statusText(toOutput)));
    // With "-" the count moves to standard error, so standard output carries only the exported
    // bytes.
    QCOMPARE(toOutput.err, QStringLiteral("tavrin-log: ") + points + " to standard output\n");
    const QByteArray file = ReadWholeFile(dir.filePath(outArgs.first()));
    QVERIFY(!file.isEmpty());
    // The two runs must produce identical bytes, so the export cannot depend on writing to a named
    // file.
    QVERIFY2(toOutput.data == file, qPrintable(QStringLiteral("%1 bytes on standard output, %2 "
                                                              "in the file")
                                                   .arg(toOutput.data.size())
                                                   .arg(file.size())));
    // Nothing but the log and the one file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// A standard output that takes nothing is named in the failure, with the system's reason.
void TestTavrinLog::standardOutputFull()
{
    // /dev/full accepts no data, so every write to it fails with "No space left on device"; the
    // test is skipped where the device is missing or is an ordinary file.
    const QFileInfo full(QStringLiteral("/dev/full"));
    if (!full.exists() || full.isFile())
        QSKIP("needs the /dev/full device");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    WriteWholeFile(dir.filePath(QStringLiteral("flight.log")), minutesLog());
    const Run run =
        runTool(dir.path(), {"export", "flight.log", "-", "--format", "nmea"}, full.filePath());
    QVERIFY2(run.status == Failed, qPrintable(statusText(run)));
    QCOMPARE(run.err, QStringLiteral("tavrin-log: standard output: cannot be written: No space "
                                     "left on device\n"));
}

// gpsbabel reads the NMEA from a pipe and keeps every record: each has a moment of its own.
void TestTavrinLog::nmeaReadByGpsbabel()
{
    // The test is skipped rather than failed when gpsbabel is not on the PATH.
    const QString gpsbabel = QStandardPaths::findExecutable(QStringLiteral("gpsbabel"));
    if (gpsbabel.isEmpty())
        QSKIP("gpsbabel is not installed (scripts/install-deps --tests)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    WriteWholeFile(dir.filePath(QStringLiteral("flight.log")), minutesLog());
    const Run run = runTool(dir.path(), {"export", "flight.log", "-", "--format", "nmea"});
    QVERIFY2(run.status == Done, qPrintable(statusText(run)));
    QString why;
    // ReadCheckedNmea returns no value when the bytes do not read as valid NMEA, filling why with
    // the reason.
    const std::optional<QList<QByteArray>> sentences = ReadCheckedNmea(run.data, &why);
    QVERIFY2(sentences, qPrintable(why));
    int records = 0;
    for (const int count : kMinutes)
        records += count;
    // Two sentences per record: 402 for the 201 records of minutesLog.
    QCOMPARE(sentences->size(), 2 * records);

    QProcess reader;
    // gpsbabel reads NMEA tracks from standard input and writes unicsv with UTC times to standard
    // output.
    reader.start(gpsbabel, {"-t", "-i", "nmea", "-f", "-", "-o", "unicsv,utc=0", "-F", "-"});
    QVERIFY(reader.waitForStarted());
    reader.write(run.data);
    // Closing the write channel gives gpsbabel end of input; without it, it would wait and the
    // test would time out.
    reader.closeWriteChannel();
    QVERIFY(reader.waitForFinished(60000));
    QCOMPARE(reader.exitCode(), 0);
    // The first row is the header; each remaining row should be one record.
    QList<QByteArray> rows = reader.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(rows.takeFirst().trimmed(),
             "No,Latitude,Longitude,Altitude,Speed,Course,FIX,HDOP,Satellites,Date,Time");
    QCOMPARE(rows.size(), records);
    // Each point is its own record's, whole: the altitude of its GGA (3000 ft up by a foot a
    // record, in metres), the place and the moment of the same record.
    QDateTime previous;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QList<QByteArray> cells = rows[i].trimmed().split(',');
        const QByteArray at = "row " + QByteArray::number(i) + ": " + rows[i];
        QCOMPARE(cells.size(), 11);
        // The GGA altitude rises a foot per record from 3000 ft: row 0 is 914.4 m, row 1 is
        // 914.7048 m, with a tolerance of 0.05 m.
        QVERIFY2(std::abs(cells[3].toDouble() - (3000 + i) * 0.3048) < 0.05, at);
        // Latitude is 51 degrees plus (10 + i/100) minutes: row 0 gives 51.166667, row 100 gives
        // 51 + 11/60 = 51.183333.
        QVERIFY2(std::abs(cells[1].toDouble() - (51 + (10 + i / 100.0) / 60)) < 1e-5, at);
        // gpsbabel leaves out the fraction of a whole second.
        const QByteArray clock = cells[10].contains('.') ? cells[10] : cells[10] + ".000";
        const QDateTime time = QDateTime::fromString(QString::fromLatin1(cells[9] + ' ' + clock),
                                                     QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz"));
        // Times must rise strictly from row to row, so even the 60 records sharing one minute each
        // get a moment of their own.
        QVERIFY2(time.isValid() && (previous.isNull() || previous < time), at);
        previous = time;
    }
}

// gpsbabel reads the GPX of a recorded log back with every record, each at its own moment.
void TestTavrinLog::gpxReadByGpsbabel()
{
    const QString gpsbabel = QStandardPaths::findExecutable(QStringLiteral("gpsbabel"));
    if (gpsbabel.isEmpty())
        QSKIP("gpsbabel is not installed (scripts/install-deps --tests)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    WriteWholeFile(dir.filePath(QStringLiteral("flight.log")), minutesLog());
    const Run run = runTool(dir.path(), {"export", "flight.log", "flight.gpx"});
    QVERIFY2(run.status == Done, qPrintable(statusText(run)));

    QProcess reader;
    // Here gpsbabel reads the exported file directly, so nothing is written to its standard input.
    reader.start(gpsbabel, {"-t", "-i", "gpx", "-f", dir.filePath(QStringLiteral("flight.gpx")),
                            "-o", "unicsv,utc=0", "-F", "-"});
    QVERIFY(reader.waitForFinished(60000));
    QCOMPARE(reader.exitCode(), 0);
    QList<QByteArray> rows = reader.readAllStandardOutput().trimmed().split('\n');
    // GPX carries no speed, course or fix data, so unicsv writes only six columns.
    QCOMPARE(rows.takeFirst().trimmed(), "No,Latitude,Longitude,Altitude,Date,Time");
    int records = 0;
    for (const int count : kMinutes)
        records += count;
    QCOMPARE(rows.size(), records);
    QDateTime previous;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QList<QByteArray> cells = rows[i].trimmed().split(',');
        const QByteArray at = "row " + QByteArray::number(i) + ": " + rows[i];
        QCOMPARE(cells.size(), 6);
        // The GPX holds centimetres, gpsbabel writes a decimetre.
        QVERIFY2(std::abs(cells[3].toDouble() - (3000 + i) * 0.3048) < 0.1, at);
        const QByteArray clock = cells[5].contains('.') ? cells[5] : cells[5] + ".000";
        const QDateTime time = QDateTime::fromString(QString::fromLatin1(cells[4] + ' ' + clock),
                                                     QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz"));
        QVERIFY2(time.isValid() && (previous.isNull() || previous < time), at);
        previous = time;
    }
}

// QTEST_GUILESS_MAIN keeps the test itself free of any display, matching the environment given to
// the tool.
QTEST_GUILESS_MAIN(TestTavrinLog)
#include "tst_tavrinlog.moc"
