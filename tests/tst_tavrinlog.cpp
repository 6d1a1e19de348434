#include "logs/TrackPicture.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "tests/FlightLogFixture.h"
#include "tests/TestSupport.h"

namespace {

const QString kProgram = QStringLiteral(TAVRIN_LOG_PROGRAM);

enum Status { Done = 0, Failed = 1, Usage = 2 };

struct Run
{
    int status = -1;
    QString out;
    QString err;
};

// Runs tavrin-log in `dir` as it would run over ssh: no display and no platform chosen.
Run runTool(const QString &dir, const QStringList &args)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QLatin1String(name));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir);
    process.start(kProgram, args);
    if (!process.waitForFinished(120000))
        return {};
    Run run;
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace

class TestTavrinLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commandLine_data();
    void commandLine();
};

void TestTavrinLog::commandLine_data()
{
    QTest::addColumn<QByteArray>("log"); // written to flight.log unless empty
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

    QTest::newRow("help") << none << QStringList{"--help"} << int(Done) << "export LOG OUT"
                          << nothing << nothing << nothing;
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
    QTest::newRow("unknown extension")
        << log << QStringList{"export", "flight.log", "flight.txt"} << int(Usage) << nothing
        << "flight.txt: unknown format" << nothing << "flight.txt";
    // The usage is checked before the log: a wrong name fails the same with or without it.
    QTest::newRow("unknown extension, no log")
        << none << QStringList{"export", "flight.log", "flight.gpx.bak"} << int(Usage) << nothing
        << "unknown format" << nothing << "flight.gpx.bak";

    QTest::newRow("no such log, info")
        << none << QStringList{"info", "flight.log"} << int(Failed) << nothing
        << "tavrin-log: flight.log: cannot be opened" << nothing << nothing;
    QTest::newRow("no such log, export")
        << none << QStringList{"export", "flight.log", "flight.gpx"} << int(Failed) << nothing
        << "flight.log: cannot be opened" << nothing << "flight.gpx";
    for (const char *format : {"gpx", "kml", "csv", "png"}) {
        const QString out = QStringLiteral("flight.") + QLatin1String(format);
        QTest::addRow("cut short, %s", format)
            << cut << QStringList{"export", "flight.log", out} << int(Failed) << nothing
            << cutMessage << nothing << out;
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
    QTest::newRow("info, span across midnight")
        << log << QStringList{"info", "flight.log"} << int(Done) << "Time span:     0 h 03 min 00 s"
        << nothing << nothing << nothing;
    QTest::newRow("picture without a display")
        << log << QStringList{"export", "flight.log", "flight.png"} << int(Done)
        << "flight.png: 4 track points written" << nothing << "flight.png" << nothing;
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
    if (!log.isEmpty())
        WriteWholeFile(dir.filePath(QStringLiteral("flight.log")), log);

    const Run run = runTool(dir.path(), args);
    QVERIFY2(run.status == status,
             qPrintable(QStringLiteral("status %1\n%2%3").arg(run.status).arg(run.out, run.err)));
    QVERIFY2(run.out.contains(out), qPrintable(run.out));
    QVERIFY2(run.err.contains(err), qPrintable(run.err));
    if (status == Usage)
        QVERIFY2(run.err.contains(QLatin1String("--help")), qPrintable(run.err));
    if (!written.isEmpty())
        QVERIFY(QFile::exists(dir.filePath(written)));
    if (!absent.isEmpty()) {
        // Not the file, nor a temporary one beside it.
        QVERIFY(!QFile::exists(dir.filePath(absent)));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(),
                 log.isEmpty() ? 0 : 1);
    }
    if (written.endsWith(QLatin1String(".png"))) {
        const QImage image(dir.filePath(written));
        QCOMPARE(image.size(), QSize(TrackPicture::kWidth, TrackPicture::kHeight));
    }
}

QTEST_GUILESS_MAIN(TestTavrinLog)
#include "tst_tavrinlog.moc"
