/*
 * Checks GetKeyValue and StartSysInfo against FakeSystemServices, a scripted registry, file system
 * and program starter that records which keys were opened, which files were looked up and which
 * programs were started. GetKeyValue reads one value into the caller's string. The rows show
 * StartSysInfo starting the program path under the first key; only when that value is missing or
 * too long does it open the second key and look for MSINFO32.EXE in the folder it names, and
 * without a registry it starts an installed tool. Every key opened must be closed, with query
 * rights and no write rights. The last case runs the real platform services against a shell script
 * on PATH.
 */
#include "tests/FakeSystemServices.h"
#include "ui/SysInfo.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <utility>

using Setup = std::function<void(FakeSystemServices &)>;
// Registers Setup so a std::function can be carried in a data column.
Q_DECLARE_METATYPE(Setup)

namespace {

const QString kToolKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
const QString kFolderKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location");
const QString kTool =
    QStringLiteral("C:\\Program Files\\Common Files\\Microsoft Shared\\MSInfo\\msinfo32.exe");
const QString kFolder = QStringLiteral("C:\\Program Files\\Common Files\\Microsoft Shared\\MSInfo");
// The folder value with "\\MSINFO32.EXE" appended; a folder that already ends in a backslash gets
// a doubled one, as a row below shows.
const QString kFolderTool = kFolder + QStringLiteral("\\MSINFO32.EXE");

QByteArray Zeroed(const QString &text)
{
    // Adds the NUL that ends stored text: "C:\\x" becomes 5 bytes.
    return text.toLatin1() + '\0';
}

// Both places filled in as an installed tool leaves them, the tool startable by either path.
void Installed(FakeSystemServices &system)
{
    system.setValue(kToolKey, QStringLiteral("PATH"), kRegSz, Zeroed(kTool));
    system.setValue(kFolderKey, QStringLiteral("MSINFO"), kRegSz, Zeroed(kFolder));
    // kFolderTool is a normal file, so a lookup finds it, and both paths can be started.
    system.normalFiles << kFolderTool;
    system.programs << kTool << kFolderTool;
}

// Only the folder place filled in; the first key exists without the value.
void FolderOnly(FakeSystemServices &system)
{
    Installed(system);
    // Empties the first key's values but keeps the key, so it opens and holds no PATH.
    system.keys[kToolKey].clear();
}

#ifndef Q_OS_WIN
// A stand-in tool that leaves "<its path>.ran" behind when it runs.
void WriteTool(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The script writes a file named after itself plus ".ran"; owner-only permissions that include
    // execute let it run.
    file.write("#!/bin/sh\necho ran > \"$0.ran\"\n");
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}
#endif

} // namespace

class TestSysInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void getKeyValue_data();
    void getKeyValue();
    void getKeyValueWithoutKeyOrValue();
    void startSysInfo_data();
    void startSysInfo();
    void pressingTwiceStartsTwice();
    void withoutRegistryStartsInstalledTool();
#ifndef Q_OS_WIN
    void platformServicesWithoutRegistry();
#endif
};

