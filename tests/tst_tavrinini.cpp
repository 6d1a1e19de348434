/*
 * Runs the loaders and savers for the sections of tavrin.ini against a real file, each test in its
 * own ScopedWorkingDir, so a call without a path works on tavrin.ini in that fresh current
 * directory. Data-driven cases describe the expected settings as a Change applied to
 * default-constructed settings, so each row names only the fields it expects to differ. The
 * *Problem functions return an empty string for usable settings, and the tests pin that a save
 * refuses the same settings, reports that same text and leaves the file untouched. Several tests
 * put [Output], [SerialPorts], [Broker] and [TabletApps] in one file and check that saving one
 * section keeps the others.
 */
#include "settings/TavrinIni.h"
#include "tests/TestSupport.h"

#include <QTest>

#include <functional>

using Change = std::function<void(NetworkOutputSettings &)>;
// Declaring the std::function type as a metatype is what lets QTest hold it in a data column and
// hand it back through QFETCH.
Q_DECLARE_METATYPE(Change)
using Save = std::function<bool(QString *error, const QString &path)>;
// A Save takes the target path explicitly, so one test can aim every section's saver at the same
// unwritable place.
Q_DECLARE_METATYPE(Save)

class TestTavrinIni : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With no tavrin.ini in the fresh directory, every field comes back as its default, and the
    // UDP host is an empty string rather than some placeholder.
    void missingFileGivesDefaults()
    {
        ScopedWorkingDir dir;
        const NetworkOutputSettings settings = LoadNetworkOutputSettings();
        QCOMPARE(settings.tcpEnabled, false);
        QCOMPARE(settings.tcpPort, 10110);
        QCOMPARE(settings.udpEnabled, false);
        QCOMPARE(settings.udpHost, QString());
        QCOMPARE(settings.udpPort, 10110);
        QCOMPARE(settings.ggaEnabled, true);
        QCOMPARE(settings.serialStandard, false);
    }

    // Every field is set away from its default, including 65535, the top of the port range, so a
    // field that failed to round-trip would show in the whole-struct comparison.
    void savedSettingsLoadBack()
    {
        ScopedWorkingDir dir;
        NetworkOutputSettings settings;
        settings.tcpEnabled = true;
        settings.tcpPort = 2947;
        settings.udpEnabled = true;
        settings.udpHost = QStringLiteral("192.168.1.255");
        settings.udpPort = 65535;
        settings.ggaEnabled = false;
        settings.serialStandard = true;
        QString error;
        QVERIFY2(SaveNetworkOutputSettings(settings, &error), qPrintable(error));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("tavrin.ini"))));
        // Equality on the struct covers all seven fields at once; the field-by-field checks in
        // handWrittenFile exist for the cases where knowing which field failed matters.
        QVERIFY(LoadNetworkOutputSettings() == settings);

        // And back to the defaults, so that no value sticks from an earlier save.
        QVERIFY(SaveNetworkOutputSettings(NetworkOutputSettings{}));
        // Saving the defaults afterwards must overwrite every key written just before, not leave
        // the earlier values in place for the next load.
        QVERIFY(LoadNetworkOutputSettings() == NetworkOutputSettings{});
    }

    // Hosts with characters an ini file gives a meaning to still come back as typed.
    void hostWithIniSyntaxLoadsBack_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("semicolon and equals") << QStringLiteral("a;b=c");
        QTest::newRow("comma") << QStringLiteral("gps,boat");
        QTest::newRow("quotes and blanks") << QStringLiteral(" \"nav\" pc ");
        QTest::newRow("not Latin-1") << QStringLiteral("mobilé.例え.jp");
    }
    // Saving writes the host through the ini encoding and loading must undo it exactly, including
    // the leading and trailing blanks in the quoted row and characters outside Latin-1.
    void hostWithIniSyntaxLoadsBack()
    {
        QFETCH(QString, host);
        ScopedWorkingDir dir;
        NetworkOutputSettings settings;
        settings.udpHost = host;
        QVERIFY(SaveNetworkOutputSettings(settings));
        QCOMPARE(LoadNetworkOutputSettings().udpHost, host);
    }

    // Files are raw bytes written by hand, so these rows pin how the loader parses text it did not
    // write itself.
    void handWrittenFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Change>("expected");
        // Booleans are accepted as true, 1 and TRUE, so the parse does not depend on letter case.
        QTest::newRow("all set") << QByteArray(
                                        "[Output]\nTcpEnabled=true\nTcpPort=2000\nUdpEnabled=1\n"
                                        "UdpHost=nav.local\nUdpPort=2001\nGgaEnabled=false\n"
                                        "SerialStandard=TRUE\n")
                                 << Change([](NetworkOutputSettings &s) {
                                        s.tcpEnabled = true;
                                        s.tcpPort = 2000;
                                        s.udpEnabled = true;
                                        s.udpHost = QStringLiteral("nav.local");
                                        s.udpPort = 2001;
                                        s.ggaEnabled = false;
                                        s.serialStandard = true;
                                    });
        // A value that cannot be read leaves its default: "yes please" is not a boolean, "ten" and
        // the empty value are not numbers, and 99999999999 does not fit an int, so it is dropped
        // rather than wrapped or clipped.
        QTest::newRow("unreadable values keep their defaults")
            << QByteArray("[Output]\nTcpEnabled=yes please\nTcpPort=ten\nGgaEnabled=\n"
                          "UdpPort=99999999999\n")
            << Change([](NetworkOutputSettings &) {});
        // A number that parses but lies outside 1..65535 is loaded as written; it is left to
        // NetworkOutputSettingsProblem to report, not silently replaced by the default.
        QTest::newRow("a port out of range is kept, to be reported")
            << QByteArray("[Output]\nTcpPort=70000\nUdpPort=0\n")
            << Change([](NetworkOutputSettings &s) {
                   s.tcpPort = 70000;
                   s.udpPort = 0;
               });
        // TcpEnabled under [General] must not leak into [Output], and an [Output] with no keys
        // gives plain defaults.
        QTest::newRow("other sections ignored")
            << QByteArray("[General]\nTcpEnabled=true\n[Output]\n\n") << Change([](auto &) {});
        // The explicit length keeps everything after the leading NUL byte; without it the
        // QByteArray would stop at the first byte and the file would be empty.
        QTest::newRow("not an ini file at all")
            << QByteArray("\x00\xff\x01garbage=\n[[[", 16) << Change([](auto &) {});
    }
    // The expected settings start from defaults and take the row's Change, so an empty Change
    // means "all defaults".
    void handWrittenFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(Change, expected);
        ScopedWorkingDir dir;
        WriteWholeFile(dir.filePath(QStringLiteral("tavrin.ini")), file);
        NetworkOutputSettings settings;
        expected(settings);
        const NetworkOutputSettings loaded = LoadNetworkOutputSettings();
        QCOMPARE(loaded.tcpEnabled, settings.tcpEnabled);
        QCOMPARE(loaded.tcpPort, settings.tcpPort);
        QCOMPARE(loaded.udpEnabled, settings.udpEnabled);
        QCOMPARE(loaded.udpHost, settings.udpHost);
        QCOMPARE(loaded.udpPort, settings.udpPort);
        QCOMPARE(loaded.ggaEnabled, settings.ggaEnabled);
        QCOMPARE(loaded.serialStandard, settings.serialStandard);
    }

    // The problem column is matched as a substring, so only the first TCP row fixes the whole
    // wording. The rows show that ports are checked even when that output is off, that a missing
    // host matters only with UDP on, and that tabs, line feeds, NUL and the C1 control 0x85 all
    // get the control-characters message while a host of plain spaces does not.
    void problems_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("problem"); // part of the message; empty when usable
        QTest::newRow("defaults") << Change([](auto &) {}) << QString();
        QTest::newRow("lowest and highest ports") << Change([](NetworkOutputSettings &s) {
            s.tcpPort = 1;
            s.udpPort = 65535;
        }) << QString();
        QTest::newRow("TCP port 0") << Change([](auto &s) { s.tcpPort = 0; })
                                    << QStringLiteral("TCP port must be a number from 1 to "
                                                      "65535, not 0");
        QTest::newRow("TCP port 65536")
            << Change([](auto &s) { s.tcpPort = 65536; }) << QStringLiteral("not 65536");
        QTest::newRow("TCP port negative, TCP off")
            << Change([](auto &s) { s.tcpPort = -1; }) << QStringLiteral("TCP port");
        QTest::newRow("UDP port 0, UDP off")
            << Change([](auto &s) { s.udpPort = 0; }) << QStringLiteral("UDP port");
        QTest::newRow("UDP on without host")
            << Change([](NetworkOutputSettings &s) { s.udpEnabled = true; })
            << QStringLiteral("host");
        QTest::newRow("UDP on, host of blanks") << Change([](NetworkOutputSettings &s) {
            s.udpEnabled = true;
            s.udpHost = QStringLiteral("  \t");
        }) << QStringLiteral("control characters");
        QTest::newRow("UDP on, host of spaces") << Change([](NetworkOutputSettings &s) {
            s.udpEnabled = true;
            s.udpHost = QStringLiteral("   ");
        }) << QStringLiteral("host");
        QTest::newRow("UDP off, no host") << Change([](auto &) {}) << QString();
        QTest::newRow("UDP on, broadcast") << Change([](NetworkOutputSettings &s) {
            s.udpEnabled = true;
            s.udpHost = QStringLiteral("255.255.255.255");
        }) << QString();
        QTest::newRow("line feed in host")
            << Change([](auto &s) { s.udpHost = QStringLiteral("nav\nhost"); })
            << QStringLiteral("control characters");
        QTest::newRow("NUL in host")
            << Change([](auto &s) { s.udpHost = QStringLiteral("nav") + QChar(0); })
            << QStringLiteral("control characters");
        QTest::newRow("C1 control in host")
            << Change([](auto &s) { s.udpHost = QStringLiteral("nav") + QChar(0x85); })
            << QStringLiteral("control characters");
    }
    // An empty expected problem demands an empty message exactly, not just one lacking some text.
    void problems()
    {
        QFETCH(Change, change);
        QFETCH(QString, problem);
        NetworkOutputSettings settings;
        change(settings);
        const QString message = NetworkOutputSettingsProblem(settings);
        if (problem.isEmpty())
            QCOMPARE(message, QString());
        else
            QVERIFY2(message.contains(problem), qPrintable(message));
    }

    // Changing ggaEnabled as well as the bad port means that any partial write would alter the
    // file, so the byte comparison would catch it.
    void nothingIsSavedFromSettingsWithAProblem()
    {
        ScopedWorkingDir dir;
        const QString path = dir.filePath(QStringLiteral("tavrin.ini"));
        NetworkOutputSettings good;
        good.tcpEnabled = true;
        QVERIFY(SaveNetworkOutputSettings(good));
        const QByteArray before = ReadWholeFile(path);

        NetworkOutputSettings bad = good;
        bad.ggaEnabled = false;
        bad.udpPort = 0;
        QString error;
        QVERIFY(!SaveNetworkOutputSettings(bad, &error));
        // The save's error is the very text the problem function gives, so callers can show either
        // one.
        QCOMPARE(error, NetworkOutputSettingsProblem(bad));
        QCOMPARE(ReadWholeFile(path), before);
    }

    // Each section says which file it could not write.
    void unwritableFileIsReported_data()
    {
        // Each row saves its own section's defaults, so the failure comes from the path alone and
        // not from the settings.
        QTest::addColumn<Save>("save");
        QTest::newRow("[Output]") << Save([](QString *error, const QString &path) {
            return SaveNetworkOutputSettings(NetworkOutputSettings{}, error, path);
        });
        QTest::newRow("[SerialPorts]") << Save([](QString *error, const QString &path) {
            return SaveSerialPortDevices(SerialPortDevices{}, error, path);
        });
        QTest::newRow("[Broker]") << Save([](QString *error, const QString &path) {
            return SaveBrokerSettings(BrokerSettings{}, error, path);
        });
        QTest::newRow("[TabletApps]") << Save([](QString *error, const QString &path) {
            return SaveTabletOutputSettings(TabletOutputSettings{}, error, path);
        });
    }
    // A directory made at the file's path makes the save fail to open its target; the error must
    // name that path and carry the system's reason, which mentions a directory.
    void unwritableFileIsReported()
    {
        QFETCH(Save, save);
        ScopedWorkingDir dir;
        // A folder where the file should be.
        const QString path = dir.filePath(QStringLiteral("tavrin.ini"));
        QVERIFY(QDir().mkdir(path));
        QString error;
        QVERIFY(!save(&error, path));
        QVERIFY2(error.contains(path), qPrintable(error));
        // And the system's reason: a folder is there.
        QVERIFY2(error.contains(QStringLiteral("directory")), qPrintable(error));
    }

    // Both sections in one file, as people have them: each loads, and saving one leaves
    // the other as it was.
    void sectionsSideBySide()
    {
        // Port2 in the file is read into device[1], so the key's number is one more than the array
        // index.
        ScopedWorkingDir dir;
        const QString path = dir.filePath(QStringLiteral("tavrin.ini"));
        WriteWholeFile(path, "[Output]\nTcpEnabled=true\nTcpPort=2000\n\n"
                             "[SerialPorts]\nPort2=/dev/ttyUSB0\n");
        QCOMPARE(LoadNetworkOutputSettings().tcpPort, 2000);
        QVERIFY(LoadNetworkOutputSettings().tcpEnabled);
        QCOMPARE(LoadSerialPortDevices().device[1], QStringLiteral("/dev/ttyUSB0"));

        NetworkOutputSettings network = LoadNetworkOutputSettings();
        network.udpEnabled = true;
        network.udpHost = QStringLiteral("nav.local");
        // Saving [Output] rewrites the file, and the [SerialPorts] entry must survive that write.
        QVERIFY(SaveNetworkOutputSettings(network));
        QCOMPARE(LoadSerialPortDevices().device[1], QStringLiteral("/dev/ttyUSB0"));

        SerialPortDevices devices;
        // The surrounding blanks are dropped by the save or the load, as the check on the loaded
        // value below shows.
        devices.device[0] = QStringLiteral(" /dev/ttyS9 ");
        // Saving devices whose second entry is empty removes Port2 from the file instead of
        // writing it with no value, and [Output] still loads as just saved.
        QVERIFY(SaveSerialPortDevices(devices));
        QVERIFY(LoadNetworkOutputSettings() == network);
        const SerialPortDevices loaded = LoadSerialPortDevices();
        QCOMPARE(loaded.device[0], QStringLiteral("/dev/ttyS9"));
        QCOMPARE(loaded.device[1], QString()); // an empty entry is removed
        QVERIFY(!ReadWholeFile(path).contains("Port2"));
    }

    // Reconnecting is off unless the file turns it on in a form that reads as on.
    void brokerReconnect_data()
    {
        // Only values that read as true turn reconnect on; a missing file, a missing section or an
        // unreadable word such as "yes" all leave it off.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("reconnect");
        QTest::newRow("no file") << QByteArray() << false;
        QTest::newRow("no section") << QByteArray("[Output]\nTcpEnabled=true\n") << false;
        QTest::newRow("on") << QByteArray("[Broker]\nReconnect=true\n") << true;
        QTest::newRow("on, by hand") << QByteArray("[Broker]\nReconnect=1\n") << true;
        QTest::newRow("off") << QByteArray("[Broker]\nReconnect=false\n") << false;
        QTest::newRow("a typo") << QByteArray("[Broker]\nReconnect=yes\n") << false;
    }
    void brokerReconnect()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, reconnect);
        ScopedWorkingDir dir;
        // The empty row writes no file at all, so "no file" really means the file is absent.
        if (!file.isEmpty())
            WriteWholeFile(dir.filePath(QStringLiteral("tavrin.ini")), file);
        QCOMPARE(LoadBrokerSettings().reconnect, reconnect);
    }

    // Saving [Broker] keeps the other sections, and saving them keeps it.
    void brokerBesideTheOthers()
    {
        ScopedWorkingDir dir;
        const QString path = dir.filePath(QStringLiteral("tavrin.ini"));
        WriteWholeFile(path, "[Output]\nTcpEnabled=true\nTcpPort=2000\n\n"
                             "[SerialPorts]\nPort2=/dev/ttyUSB0\n");
        // Braced initialisation sets the struct's first member, and the load that follows shows
        // that member is reconnect.
        QVERIFY(SaveBrokerSettings(BrokerSettings{true}));
        QVERIFY(LoadBrokerSettings().reconnect);
        QCOMPARE(LoadNetworkOutputSettings().tcpPort, 2000);
        QCOMPARE(LoadSerialPortDevices().device[1], QStringLiteral("/dev/ttyUSB0"));
        // Saving [Output] unchanged must not drop or reset the broker key written before it.
        QVERIFY(SaveNetworkOutputSettings(LoadNetworkOutputSettings()));
        QVERIFY(LoadBrokerSettings().reconnect);
        QVERIFY(SaveBrokerSettings(BrokerSettings{false}));
        QVERIFY(!LoadBrokerSettings().reconnect);
    }

    // [TabletApps]: off with the apps' own ports without a file; saved settings load back
    // beside the other sections; settings with a problem write nothing.
    void tabletApps()
    {
        // Without a file both tablet outputs are off and the struct equals its defaults.
        ScopedWorkingDir dir;
        QVERIFY(LoadTabletOutputSettings() == TabletOutputSettings{});
        QVERIFY(!LoadTabletOutputSettings().xgpsEnabled);
        QVERIFY(!LoadTabletOutputSettings().gdl90Enabled);
        const QString path = dir.filePath(QStringLiteral("tavrin.ini"));
        WriteWholeFile(path, "[Output]\nTcpEnabled=true\nTcpPort=2000\n");

        TabletOutputSettings tablets;
        tablets.xgpsEnabled = true;
        tablets.xgpsHost = QStringLiteral("192.168.1.20");
        tablets.xgpsPort = 49003;
        tablets.xgpsName = QStringLiteral("My Sim");
        tablets.gdl90Enabled = true;
        tablets.gdl90Host = QStringLiteral("ipad.local");
        tablets.gdl90Port = 4001;
        tablets.callSign = QStringLiteral("GABCD");
        tablets.findForeFlight = true;
        QString error;
        QVERIFY2(SaveTabletOutputSettings(tablets, &error), qPrintable(error));
        QVERIFY(LoadTabletOutputSettings() == tablets);
        QCOMPARE(LoadNetworkOutputSettings().tcpPort, 2000);
        QVERIFY(ReadWholeFile(path).contains("[TabletApps]"));

        // Only the call sign changes, to a form with a hyphen; the save must refuse it, return the
        // problem text, and leave the earlier saved settings loading as before.
        TabletOutputSettings bad = tablets;
        bad.callSign = QStringLiteral("G-ABCD");
        QVERIFY(!SaveTabletOutputSettings(bad, &error));
        QCOMPARE(error, TabletOutputSettingsProblem(bad));
        QVERIFY(LoadTabletOutputSettings() == tablets);

        // The whole file is replaced here, so only this section exists when it is read.
        WriteWholeFile(path, "[TabletApps]\nGdl90Enabled=yes\nGdl90Port=99999\n");
        QVERIFY(!LoadTabletOutputSettings().gdl90Enabled); // a typo is not on
        QCOMPARE(LoadTabletOutputSettings().gdl90Port, 99999); // kept, to be reported
    }
};

QTEST_GUILESS_MAIN(TestTavrinIni)
#include "tst_tavrinini.moc"
