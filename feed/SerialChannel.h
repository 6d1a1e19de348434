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

// One serial channel: the way out for position sentences. Used as select port,
// apply line settings, open, write, close.
class SerialChannel : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxQueuedSeconds = 8;

    explicit SerialChannel(QObject *parent = nullptr);
    ~SerialChannel() override;

    // Tests point the port numbers at pseudo-terminals.
    static void setDeviceNaming(SerialDeviceNaming naming);
    static QString deviceFor(int portNumber);

    void selectPort(qint16 portNumber);
    // "4800,N,8,1": baud rate, parity (N, E, O, M, S), data bits, stop bits.
    bool applySettings(const QString &settings);
    bool open();
    bool isOpen() const;
    // Queues the bytes; nothing is written while the channel is closed. Sentences come
    // about once a second, so a line that keeps up never has many queued. While more than
    // kMaxQueuedSeconds of line time is queued the line is not keeping up: the bytes are
    // then dropped whole, so the queue and the age of what goes out stay bounded. False
    // when nothing was queued.
    bool write(QByteArrayView bytes);
    void close();

    qint16 portNumber() const { return m_portNumber; }
    QString deviceName() const;
    QString errorString() const { return m_error; }

Q_SIGNALS:
    // The device failed while open (unplugged, hung up); the channel is closed by then.
    void failed(const QString &reason);

private:
    void handleError(QSerialPort::SerialPortError error);

    QSerialPort m_port;
    qint16 m_portNumber = 1;
    qint32 m_baudRate = 4800;
    QSerialPort::Parity m_parity = QSerialPort::NoParity;
    QSerialPort::DataBits m_dataBits = QSerialPort::Data8;
    QSerialPort::StopBits m_stopBits = QSerialPort::OneStop;
    QString m_error;
};
