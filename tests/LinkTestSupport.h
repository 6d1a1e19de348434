#pragma once

#include "feed/BrokerLink.h"
#include "logs/RecordFiles.h"
#include "state/Module1.h"
#include "tests/TestSupport.h"

#include <QObject>
#include <QTest>

// A link whose serial port 1 is the device `naming` gives, the test's pseudo-terminal.
class PtyLink : public BrokerLink
{
public:
    explicit PtyLink(const SerialDeviceNaming &naming) { setSerialPort(1, naming); }
};

// What a broker-link test case starts from: the program-wide variables as the program
// starts them, no file open, and one pseudo-terminal that every serial port number names.
// A link test derives from it and calls startCase() in init() and endCase() in cleanup().
class LinkTestCase : public QObject
{
protected:
    void startCase()
    {
        Module1::Reset();
        CloseAllFiles();
        QVERIFY(m_pty.isValid());
        const QString device = m_pty.devicePath();
        m_naming = [device](int) { return device; };
        m_pty.readAvailable();
    }
    void endCase()
    {
        CloseAllFiles();
        Module1::Reset();
    }

    PtyPair m_pty;
    SerialDeviceNaming m_naming;
};