void TestSysInfo::getKeyValue_data()
{
    QTest::addColumn<uint>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("callerText");
    QTest::addColumn<bool>("expectedResult");
    QTest::addColumn<QString>("expectedText");

    const QString old = QStringLiteral("old");
    // 13 bytes include the literal's NUL, so the data ends with its zero.
    QTest::newRow("text with its zero") << kRegSz << QByteArray("C:\\a b\\x.exe", 13) << old << true
                                        << QStringLiteral("C:\\a b\\x.exe");
    QTest::newRow("text without zero") << kRegSz << QByteArray("C:\\a b\\x.exe") << old << true
                                       << QStringLiteral("C:\\a b\\x.exe");
    QTest::newRow("only a zero") << kRegSz << QByteArray(1, '\0') << old << true << QString();
    QTest::newRow("no data bytes") << kRegSz << QByteArray() << old << true << QString();
    // These four rows show a 1024-byte limit that counts the zero: 1024 text bytes or 1023 plus a
    // zero are read, 1025 or 1024 plus a zero are refused and empty the text.
    QTest::newRow("text filling the buffer")
        << kRegSz << QByteArray(1024, 'x') << old << true << QString(1024, QLatin1Char('x'));
    QTest::newRow("text and zero filling the buffer")
        << kRegSz << QByteArray(1023, 'x') + '\0' << old << true << QString(1023, QLatin1Char('x'));
    QTest::newRow("text over the buffer")
        << kRegSz << QByteArray(1025, 'x') << old << false << QString();
    QTest::newRow("text with zero over the buffer")
        << kRegSz << QByteArray(1024, 'x') + '\0' << old << false << QString();
    // A number appears as "&h" with eight upper-case hex digits, low byte first in the data: 78 56
    // 34 12 gives &h12345678, AB 0C 00 00 gives &h00000CAB.
    QTest::newRow("number") << kRegDword << QByteArray("\x78\x56\x34\x12", 4) << old << true
                            << QStringLiteral("&h12345678");
    QTest::newRow("number with zero high bytes") << kRegDword << QByteArray("\xab\x0c\x00\x00", 4)
                                                 << old << true << QStringLiteral("&h00000CAB");
    // For these value types the call returns true and leaves the caller's text, empty or not,
    // untouched.
    QTest::newRow("expandable text keeps caller's text")
        << 2u << Zeroed(QStringLiteral("%SystemRoot%\\msinfo32.exe")) << old << true << old;
    QTest::newRow("binary keeps caller's text")
        << 3u << QByteArray("\x01\x02", 2) << old << true << old;
    QTest::newRow("binary keeps caller's empty text")
        << 3u << QByteArray("\x01\x02", 2) << QString() << true << QString();
}

void TestSysInfo::getKeyValue()
{
    QFETCH(uint, type);
    QFETCH(QByteArray, data);
    QFETCH(QString, callerText);
    QFETCH(bool, expectedResult);
    QFETCH(QString, expectedText);

    FakeSystemServices system;
    // Reading must work for a user who may only query keys.
    system.readOnlyUser = true;
    system.setValue(kToolKey, QStringLiteral("PATH"), type, data);

    QString KeyVal = callerText;
    QCOMPARE(GetKeyValue(system, kHkeyLocalMachine, kToolKey, QStringLiteral("PATH"), KeyVal),
             expectedResult);
    QCOMPARE(KeyVal, expectedText);
    // Exactly one key opened, and none left open or closed wrongly.
    QCOMPARE(system.opened, QStringList{kToolKey});
    QVERIFY(system.openKeys.isEmpty());
    QCOMPARE(system.badCloses, 0);
}

void TestSysInfo::getKeyValueWithoutKeyOrValue()
{
    FakeSystemServices system;
    // The key exists but holds only "Other", so asking for PATH fails and empties the text.
    system.setValue(kToolKey, QStringLiteral("Other"), kRegSz, Zeroed(QStringLiteral("x")));

    QString KeyVal = QStringLiteral("old");
    QVERIFY(!GetKeyValue(system, kHkeyLocalMachine, kToolKey, QStringLiteral("PATH"), KeyVal));
    QCOMPARE(KeyVal, QString());

    KeyVal = QStringLiteral("old");
    // The folder key is not there at all: also false with emptied text.
    QVERIFY(!GetKeyValue(system, kHkeyLocalMachine, kFolderKey, QStringLiteral("MSINFO"), KeyVal));
    QCOMPARE(KeyVal, QString());

    // Another root holds none of the keys.
    KeyVal = QStringLiteral("old");
    QVERIFY(!GetKeyValue(system, 0x80000001, kToolKey, QStringLiteral("Other"), KeyVal));
    QCOMPARE(KeyVal, QString());

    QVERIFY(system.openKeys.isEmpty());
    QCOMPARE(system.badCloses, 0);
}

