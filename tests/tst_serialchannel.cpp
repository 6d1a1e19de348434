// Which device each serial port number opens when nothing else is said.

#include "feed/SerialChannel.h"
#include "tests/TestSupport.h"

#include <QFile>
#include <QTest>

class TestSerialChannel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a port, an optional name to create in the scratch working directory first,
    // and the device expected. A name starting with "->" becomes a symbolic link, named by the
    // rest, that points at a missing file.
    void defaultDevices_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("link"); // a "comN" file in the working directory
        QTest::addColumn<QString>("device");
        QTest::newRow("port 1") << 1 << QString() << QStringLiteral("/dev/ttyS0");
        QTest::newRow("port 4") << 4 << QString() << QStringLiteral("/dev/ttyS3");
        QTest::newRow("com2 names port 2") << 2 << QStringLiteral("com2") << QStringLiteral("com2");
        // A com2 file affects port 2 only: port 3 still gets the fallback, which the rows show as
        // /dev/ttyS with the port number less one (1 gives ttyS0, 4 gives ttyS3).
        QTest::newRow("com2 leaves port 3")
            << 3 << QStringLiteral("com2") << QStringLiteral("/dev/ttyS2");
        // The link's target does not exist, yet "com1" is still expected, so only the name has to
        // be there.
        QTest::newRow("dangling link") << 1 << QStringLiteral("->com1") << QStringLiteral("com1");
    }

    void defaultDevices()
    {
        QFETCH(int, port);
        QFETCH(QString, link);
        QFETCH(QString, device);

        ScopedWorkingDir dir;
        if (link.startsWith(QStringLiteral("->")))
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), link.mid(2)));
        else if (!link.isEmpty())
            WriteWholeFile(dir.filePath(link), {});
        // A device without a leading slash names a file in the scratch directory, so it is
        // compared as that directory's path for the name.
        const QString expected =
            device.startsWith(QLatin1Char('/')) ? device : dir.filePath(device);
        QCOMPARE(DefaultSerialDevice(port), expected);
    }

    void opensTheNamedDeviceAt4800N81()
    {
        PtyPair pty;
        QVERIFY(pty.isValid());
        const QString device = pty.devicePath();
        SerialChannel channel;
        // Only port 2 maps to the pseudo-terminal, so the open succeeds only if the port chosen by
        // selectPort is the one passed to the naming function.
        channel.setDeviceNaming(
            [device](int port) { return port == 2 ? device : QStringLiteral("/nonexistent"); });
        channel.selectPort(2);
        channel.applySettings(kNmeaLineSettings);
        QVERIFY2(channel.open(), qPrintable(channel.errorString()));
        QCOMPARE(pty.lineSettings(), QStringLiteral("4800,N,8,1"));
        QVERIFY(channel.write("$GPRMC,1\r\n"));
        QCOMPARE(pty.read(10), QByteArray("$GPRMC,1\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestSerialChannel)
#include "tst_serialchannel.moc"
