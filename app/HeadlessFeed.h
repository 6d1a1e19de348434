#pragma once

#include "app/TavrinCommandLine.h"

#include <QString>

// tavrin --headless: the live feed of the client window without any window. The same
// link, recording and outputs; status lines on standard error; SIGINT and SIGTERM end it
// with the log and the port closed. Needs a QCoreApplication; returns the exit status.
int RunHeadless(const TavrinOptions &options);

// `path` when no such file exists, else the first of "name-2.ext", "name-3.ext"... that
// does not: an existing log is never emptied.
QString UnusedLogName(const QString &path);