void TestSysInfo::startSysInfo_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("expectedStarted");
    QTest::addColumn<QStringList>("expectedStarts");
    QTest::addColumn<QStringList>("expectedOpened");
    QTest::addColumn<QStringList>("expectedLookups");

    // Lists for expectedOpened: only the first key, or both in order.
    const QStringList none;
    const QStringList first{kToolKey};
    const QStringList both{kToolKey, kFolderKey};

    // clang-format off

    QTest::newRow("program file started without a file check")
        << Setup(Installed) << true << QStringList{kTool} << first << none;
    // The program path is started without a file lookup; starting a missing file does not give
    // Started, but the attempt is still recorded.
    QTest::newRow("program file started even when missing")
        << Setup([](FakeSystemServices &s) {
               Installed(s);
               s.setValue(kToolKey, QStringLiteral("PATH"), kRegSz,
                          Zeroed(QStringLiteral("C:\\Gone\\msinfo32.exe")));
           })
        << false << QStringList{QStringLiteral("C:\\Gone\\msinfo32.exe")} << first << none;
    QTest::newRow("program file without closing zero")
        << Setup([](FakeSystemServices &s) {
               Installed(s);
               s.setValue(kToolKey, QStringLiteral("PATH"), kRegSz, kTool.toLatin1());
           })
        << true << QStringList{kTool} << first << none;
    QTest::newRow("user who may only read the keys")
        << Setup([](FakeSystemServices &s) {
               Installed(s);
               s.readOnlyUser = true;
           })
        << true << QStringList{kTool} << first << none;
    // With no program path, both keys are opened and the folder's MSINFO32.EXE is looked up before
    // it is started.
    QTest::newRow("tool in the folder")
        << Setup(FolderOnly) << true << QStringList{kFolderTool} << both
        << QStringList{kFolderTool};
    QTest::newRow("folder ending in a backslash")
        << Setup([](FakeSystemServices &s) {
               FolderOnly(s);
               s.setValue(kFolderKey, QStringLiteral("MSINFO"), kRegSz, Zeroed(kFolder + '\\'));
               // The trailing backslash is not removed, so the looked-up and started path has two.
               s.normalFiles = QStringList{kFolder + QStringLiteral("\\\\MSINFO32.EXE")};
               s.programs = s.normalFiles;
           })
        << true << QStringList{kFolder + QStringLiteral("\\\\MSINFO32.EXE")} << both
        << QStringList{kFolder + QStringLiteral("\\\\MSINFO32.EXE")};
    QTest::newRow("folder without the tool")
        << Setup([](FakeSystemServices &s) {
               FolderOnly(s);
               s.normalFiles.clear();
           })
        << false << none << both << QStringList{kFolderTool};
    // The over-long program path is refused like the 1025-byte row above, so the folder route is
    // taken.
    QTest::newRow("program file over the buffer, tool in the folder")
        << Setup([](FakeSystemServices &s) {
               Installed(s);
               s.setValue(kToolKey, QStringLiteral("PATH"), kRegSz,
                          Zeroed(QStringLiteral("C:\\") + QString(1100, QLatin1Char('x'))));
           })
        << true << QStringList{kFolderTool} << both << QStringList{kFolderTool};
    QTest::newRow("neither value")
        << Setup([](FakeSystemServices &s) {
               // operator[] creates both keys with no values.
               s.keys[kToolKey];
               s.keys[kFolderKey];
           })
        << false << none << both << none;
    QTest::newRow("no keys") << Setup([](FakeSystemServices &) {}) << false << none << both
                             << none;
    // The value is read as true with empty text, so nothing starts and the folder key is never
    // opened.
    QTest::newRow("program file of another type")
        << Setup([](FakeSystemServices &s) {
               Installed(s);
               s.setValue(kToolKey, QStringLiteral("PATH"), 2, Zeroed(QStringLiteral("%X%\\a.exe")));
           })
        << false << none << first << none;
    // A number value becomes the text "&h00000001", which is tried as a program and fails to
    // start.
    QTest::newRow("program file as a number")
        << Setup([](FakeSystemServices &s) {
               Installed(s);
               s.setValue(kToolKey, QStringLiteral("PATH"), kRegDword, QByteArray("\x01\0\0\0", 4));
           })
        << false << QStringList{QStringLiteral("&h00000001")} << first << none;
    // Empty data gives an empty path: nothing starts and the folder is not tried.
    QTest::newRow("program file without data")
        << Setup([](FakeSystemServices &s) {
               Installed(s);
               s.setValue(kToolKey, QStringLiteral("PATH"), kRegSz, QByteArray());
           })
        << false << none << first << none;
    // failAt names the step at which the fake fails.
    QTest::newRow("platform fails opening a key")
        << Setup([](FakeSystemServices &s) {
               Installed(s);
               s.failAt = QStringLiteral("open");
           })
        << false << none << first << none;
    QTest::newRow("platform fails reading a value")
        << Setup([](FakeSystemServices &s) {
               Installed(s);
               s.failAt = QStringLiteral("query");
           })
        << false << none << first << none;
    QTest::newRow("platform fails looking for the file")
        << Setup([](FakeSystemServices &s) {
               FolderOnly(s);
               s.failAt = QStringLiteral("find");
           })
        << false << none << both << QStringList{kFolderTool};
    QTest::newRow("platform fails starting the program")
        << Setup([](FakeSystemServices &s) {
               Installed(s);
               s.failAt = QStringLiteral("start");
           })
        << false << QStringList{kTool} << first << none;
    // clang-format on
}

