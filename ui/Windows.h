#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QWidget;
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

class NetworkOutput;

// The program's one network output, shared by the live feed and playback; the program
// sets it once at start. Null where there is none.
void SetProgramNetworkOutput(NetworkOutput *output);
NetworkOutput *ProgramNetworkOutput();

// Puts a window in the middle of the screen.
void CentreOnScreen(QWidget *window);

// The program ends once no window of it is left: neither one of the three windows
// nor a message box still waiting for the user.
void QuitWhenNoWindowIsLeft();

// Runs `step` from the event loop once the current event is done, and keeps the
// program from ending for lack of a window until it has run.
void KeepProgramAliveFor(std::function<void()> step);
