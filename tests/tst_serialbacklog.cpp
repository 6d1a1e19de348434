// A serial line that stops taking bytes: the channel queues a few seconds of line time
// and drops what comes on top, whole sentences only, so its memory and the age of what
// goes out stay bounded; once the line drains, what was queued arrives intact.

#include "feed/SerialChannel.h"
#include "tests/TestSupport.h"

#include <QCoreApplication>
#include <QTest>

class TestSerialBacklog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stalledLineDropsWholeSentences()
    {
        PtyPair pty;
        QVERIFY(pty.isValid());
        const QString device = pty.devicePath();
        SerialChannel channel;
        channel.setDeviceNaming([device](int) { return device; });
        channel.selectPort(1);
        channel.applySettings(kNmeaLineSettings);
        QVERIFY(channel.open());

        auto sentence = [](int n) {
            return QByteArray("$GPRMC,") + QByteArray::number(n).rightJustified(6, '0') +
                   ",A,5128.37,N,00427.34,W,245,123.4,050324,003,W\r\n";
        };

        // Nobody reads the far end: the system's buffer fills first, then the channel's
        // queue, and from then on sentences are refused.
        QByteArray accepted;
        int refused = 0;
        int n = 0;
        for (; n < 100000 && refused < 20; ++n) {
            if (channel.write(sentence(n)))
                accepted += sentence(n);
            else
                ++refused;
            QCoreApplication::processEvents(); // the channel hands its queue to the system
        }
        QCOMPARE(refused, 20);
        QVERIFY(channel.isOpen());
        // Eight seconds of the line at 4800 bit/s (480 characters a second), and the
        // sentence that went over it.
        QVERIFY2(channel.queuedBytes() <= 8 * 480 + sentence(n).size(),
                 QByteArray::number(channel.queuedBytes()));

        // The line drains: exactly the accepted sentences arrive, whole and in order.
        QCOMPARE(pty.read(int(accepted.size()), 30000), accepted);
        QCOMPARE(pty.readAvailable(), QByteArray());

        // A line that keeps up takes every sentence again.
        QVERIFY(channel.write(sentence(n)));
        QCOMPARE(pty.read(int(sentence(n).size())), sentence(n));
    }
};

QTEST_GUILESS_MAIN(TestSerialBacklog)
#include "tst_serialbacklog.moc"
