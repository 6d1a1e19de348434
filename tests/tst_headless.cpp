// tavrin --headless, the built program, against the built demo broker: sentences on a
// pseudo-terminal, a log, status lines on standard error, and the exit status it ends with.

#include "tests/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include <memory>

#include <csignal>

namespace {

// The programs run as from a shell on a machine without a display.
QProcessEnvironment WithoutDisplay()
{
    // Starts from the whole inherited environment and drops only the three variables that would
    // point a Qt program at a display server or choose its platform plugin.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    return environment;
}

// The demo broker on `port` (0: a free one below 32768, as broker ports are); the port it
// listens on, 0 if it did not start.
quint16 StartDemoBroker(QProcess &broker, quint16 port = 0, const QStringList &options = {})
{
    // Port 0 is turned into a concrete port here, so the broker is always started with an explicit
    // --port.
    if (port == 0)
        port = ClosedLowPort();
    broker.setProcessEnvironment(WithoutDisplay());
    broker.start(QStringLiteral(TAVRIN_DEMO_BROKER_PROGRAM),
                 QStringList{QStringLiteral("--port"), QString::number(port)} + options);
    QByteArray output;
    // The broker reports its port on standard output as "listening on <host> port <n>"; the
    // captured number is what is returned.
    static const QRegularExpression listening(QStringLiteral("listening on \\S+ port (\\d+)"));
    // Up to 100 waits of 100 ms, about 10 s, ending early if the broker exits. Output is
    // accumulated and matched as a whole because the line may arrive in pieces.
    for (int i = 0; i < 100 && broker.state() != QProcess::NotRunning; ++i) {
        broker.waitForReadyRead(100);
        output += broker.readAllStandardOutput();
        const QRegularExpressionMatch match = listening.match(QString::fromLatin1(output));
        if (match.hasMatch())
            return quint16(match.captured(1).toUInt());
    }
    // Reached when the broker exited or never printed the line in time; every caller checks for 0.
    return 0;
}

// Kills only a running process, then waits up to 5 s for it to end, so the QProcess can be started
// again by the next test. A QProcess that was never started is NotRunning and is left alone.
void Stop(QProcess &process)
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// Whole records only: a sentence line, then its altitude line, each quoted and ended; the
// number of records, or -1.
int WholeRecords(const QByteArray &log)
{
    // An empty log, or one cut off in the middle of a line, has no final CRLF and gives -1.
    if (!log.endsWith("\r\n"))
        return -1;
    // After the final CRLF is removed, splitting on \n leaves a trailing \r on every line but the
    // last; it is stripped below. For example "\"$GPRMC,a\"\r\n\"1000\"\r\n" gives two lines and
    // so one record.
    const QList<QByteArray> lines = log.chopped(2).split('\n');
    if (lines.size() % 2 != 0)
        return -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).endsWith('\r') ? lines.at(i).chopped(1) : lines.at(i);
        // Even lines are sentences and must open with a quoted "$GPRMC,"; odd lines are altitudes
        // and need only be quoted.
        const bool opens = line.startsWith(i % 2 == 0 ? "\"$GPRMC," : "\"");
        // The size check rejects a lone quote, which both starts and ends with '"'.
        if (!opens || !line.endsWith('"') || line.size() < 2)
            return -1;
    }
    return int(lines.size() / 2);
}

} // namespace

