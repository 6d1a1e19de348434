#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

// A pseudo-terminal pair standing in for a serial line: the program opens
// `devicePath()`, the test reads what arrived at the other end.
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isValid() const { return m_master >= 0; }
    QString devicePath() const { return m_slavePath; }
    // Everything that arrived so far, waiting up to `timeoutMs` for at least `minBytes`.
    QByteArray read(int minBytes = 1, int timeoutMs = 5000);
    // What arrived so far, without waiting.
    QByteArray readAvailable();
    // Sends bytes towards the program, as a connected device would.
    void send(const QByteArray &bytes);
    // Closes our end, as an unplugged device would.
    void closeMaster();

private:
    int m_master = -1;
    QString m_slavePath;
};

// Runs a test inside a fresh temporary working directory, where "setup.cfg" and the
// "com1".."com4" links live, and returns to the old one afterwards.
class ScopedWorkingDir
{
public:
    ScopedWorkingDir();
    ~ScopedWorkingDir();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

QByteArray ReadWholeFile(const QString &path);
void WriteWholeFile(const QString &path, const QByteArray &bytes);
