// The network output against real navigation programs on loopback: TCP clients that read,
// one that stops reading, one that floods junk, and a UDP receiver.

#include "feed/NetworkOutput.h"
#include "tests/TestSupport.h"

#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include <sys/socket.h>

#include <memory>
#include <vector>

namespace {

// Two positions and what a receiver must get for them; checksums worked out by hand
// (XOR of the characters between "$" and "*", see tst_nmeasentences).
const QByteArray kRmc1 = "$GPRMC,090500,A,5128.37,N,00427.34,W,245,123.4,050324,003,W";
const QByteArray kRmc2 = "$GPRMC,090501,A,5128.38,N,00427.35,W,246,123.5,050324,003,W";
const QByteArray kRmcLine1 = kRmc1 + "*72\r\n";
const QByteArray kGgaLine1 = "$GPGGA,090500,5128.37,N,00427.34,W,1,08,1.0,1066.8,M,,M,,*7E\r\n";
const QByteArray kRmcLine2 = kRmc2 + "*7F\r\n";
const QByteArray kGgaLine2 = "$GPGGA,090501,5128.38,N,00427.35,W,1,08,1.0,-30.5,M,,M,,*53\r\n";

NetworkOutputSettings TcpOn(quint16 port)
{
    NetworkOutputSettings settings;
    settings.tcpEnabled = true;
    settings.tcpPort = port;
    return settings;
}

// A navigation program reading from the TCP output.
struct TcpClient
{
    explicit TcpClient(quint16 port,
                       const QHostAddress &address = QHostAddress(QHostAddress::LocalHost))
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        socket.connectToHost(address, port);
    }

    QTcpSocket socket;
    QByteArray received;
};

using TcpClients = std::vector<std::unique_ptr<TcpClient>>;

TcpClients ConnectClients(int count, quint16 port)
{
    TcpClients clients;
    for (int i = 0; i < count; ++i)
        clients.push_back(std::make_unique<TcpClient>(port));
    return clients;
}

// A navigation program listening for UDP on loopback.
struct UdpReceiver
{
    UdpReceiver()
    {
        socket.bind(QHostAddress::LocalHost, 0);
        QObject::connect(&socket, &QUdpSocket::readyRead, [this] {
            while (socket.hasPendingDatagrams())
                datagrams.append(socket.receiveDatagram().data());
        });
    }
    quint16 port() const { return socket.localPort(); }

    QUdpSocket socket;
    QList<QByteArray> datagrams;
};

} // namespace

