#pragma once

#include <QString>
#include <QWidget>

class FrmSetup;
class FrmClient;
class FrmAbout;

// At most one instance of each window. Each is built afresh from its layout when
// opened and destroyed when closed; opening one that is open brings it to the front.
FrmSetup *ShowSetupWindow();
FrmClient *ShowClientWindow();
FrmAbout *ShowAboutWindow();

// A window of the program by its name ("frmSetup", "frmClient", "frmAbout").
QWidget *FindWindow(const QString &name);
// A control of an open window, by window and control name.
template<typename T> T *FindControl(const QString &windowName, const QString &controlName)
{
    QWidget *window = FindWindow(windowName);
    return window ? window->findChild<T *>(controlName) : nullptr;
}
