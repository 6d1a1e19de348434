/*
 * Checks a TabletOutputSettings in a fixed order and returns the first problem as a translated
 * sentence, or an empty string when the settings can be used. A host and port are checked only for
 * an output that is on, and GDL 90's only when it goes to a fixed host rather than to found apps.
 * The XGPS name and the call sign are checked whether or not their output is on.
 */
#include "feed/TabletOutputSettings.h"

#include "feed/XgpsText.h"

#include <QCoreApplication>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("TabletOutputSettings", text);
}

bool isPort(int port)
{
    return port >= 1 && port <= 65535;
}

bool isCallSign(const QString &text)
{
    if (text.isEmpty() || text.size() > TabletOutputSettings::kMaxCallSignLength)
        return false;
    for (const QChar c : text) {
        // Plain ASCII ranges are compared, so letters with accents are refused; e.g. "N123AB"
        // passes and "N-123" fails at the hyphen.
        if (!(c >= QLatin1Char('A') && c <= QLatin1Char('Z')) &&
            !(c >= QLatin1Char('a') && c <= QLatin1Char('z')) &&
            !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return false;
    }
    return true;
}

} // namespace

QString TabletOutputSettingsProblem(const TabletOutputSettings &s)
{
    if (s.xgpsEnabled) {
        if (s.xgpsHost.trimmed().isEmpty())
            return tr("XGPS needs a host to send to.");
        if (!isPort(s.xgpsPort))
            return tr("The XGPS port must be from 1 to 65535.");
    }
    // The Latin-1 and UTF-8 comparison refuses any character beyond ASCII, since UTF-8 gives it
    // more than one byte; e.g. "Café" is four bytes against five. An empty name fails in
    // IsXgpsName.
    if (s.xgpsName.size() > TabletOutputSettings::kMaxNameLength ||
        !IsXgpsName(s.xgpsName.toLatin1()) || s.xgpsName.toLatin1() != s.xgpsName.toUtf8())
        return tr("The simulator name for XGPS must be 1 to 16 characters of plain text "
                  "without a comma.");
    if (s.gdl90Enabled && !s.findForeFlight) {
        if (s.gdl90Host.trimmed().isEmpty())
            return tr("GDL 90 needs a host to send to.");
        if (!isPort(s.gdl90Port))
            return tr("The GDL 90 port must be from 1 to 65535.");
    }
    if (!isCallSign(s.callSign))
        return tr("The call sign must be 1 to 8 letters and digits.");
    return {};
}
