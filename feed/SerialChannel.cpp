#include "feed/SerialChannel.h"

#include <QDir>
#include <QFileInfo>

namespace {

// What is wrong with the device, in the user's words rather than the system's.
QString deviceProblem(QSerialPort::SerialPortError error, const QString &systemText)
{
    switch (error) {
    case QSerialPort::PermissionError:
        // A device that another program holds fails to lock.
        if (systemText.contains(QLatin1String("lock"), Qt::CaseInsensitive))
            return QStringLiteral("it is in use by another program");
        return QStringLiteral("you are not permitted to use it (%1)").arg(systemText);
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("there is no such device");
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
        return QStringLiteral("the device went away");
    default:
        return systemText;
    }
}

} // namespace

QString DefaultSerialDevice(int portNumber)
{
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(portNumber);
#else
    // A "comN" link in the working directory names the port, the way Wine's
    // dosdevices do; without one, the machine's own serial ports.
    const QString link = QStringLiteral("com%1").arg(portNumber);
    if (QFileInfo::exists(link) || QFileInfo(link).isSymLink())
        return QDir::current().absoluteFilePath(link);
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
#endif
}

SerialChannel::SerialChannel(QObject *parent)
    : QObject(parent)
{
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialChannel::handleError);
    // Whatever the device sends is never used; drop it so it cannot pile up. The port
    // is still opened for reading, because that is how a hang-up gets noticed.
    connect(&m_port, &QSerialPort::readyRead, this, [this] { m_port.readAll(); });
}

SerialChannel::~SerialChannel()
{
    close();
}

void SerialChannel::setDeviceNaming(SerialDeviceNaming naming)
{
    m_naming = naming ? std::move(naming) : SerialDeviceNaming(DefaultSerialDevice);
}

void SerialChannel::selectPort(qint16 portNumber)
{
    m_portNumber = portNumber;
}

bool SerialChannel::open()
{
    if (m_port.isOpen())
        m_port.close();
    m_error.clear();
    if (m_portNumber < 1 || m_portNumber > 4) {
        m_error = tr("There is no serial port %1").arg(m_portNumber);
        return false;
    }
    m_port.setPortName(deviceName());
    if (!m_port.open(QIODevice::ReadWrite)) {
        m_error = deviceProblem(m_port.error(), m_port.errorString());
        return false;
    }
    if (!m_port.setBaudRate(m_settings.baudRate) || !m_port.setParity(m_settings.parity) ||
        !m_port.setDataBits(m_settings.dataBits) || !m_port.setStopBits(m_settings.stopBits)) {
        m_error = m_port.errorString();
        m_port.close();
        return false;
    }
    return true;
}

bool SerialChannel::isOpen() const
{
    return m_port.isOpen();
}

bool SerialChannel::write(QByteArrayView bytes)
{
    if (!m_port.isOpen())
        return false;
    // At ten bit times a character, a second of the line is a tenth of the baud rate.
    if (m_port.bytesToWrite() > kMaxQueuedSeconds * m_settings.baudRate / 10)
        return false;
    return m_port.write(bytes.data(), bytes.size()) == bytes.size();
}

void SerialChannel::close()
{
    if (m_port.isOpen())
        m_port.close();
}

QString SerialChannel::deviceName() const
{
    const QString name = m_naming(m_portNumber);
#ifndef Q_OS_WIN
    // A path typed without a folder is in the working folder, as a "comN" link is; the
    // serial library would look for it under /dev.
    if (!name.isEmpty() && QDir::isRelativePath(name))
        return QDir::current().absoluteFilePath(name);
#endif
    return name;
}

void SerialChannel::handleError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError || !m_port.isOpen())
        return;
    // Errors that mean the device is gone or unusable: close once and report once. A line
    // that hangs up (a virtual cable whose other end went away) reads as end of file,
    // which the port reports as a read error, again and again while it stays open.
    if (error == QSerialPort::ResourceError || error == QSerialPort::WriteError ||
        error == QSerialPort::ReadError || error == QSerialPort::PermissionError ||
        error == QSerialPort::DeviceNotFoundError) {
        m_error = deviceProblem(error, m_port.errorString());
        m_port.close();
        Q_EMIT failed(m_error);
    }
}
