// The geoid separation that GGA sentences carry, from PROJ's EGM96 grid, checked against
// published values of EGM96; without the grid it is unknown, never a made-up number.

#include "feed/GeoidModel.h"

#include <QFile>
#include <QTest>

namespace {

// Where Debian's proj-data puts the grid.
const QString kDebianGrid = QStringLiteral("/usr/share/proj/egm96_15.gtx");

} // namespace

class TestGeoidModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void publishedValues_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<double>("metres");
        QTest::newRow("0N 0E, Gulf of Guinea") << 0.0 << 0.0 << 17.2;
        QTest::newRow("4.7N 78.8E, the Indian Ocean low") << 4.7 << 78.8 << -107.0;
        QTest::newRow("5N 78E") << 5.0 << 78.0 << -104.7;
        QTest::newRow("51.5N 2W, England") << 51.5 << -2.0 << 48.6;
    }
    void publishedValues()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(double, metres);
        const GeoidModel geoid;
        if (!geoid.isAvailable()) {
            QVERIFY2(!QFile::exists(kDebianGrid), "the grid is installed but was not found");
            QSKIP("egm96_15.gtx is not installed (apt install proj-data)");
        }
        const std::optional<double> separation = geoid.separation(latitude, longitude);
        QVERIFY(separation);
        QVERIFY2(std::abs(*separation - metres) <= 0.5, qPrintable(QString::number(*separation)));
    }

    void missingGridIsUnknown()
    {
        const GeoidModel geoid("no-such-grid.gtx");
        QVERIFY(!geoid.isAvailable());
        QCOMPARE(geoid.separation(51.5, -2.0), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestGeoidModel)
#include "tst_geoidmodel.moc"