void TestSysInfo::startSysInfo()
{
    QFETCH(Setup, setup);
    QFETCH(bool, expectedStarted);
    QFETCH(QStringList, expectedStarts);
    QFETCH(QStringList, expectedOpened);
    QFETCH(QStringList, expectedLookups);

    FakeSystemServices system;
    setup(system);

    QCOMPARE(StartSysInfo(system) == SysInfoOutcome::Started, expectedStarted);
    QCOMPARE(system.started, expectedStarts);
    QCOMPARE(system.opened, expectedOpened);
    QCOMPARE(system.lookedUp, expectedLookups);
    QVERIFY2(system.openKeys.isEmpty(), "a key was left open");
    QCOMPARE(system.badCloses, 0);
    // Each key open asked for query rights and none of the write rights.
    for (std::uint32_t access : std::as_const(system.rights)) {
        QVERIFY(access & 0x0001u); // KEY_QUERY_VALUE
        QCOMPARE(access & FakeSystemServices::kWriteRights, 0u);
    }
}

void TestSysInfo::pressingTwiceStartsTwice()
{
    FakeSystemServices system;
    Installed(system);
    QCOMPARE(StartSysInfo(system), SysInfoOutcome::Started);
    // A second call starts the tool again; nothing stops a repeat.
    QCOMPARE(StartSysInfo(system), SysInfoOutcome::Started);
    QCOMPARE(system.started, (QStringList{kTool, kTool}));
}

void TestSysInfo::withoutRegistryStartsInstalledTool()
{
    FakeSystemServices system;
    Installed(system);
    // Without a registry, no key is opened, and nothing starts until installedTool is set and can
    // be started.
    system.registry = false;
    QCOMPARE(StartSysInfo(system), SysInfoOutcome::Unavailable);
    QVERIFY(system.started.isEmpty());

    system.installedTool = QStringLiteral("/usr/bin/hardinfo2");
    QCOMPARE(StartSysInfo(system), SysInfoOutcome::Unavailable);
    system.programs << system.installedTool;
    QCOMPARE(StartSysInfo(system), SysInfoOutcome::Started);
    QCOMPARE(system.started, (QStringList{system.installedTool, system.installedTool}));
    QVERIFY(system.opened.isEmpty());
}

#ifndef Q_OS_WIN
void TestSysInfo::platformServicesWithoutRegistry()
{
    const QByteArray savedPath = qgetenv("PATH");
    // PATH comes back when the function leaves, including after a failed check.
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", savedPath); });

    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Blanks and shell characters in the folder: a shell would split or run them.
    const QString toolDir = root.filePath(QStringLiteral("sys info; touch shell-ran $(x)"));
    QVERIFY(QDir().mkpath(toolDir));
    const std::unique_ptr<SystemServices> system = CreatePlatformSystemServices();

    QString KeyVal = QStringLiteral("old");
    QVERIFY(!GetKeyValue(*system, kHkeyLocalMachine, kToolKey, QStringLiteral("PATH"), KeyVal));
    QCOMPARE(KeyVal, QString());

    // PATH holds only the empty tool folder, so hardinfo2 is not found yet.
    qputenv("PATH", QFile::encodeName(toolDir));
    QCOMPARE(StartSysInfo(*system), SysInfoOutcome::Unavailable);

    const QString tool = toolDir + QStringLiteral("/hardinfo2");
    WriteTool(tool);
    QCOMPARE(StartSysInfo(*system), SysInfoOutcome::Started);
    // The ".ran" file shows the script ran; the wait allows up to 30 s for the process to start.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(tool + QStringLiteral(".ran")), 30000);
    // No "shell-ran" in the working directory or under root: the folder name was passed whole,
    // never split or run by a shell.
    QVERIFY(!QFile::exists(QStringLiteral("shell-ran")));
    QVERIFY(!QFile::exists(root.filePath(QStringLiteral("shell-ran"))));
}
#endif

QTEST_GUILESS_MAIN(TestSysInfo)
#include "tst_sysinfo.moc"
