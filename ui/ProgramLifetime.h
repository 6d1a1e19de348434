#pragma once

#include <functional>

class QWidget;

// The program ends once no window of it is left: neither one of the three windows
// nor a message box still waiting for the user.
void QuitWhenNoWindowIsLeft();

// Looks again whether a window is left once `window` is destroyed.
void WatchForLastWindow(QWidget *window);

// Runs `step` from the event loop once the current event is done, and keeps the
// program from ending for lack of a window until it has run.
void KeepProgramAliveFor(std::function<void()> step);