class TestNetworkOutput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyClientAndUdpGetEveryLineInOrder_data()
    {
        QTest::addColumn<bool>("gga");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::newRow("RMC and GGA")
            << true << QList<QByteArray>{kRmcLine1, kGgaLine1, kRmcLine2, kGgaLine2};
        QTest::newRow("RMC alone") << false << QList<QByteArray>{kRmcLine1, kRmcLine2};
    }
    void everyClientAndUdpGetEveryLineInOrder()
    {
        QFETCH(bool, gga);
        QFETCH(QList<QByteArray>, lines);
        UdpReceiver udp;
        NetworkOutput output;
        NetworkOutputSettings settings = TcpOn(FreeTcpPort());
        settings.udpEnabled = true;
        settings.udpHost = QStringLiteral("127.0.0.1");
        settings.udpPort = udp.port();
        settings.ggaEnabled = gga;
        output.apply(settings);
        QCOMPARE(output.fault(), QString());

        QSignalSpy counts(&output, &NetworkOutput::clientCountChanged);
        const TcpClients clients = ConnectClients(3, quint16(settings.tcpPort));
        QTRY_COMPARE(output.clientCount(), 3);
        QCOMPARE(counts.last().at(0).toInt(), 3);

        output.sendPosition(kRmc1, "3500");
        output.sendPosition(kRmc2, " -100 ");
        const QByteArray expected = lines.join();
        for (const auto &client : clients)
            QTRY_COMPARE(client->received, expected);
        QTRY_COMPARE(udp.datagrams, lines);
        QCOMPARE(output.fault(), QString());
    }

    void ipv6ClientIsServedToo()
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHostIPv6, 0))
            QSKIP("no IPv6 loopback on this machine");
        probe.close();
        NetworkOutput output;
        output.apply(TcpOn(FreeTcpPort()));
        TcpClient client(quint16(output.settings().tcpPort),
                         QHostAddress(QHostAddress::LocalHostIPv6));
        QTRY_COMPARE(output.clientCount(), 1);
        output.sendPosition(kRmc1, "3500");
        QTRY_COMPARE(client.received, kRmcLine1 + kGgaLine1);
    }

    void lateClientGetsLinesFromThenOn()
    {
        NetworkOutput output;
        output.apply(TcpOn(FreeTcpPort()));
        const quint16 port = quint16(output.settings().tcpPort);
        TcpClient early(port);
        QTRY_COMPARE(output.clientCount(), 1);
        output.sendPosition(kRmc1, "3500");
        QTRY_COMPARE(early.received, kRmcLine1 + kGgaLine1);

        TcpClient late(port);
        QTRY_COMPARE(output.clientCount(), 2);
        output.sendPosition(kRmc2, "-100");
        QTRY_COMPARE(late.received, kRmcLine2 + kGgaLine2);
        QTRY_COMPARE(early.received, kRmcLine1 + kGgaLine1 + kRmcLine2 + kGgaLine2);
    }

    void seventeenthClientIsClosedAndPlacesFreeUp()
    {
        NetworkOutput output;
        output.apply(TcpOn(FreeTcpPort()));
        const quint16 port = quint16(output.settings().tcpPort);
        TcpClients clients = ConnectClients(NetworkOutput::kMaxClients, port);
        QTRY_COMPARE(output.clientCount(), NetworkOutput::kMaxClients);

        TcpClient extra(port);
        QTRY_COMPARE(extra.socket.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(output.clientCount(), NetworkOutput::kMaxClients);

        // One leaves; as it might only have ended its sending, the sends that follow find
        // it gone. The next one to come is taken and served.
        clients.front()->socket.disconnectFromHost();
        int sent = 0;
        for (; sent < 100 && output.clientCount() == NetworkOutput::kMaxClients; ++sent) {
            output.sendPosition(kRmc1, "3500");
            QTest::qWait(10);
        }
        QCOMPARE(output.clientCount(), NetworkOutput::kMaxClients - 1);
        TcpClient next(port);
        QTRY_COMPARE(output.clientCount(), NetworkOutput::kMaxClients);
        output.sendPosition(kRmc2, "-100");
        QTRY_COMPARE(next.received, kRmcLine2 + kGgaLine2);
        QTRY_COMPARE(clients.back()->received,
                     (kRmcLine1 + kGgaLine1).repeated(sent) + kRmcLine2 + kGgaLine2);
        QCOMPARE(next.socket.state(), QAbstractSocket::ConnectedState);
    }

    // A client that ends its own sending (as nc does when its input ends) still listens:
    // it gets every line until a send to it fails, and then it is dropped.
    void clientThatEndsItsSendingStillGetsLines()
    {
        NetworkOutput output;
        output.apply(TcpOn(FreeTcpPort()));
        TcpClient client(quint16(output.settings().tcpPort));
        QTRY_COMPARE(output.clientCount(), 1);
        output.sendPosition(kRmc1, "3500");
        QTRY_COMPARE(client.received, kRmcLine1 + kGgaLine1);

        client.socket.write("hello\r\n");
        QVERIFY(client.socket.flush());
        QCOMPARE(::shutdown(int(client.socket.socketDescriptor()), SHUT_WR), 0);
        QTest::qWait(200); // time for the end of its input to arrive
        QCOMPARE(output.clientCount(), 1);
        output.sendPosition(kRmc2, "-100");
        QTRY_COMPARE(client.received, kRmcLine1 + kGgaLine1 + kRmcLine2 + kGgaLine2);
        QCOMPARE(output.clientCount(), 1);

        // Gone for good: the sends that follow find it so.
        client.socket.abort();
        for (int i = 0; i < 100 && output.clientCount() == 1; ++i) {
            output.sendPosition(kRmc1, "3500");
            QTest::qWait(10);
        }
        QCOMPARE(output.clientCount(), 0);
    }

    // Positions come far faster here than once a second, so that a client that stops
    // reading falls 64 KiB behind within moments.
    void clientThatStopsReadingIsDroppedWhileOthersGoOn()
    {
        NetworkOutput output;
        output.apply(TcpOn(FreeTcpPort()));
        const quint16 port = quint16(output.settings().tcpPort);
        const TcpClients readers = ConnectClients(2, port);
        QTcpSocket stalled;
        // It takes at most a little and never reads: the system's buffers on both sides
        // fill, then the output's own queue.
        stalled.setReadBufferSize(1024);
        stalled.connectToHost(QHostAddress::LocalHost, port);
        stalled.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        QTRY_COMPARE(output.clientCount(), 3);

        const QByteArray pair = kRmcLine1 + kGgaLine1;
        int sent = 0;
        for (; sent < 200000 && output.clientCount() == 3; ++sent) {
            output.sendPosition(kRmc1, "3500");
            QCoreApplication::processEvents();
        }
        QCOMPARE(output.clientCount(), 2);
        qInfo("dropped after %d positions", sent);

        for (int i = 0; i < 10; ++i)
            output.sendPosition(kRmc1, "3500");
        sent += 10;
        for (const auto &reader : readers) {
            QTRY_COMPARE_WITH_TIMEOUT(reader->received.size(), pair.size() * sent, 30000);
            QCOMPARE(reader->received, pair.repeated(sent));
        }
        QCOMPARE(output.clientCount(), 2);
    }

    void junkFromAClientChangesNothing()
    {
        NetworkOutput output;
        output.apply(TcpOn(FreeTcpPort()));
        const quint16 port = quint16(output.settings().tcpPort);
        TcpClient flooder(port);
        TcpClient quiet(port);
        QTRY_COMPARE(output.clientCount(), 2);

        // Megabytes of what could pass for commands or sentences, all to be ignored.
        QByteArray junk;
        for (int i = 0; junk.size() < 8 * 1024 * 1024; ++i)
            junk += "$PTAVRIN,STOP*00\r\nquit\r\n" + QByteArray(1000, char(i));
        flooder.socket.write(junk);
        int sent = 0;
        for (; sent < 100000 && flooder.socket.bytesToWrite() > 0; ++sent) {
            output.sendPosition(kRmc1, "3500");
            QCoreApplication::processEvents();
        }
        QCOMPARE(flooder.socket.bytesToWrite(), 0);
        output.sendPosition(kRmc2, "-100");
        ++sent;

        const QByteArray expected =
            (kRmcLine1 + kGgaLine1).repeated(sent - 1) + kRmcLine2 + kGgaLine2;
        QTRY_COMPARE(quiet.received.size(), expected.size());
        QCOMPARE(quiet.received, expected);
        QTRY_COMPARE(flooder.received.size(), expected.size());
        QCOMPARE(flooder.received, expected);
        QCOMPARE(output.clientCount(), 2);
        QCOMPARE(output.fault(), QString());
    }

    void portInUseIsReportedUntilItIsFree()
    {
        auto squatter = std::make_unique<QTcpServer>();
        QVERIFY(squatter->listen(QHostAddress::Any, 0));
        const quint16 port = squatter->serverPort();
        NetworkOutput output;
        QSignalSpy faults(&output, &NetworkOutput::faultChanged);
        output.apply(TcpOn(port));
        QCOMPARE(faults.size(), 1);
        const QString expected = QStringLiteral("TCP port %1 is in use: ").arg(port);
        QVERIFY2(output.fault().startsWith(expected), qPrintable(output.fault()));
        QCOMPARE(faults.at(0).at(0).toString(), output.fault());
        output.sendPosition(kRmc1, "3500"); // nowhere to go, and no harm

        // Tried again until the port is free; reported once meanwhile.
        squatter.reset();
        QTRY_COMPARE_WITH_TIMEOUT(faults.size(), 2, 4 * int(NetworkOutput::kRetryPeriod.count()));
        QCOMPARE(faults.at(1).at(0).toString(), QString());
        QCOMPARE(output.fault(), QString());
        TcpClient client(port);
        QTRY_COMPARE(output.clientCount(), 1);
        output.sendPosition(kRmc1, "3500");
        QTRY_COMPARE(client.received, kRmcLine1 + kGgaLine1);
    }

    // The text is checked on its own first: a user with the right to every port (root,
    // as in CI) cannot be refused one.
    void portNotPermittedIsReported()
    {
        QCOMPARE(NetworkOutput::tcpPortFault(1, QAbstractSocket::SocketAccessError,
                                             QStringLiteral("Permission denied")),
                 QStringLiteral("TCP port 1 is not permitted: Permission denied"));
        QCOMPARE(NetworkOutput::tcpPortFault(10110, QAbstractSocket::AddressInUseError,
                                             QStringLiteral("Address in use")),
                 QStringLiteral("TCP port 10110 is in use: Address in use"));
        QCOMPARE(NetworkOutput::tcpPortFault(10110, QAbstractSocket::SocketResourceError,
                                             QStringLiteral("Out of resources")),
                 QStringLiteral("TCP port 10110 cannot be opened: Out of resources"));

        QTcpServer probe;
        if (probe.listen(QHostAddress::Any, 1)) // this user may have any port
            return;
        NetworkOutput output;
        output.apply(TcpOn(1));
        QVERIFY2(output.fault().startsWith(QStringLiteral("TCP port 1 is not permitted: ")),
                 qPrintable(output.fault()));
    }

    void unknownUdpHostIsReportedOnce()
    {
        NetworkOutput output;
        QSignalSpy faults(&output, &NetworkOutput::faultChanged);
        NetworkOutputSettings settings;
        settings.udpEnabled = true;
        // The .invalid domain never resolves.
        settings.udpHost = QStringLiteral("nav.example.invalid");
        output.apply(settings);
        QTRY_COMPARE_WITH_TIMEOUT(faults.size(), 1, 30000);
        QCOMPARE(output.fault(), QStringLiteral("UDP host nav.example.invalid cannot be found"));

        // Positions keep coming and the host is looked up again meanwhile: still one report.
        for (int i = 0; i < 5; ++i) {
            output.sendPosition(kRmc1, "3500");
            QTest::qWait(int(NetworkOutput::kRetryPeriod.count()) / 2);
        }
        QCOMPARE(faults.size(), 1);

        // A host that can be found ends the fault.
        UdpReceiver udp;
        settings.udpHost = QStringLiteral("localhost");
        settings.udpPort = udp.port();
        output.apply(settings);
        QCOMPARE(faults.size(), 2);
        QCOMPARE(output.fault(), QString());
        // Found away from this thread: positions go out from then on.
        QTRY_VERIFY([&] {
            output.sendPosition(kRmc1, "3500");
            return !udp.datagrams.isEmpty();
        }());
        QTRY_COMPARE(udp.datagrams.size() % 2, 0);
        QCOMPARE(udp.datagrams.first(), kRmcLine1);
        QCOMPARE(udp.datagrams.last(), kGgaLine1);
        QCOMPARE(output.fault(), QString());
    }

    // A datagram over 64 KiB cannot be sent: a real failure from the system.
    void failingUdpSendsAreReportedOnceUntilOneSucceeds()
    {
        UdpReceiver udp;
        NetworkOutput output;
        NetworkOutputSettings settings;
        settings.udpEnabled = true;
        settings.udpHost = QStringLiteral("127.0.0.1");
        settings.udpPort = udp.port();
        // Otherwise each small GGA would get through after its RMC failed.
        settings.ggaEnabled = false;
        output.apply(settings);
        QSignalSpy faults(&output, &NetworkOutput::faultChanged);

        const QByteArray oversized = kRmc1 + QByteArray(70000, '0');
        for (int i = 0; i < 5; ++i)
            output.sendPosition(oversized, "3500");
        QCOMPARE(faults.size(), 1);
        const QString expected = QStringLiteral("UDP sends to 127.0.0.1:%1 fail: ").arg(udp.port());
        QVERIFY2(output.fault().startsWith(expected), qPrintable(output.fault()));

        output.sendPosition(kRmc2, "-100");
        QCOMPARE(faults.size(), 2);
        QCOMPARE(output.fault(), QString());
        QTRY_COMPARE(udp.datagrams, QList<QByteArray>{kRmcLine2});
    }

    void applyKeepsMovesAndStops()
    {
        NetworkOutput output;
        const NetworkOutputSettings first = TcpOn(FreeTcpPort());
        output.apply(first);
        TcpClient client(quint16(first.tcpPort));
        QTRY_COMPARE(output.clientCount(), 1);

        // Same port, other options: the client stays and gets lines in the new form.
        NetworkOutputSettings noGga = first;
        noGga.ggaEnabled = false;
        output.apply(noGga);
        QCOMPARE(output.clientCount(), 1);
        output.sendPosition(kRmc1, "3500");
        QTRY_COMPARE(client.received, kRmcLine1);

        // Another port: the old one is given up, with its clients.
        const NetworkOutputSettings moved = TcpOn(FreeTcpPort());
        QSignalSpy counts(&output, &NetworkOutput::clientCountChanged);
        output.apply(moved);
        QCOMPARE(output.clientCount(), 0);
        QCOMPARE(counts.size(), 1);
        QTRY_COMPARE(client.socket.state(), QAbstractSocket::UnconnectedState);
        TcpClient refused(quint16(first.tcpPort));
        QTRY_COMPARE(refused.socket.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(refused.socket.error(), QAbstractSocket::ConnectionRefusedError);
        TcpClient movedClient(quint16(moved.tcpPort));
        QTRY_COMPARE(output.clientCount(), 1);

        // Off: no port, no clients.
        output.apply(NetworkOutputSettings{});
        QCOMPARE(output.clientCount(), 0);
        TcpClient late(quint16(moved.tcpPort));
        QTRY_COMPARE(late.socket.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(output.fault(), QString());
    }

    void settingsWithAProblemStopEverythingAndSayWhy()
    {
        UdpReceiver udp;
        NetworkOutput output;
        NetworkOutputSettings settings = TcpOn(FreeTcpPort());
        settings.udpEnabled = true;
        settings.udpHost = QStringLiteral("127.0.0.1");
        settings.udpPort = udp.port();
        output.apply(settings);
        TcpClient client(quint16(settings.tcpPort));
        QTRY_COMPARE(output.clientCount(), 1);

        NetworkOutputSettings bad = settings;
        bad.udpPort = 70000;
        output.apply(bad);
        QCOMPARE(output.fault(), NetworkOutputSettingsProblem(bad));
        QCOMPARE(output.clientCount(), 0);
        output.sendPosition(kRmc1, "3500");
        QTRY_COMPARE(client.socket.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(client.received, QByteArray());

        output.apply(settings);
        QCOMPARE(output.fault(), QString());
        output.sendPosition(kRmc1, "3500");
        QTRY_COMPARE(udp.datagrams, (QList<QByteArray>{kRmcLine1, kGgaLine1}));
    }
};

QTEST_GUILESS_MAIN(TestNetworkOutput)
#include "tst_networkoutput.moc"
