#pragma once

#include <QObject>
#include <QSerialPort>
#include <QString>

#include <functional>

// Which device a serial port number (1 to 4) opens. On Windows "COM1".."COM4".
// Elsewhere a file "com1".."com4" in the working directory when it exists (a link to a
// serial device or a pseudo-terminal), otherwise /dev/ttyS0../dev/ttyS3.
using SerialDeviceNaming = std::function<QString(int portNumber)>;
QString DefaultSerialDevice(int portNumber);

// How the line is driven: bit rate, parity, data bits and stop bits.
struct SerialLineSettings
{
    qint32 baudRate = 4800;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};

// What a navigation receiver's line runs at: 4800 bit/s, no parity, 8 data bits, 1 stop bit.
inline constexpr SerialLineSettings kNmeaLineSettings{};

// One serial channel: the way out for position sentences. Used as select port,
// apply line settings, open, write, close.
class SerialChannel : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxQueuedSeconds = 8;

    explicit SerialChannel(QObject *parent = nullptr);
    ~SerialChannel() override;

    // Which device each port number opens; DefaultSerialDevice unless set.
    void setDeviceNaming(SerialDeviceNaming naming);

    void selectPort(qint16 portNumber);
    void applySettings(const SerialLineSettings &settings) { m_settings = settings; }
    bool open();
    bool isOpen() const;
    // Queues the bytes; nothing is written while the channel is closed. Sentences come
    // about once a second, so a line that keeps up never has many queued. While more than
    // kMaxQueuedSeconds of line time is queued the line is not keeping up: the bytes are
    // then dropped whole, so the queue and the age of what goes out stay bounded. False
    // when nothing was queued.
    bool write(QByteArrayView bytes);
    void close();

    // Bytes handed to the channel that the device has not taken yet.
    qint64 queuedBytes() const { return m_port.bytesToWrite(); }
    qint16 portNumber() const { return m_portNumber; }
    // The device the port opens; a relative path is taken from the working folder.
    QString deviceName() const;
    QString errorString() const { return m_error; }

Q_SIGNALS:
    // The device failed while open (unplugged, hung up); the channel is closed by then.
    void failed(const QString &reason);

private:
    void handleError(QSerialPort::SerialPortError error);

    QSerialPort m_port;
    SerialDeviceNaming m_naming = DefaultSerialDevice;
    qint16 m_portNumber = 1;
    SerialLineSettings m_settings;
    QString m_error;
};