// Each test gets a fresh working directory and pseudo-terminal; com1 in that directory links to
// the terminal, and the program is expected to use it as serial port 1.
class TestHeadless : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The directory is made first so the relative com1 link is created inside it.
    void init()
    {
        m_dir = std::make_unique<ScopedWorkingDir>();
        m_pty = std::make_unique<PtyPair>();
        QVERIFY(m_pty->isValid());
        QVERIFY(QFile::link(m_pty->devicePath(), QStringLiteral("com1")));
        m_tavrin.setProcessEnvironment(WithoutDisplay());
    }
    // The processes are stopped before the terminal and directory are released, the reverse of
    // init's order, so neither is still in use when removed.
    void cleanup()
    {
        Stop(m_tavrin);
        Stop(m_broker);
        m_pty.reset();
        m_dir.reset();
    }

    // --xgps and --gdl90 without a window: the tablet apps get their datagrams beside the
    // serial line, and standard error says where they go.
    void tabletApps()
    {
        // Both sockets are bound to loopback port 0, letting the system pick free ports, which are
        // then passed as --xgps and --gdl90.
        QUdpSocket xgps;
        QUdpSocket gdl90;
        QVERIFY(xgps.bind(QHostAddress::LocalHost, 0));
        QVERIFY(gdl90.bind(QHostAddress::LocalHost, 0));
        QList<QByteArray> texts;
        QList<QByteArray> frames;
        // One handler per socket drains every pending datagram, because a single readyRead can
        // cover several. They run only while the event loop turns, that is inside the QTRY waits.
        for (auto [socket, into] : {std::pair(&xgps, &texts), std::pair(&gdl90, &frames)}) {
            connect(socket, &QUdpSocket::readyRead, this, [socket, into] {
                while (socket->hasPendingDatagrams()) {
                    QByteArray datagram(socket->pendingDatagramSize(), '\0');
                    socket->readDatagram(datagram.data(), datagram.size());
                    into->append(datagram);
                }
            });
        }
        const quint16 port = StartDemoBroker(m_broker);
        QVERIFY(port);
        m_tavrin.start(QStringLiteral(TAVRIN_PROGRAM),
                       {QStringLiteral("--headless"), QStringLiteral("--broker"),
                        QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--xgps"),
                        QStringLiteral("127.0.0.1:%1").arg(xgps.localPort()),
                        QStringLiteral("--gdl90"),
                        QStringLiteral("127.0.0.1:%1").arg(gdl90.localPort())});
        QVERIFY(m_tavrin.waitForStarted(5000));
        QByteArray serial;
        // Up to 100 short reads, stopping once two CRLF-ended lines have arrived.
        for (int i = 0; i < 100 && serial.count("\r\n") < 2; ++i)
            serial += m_pty->read(1, 100);
        QVERIFY2(serial.startsWith("$GPRMC,"), serial.constData());

        QTRY_VERIFY_WITH_TIMEOUT(texts.size() >= 2, 10000);
        QVERIFY2(texts.first().startsWith("XGPSTavrin,"), texts.first().constData());
        QCOMPARE(texts.first().count(','), 5);
        auto has = [&](QByteArrayView start) {
            return std::any_of(frames.begin(), frames.end(),
                               [&](const QByteArray &f) { return f.startsWith(start); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(has("\x7E\x00") && has("\x7E\x0A"), 10000);

        // terminate sends SIGTERM; standard error is read only after the process has finished, so
        // every status line is there.
        m_tavrin.terminate();
        QVERIFY(m_tavrin.waitForFinished(10000));
        QCOMPARE(m_tavrin.exitCode(), 0);
        const QString errors = QString::fromLocal8Bit(m_tavrin.readAllStandardError());
        QVERIFY2(errors.contains(QStringLiteral("XGPS to 127.0.0.1:%1, GDL 90 to 127.0.0.1:%2")
                                     .arg(xgps.localPort())
                                     .arg(gdl90.localPort())),
                 qPrintable(errors));
    }

    // Sentences reach the port and the log; SIGTERM ends the run with status 0 and every
    // record whole. A log that exists is kept, and the next free name is used.
    void feedsPortAndLogUntilTerminated_data()
    {
        QTest::addColumn<bool>("logExists");
        QTest::addColumn<QString>("recordedTo");
        QTest::newRow("new log") << false << QStringLiteral("flight.log");
        QTest::newRow("log exists") << true << QStringLiteral("flight-2.log");
    }
    void feedsPortAndLogUntilTerminated()
    {
        QFETCH(bool, logExists);
        QFETCH(QString, recordedTo);
        // One whole record; in the "log exists" row it must still be byte for byte the same
        // afterwards, with the new recording going to flight-2.log.
        const QByteArray earlier = "\"$GPRMC,earlier\"\r\n\"1000\"\r\n";
        if (logExists)
            WriteWholeFile(QStringLiteral("flight.log"), earlier);
        const quint16 port = StartDemoBroker(m_broker);
        QVERIFY(port);
        m_tavrin.start(QStringLiteral(TAVRIN_PROGRAM),
                       {QStringLiteral("--headless"), QStringLiteral("--broker"),
                        QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--log"),
                        QStringLiteral("flight.log")});
        QVERIFY(m_tavrin.waitForStarted(5000));

        QByteArray serial;
        for (int i = 0; i < 100 && serial.count("\r\n") < 2; ++i)
            serial += m_pty->read(1, 100);
        QCOMPARE(serial.count("\r\n") >= 2, true);
        QVERIFY2(serial.startsWith("$GPRMC,"), serial.constData());

        // A NormalExit with code 0 shows the program handled SIGTERM and ended itself rather than
        // being killed by the signal.
        m_tavrin.terminate(); // SIGTERM
        QVERIFY(m_tavrin.waitForFinished(10000));
        QCOMPARE(m_tavrin.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_tavrin.exitCode(), 0);

        const QByteArray log = ReadWholeFile(recordedTo);
        QVERIFY2(WholeRecords(log) >= 2, log.constData());
        // The log must begin with the very sentence the port saw first, quoted and CRLF-ended.
        const QByteArray firstSentence = serial.left(serial.indexOf("\r\n"));
        QVERIFY(log.startsWith("\"" + firstSentence + "\"\r\n"));
        if (logExists)
            QCOMPARE(ReadWholeFile(QStringLiteral("flight.log")), earlier);

        const QString errors = QString::fromLocal8Bit(m_tavrin.readAllStandardError());
        const QString device = QDir::current().absoluteFilePath(QStringLiteral("com1"));
        // The whole of standard error is compared line by line, so any extra, missing or reordered
        // line fails; SkipEmptyParts drops the empty piece after the final newline.
        QStringList expected{QStringLiteral("connected to 127.0.0.1:%1").arg(port),
                             QStringLiteral("serial port 1: %1").arg(device),
                             QStringLiteral("stopped")};
        expected.prepend(logExists ? QStringLiteral("recording to flight-2.log (flight.log "
                                                    "exists and is kept)")
                                   : QStringLiteral("recording to flight.log"));
        QCOMPARE(errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
    }

    // Reconnecting, a broker that is not there yet is waited for, said once; the feed
    // starts when it comes, and SIGINT ends the run with status 0.
    void waitsForTheBrokerWhenReconnecting()
    {
        // Nothing listens on this port yet, and --reconnect makes the program wait for it instead
        // of giving up.
        const quint16 port = ClosedLowPort();
        m_tavrin.start(QStringLiteral(TAVRIN_PROGRAM),
                       {QStringLiteral("--headless"), QStringLiteral("--reconnect"),
                        QStringLiteral("--broker"), QStringLiteral("127.0.0.1:%1").arg(port)});
        QVERIFY(m_tavrin.waitForStarted(5000));
        QByteArray errors;
        // Reads standard error for up to about 10 s until the waiting line appears.
        for (int i = 0; i < 100 && !errors.contains("Waiting"); ++i) {
            m_tavrin.waitForReadyRead(100);
            errors += m_tavrin.readAllStandardError();
        }
        QTest::qWait(3500); // the tries after 1 s and 2 s more
        // The broker must get exactly the port the program is already trying.
        QCOMPARE(StartDemoBroker(m_broker, port), port);
        // Data on the terminal shows the feed started once the broker appeared.
        QVERIFY(!m_pty->read(1, 15000).isEmpty());

        ::kill(pid_t(m_tavrin.processId()), SIGINT);
        QVERIFY(m_tavrin.waitForFinished(10000));
        QCOMPARE(m_tavrin.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_tavrin.exitCode(), 0);
        errors += m_tavrin.readAllStandardError();
        const QStringList lines =
            QString::fromLocal8Bit(errors).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Despite the retries during the wait, only one waiting line comes before the connection
        // line.
        QCOMPARE(lines.value(0), QStringLiteral("Waiting for the broker at 127.0.0.1:%1 — next "
                                                "try in 1 s")
                                     .arg(port));
        QCOMPARE(lines.value(1), QStringLiteral("connected to 127.0.0.1:%1").arg(port));
        QCOMPARE(lines.size(), 4); // then the serial port, and "stopped"
    }

    // A fault that lasts is told when it starts and when it is over, not at every retry:
    // here the TCP port of the network output, held by another program for a while.
    void lastingFaultToldOnceEachWay()
    {
        // Listening on a port chosen by the system keeps it occupied, so the program's TCP output
        // cannot take it.
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::Any, 0));
        const quint16 tcpPort = holder.serverPort();
        const quint16 port = StartDemoBroker(m_broker);
        QVERIFY(port);
        m_tavrin.start(QStringLiteral(TAVRIN_PROGRAM),
                       {QStringLiteral("--headless"), QStringLiteral("--broker"),
                        QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--tcp-port"),
                        QString::number(tcpPort)});
        QVERIFY(m_tavrin.waitForStarted(5000));
        // The serial feed runs even while the TCP output has a fault.
        QVERIFY(!m_pty->read(1, 10000).isEmpty());
        QTest::qWait(2 * 2000 + 500); // two retries of the port
        // Releasing the port lets the program's next retry succeed.
        holder.close();
        QTcpSocket client;
        // Tries to connect again every 500 ms, aborting the previous attempt each time, for up to
        // 10 s, until the program is listening.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                client.abort();
                client.connectToHost(QHostAddress::LocalHost, tcpPort);
                return client.waitForConnected(500);
            }(),
            10000);
        m_tavrin.terminate();
        QVERIFY(m_tavrin.waitForFinished(10000));
        QCOMPARE(m_tavrin.exitCode(), 0);
        const QString errors = QString::fromLocal8Bit(m_tavrin.readAllStandardError());
        const QString inUse = QStringLiteral("TCP port %1 is in use").arg(tcpPort);
        // Exactly one "in use" line despite the retries, and it comes before the recovery line,
        // which also appears exactly once.
        QCOMPARE(errors.count(inUse), 1);
        QVERIFY2(errors.indexOf(inUse) < errors.indexOf(QStringLiteral("network output working "
                                                                       "again")),
                 qPrintable(errors));
        QCOMPARE(errors.count(QStringLiteral("network output working again")), 1);
    }

    // Giving up: the reason on standard error, and the status for it.
    void givesUp_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        // A port with nothing listening; it is worked out once and used in two rows.
        const QString closed = QStringLiteral("127.0.0.1:%1").arg(ClosedLowPort());
        QTest::newRow("no broker, not reconnecting")
            << QStringList{"--headless", "--broker", closed} << 1
            << QStringLiteral("tavrin: cannot reach the broker at %1").arg(closed);
        // Only a prefix, because the broker's port is not known until the test starts it.
        QTest::newRow("broker lost, not reconnecting")
            << QStringList{"--headless", "--broker", "%DROPPING-BROKER%"} << 1
            << QStringLiteral("tavrin: the broker at 127.0.0.1:");
        // The com3 link made in givesUp points to a path that does not exist, so opening port 3
        // fails.
        QTest::newRow("serial port cannot be opened")
            << QStringList{"--headless", "--broker", "%BROKER%", "--serial-port", "3"} << 1
            << QStringLiteral("tavrin: Serial port 3 (");
        // Having no broker at all ends with status 2; every other row here expects 1.
        QTest::newRow("no broker given")
            << QStringList{"--headless"} << 2 << QStringLiteral("tavrin: no broker to connect to");
        QTest::newRow("log cannot be created")
            << QStringList{"--headless", "--broker", closed, "--log", "no/such/folder/a.log"} << 1
            << QStringLiteral("tavrin: the log no/such/folder/a.log cannot be created");
    }
    void givesUp()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, reason);
        // Made for every row; only the serial-port row asks for port 3.
        QVERIFY(QFile::link(QStringLiteral("/nonexistent/serial"), QStringLiteral("com3")));
        // The placeholders are replaced at run time, because a broker's port is known only after
        // it has started.
        if (arguments.contains(QStringLiteral("%BROKER%"))) {
            const quint16 port = StartDemoBroker(m_broker);
            QVERIFY(port);
            arguments.replace(arguments.indexOf(QStringLiteral("%BROKER%")),
                              QStringLiteral("127.0.0.1:%1").arg(port));
        }
        if (arguments.contains(QStringLiteral("%DROPPING-BROKER%"))) {
            // Closes the connection after its second reply.
            const quint16 port = StartDemoBroker(m_broker, 0, {"--drop-after", "2"});
            QVERIFY(port);
            arguments.replace(arguments.indexOf(QStringLiteral("%DROPPING-BROKER%")),
                              QStringLiteral("127.0.0.1:%1").arg(port));
        }
        m_tavrin.start(QStringLiteral(TAVRIN_PROGRAM), arguments);
        // No signal is sent; the program must end on its own within 15 s.
        QVERIFY(m_tavrin.waitForFinished(15000));
        QCOMPARE(m_tavrin.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_tavrin.exitCode(), status);
        const QString errors = QString::fromLocal8Bit(m_tavrin.readAllStandardError());
        QVERIFY2(errors.contains(reason), qPrintable(errors));
    }

private:
    // Both are created in init and destroyed in cleanup, so no test sees another's files or
    // terminal.
    std::unique_ptr<ScopedWorkingDir> m_dir;
    std::unique_ptr<PtyPair> m_pty;
    // Reused by every test; cleanup stops both processes.
    QProcess m_broker;
    QProcess m_tavrin;
};

// Runs with a QCoreApplication, so no display is needed for the test itself either.
QTEST_GUILESS_MAIN(TestHeadless)
#include "tst_headless.moc"
