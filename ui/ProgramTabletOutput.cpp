/*
 * Holds the shared tablet output in a QPointer, which reads null once it is destroyed.
 */
#include "ui/ProgramTabletOutput.h"

#include "feed/TabletOutput.h"

#include <QPointer>

namespace {

QPointer<TabletOutput> g_tablets;

} // namespace

void SetProgramTabletOutput(TabletOutput *output)
{
    g_tablets = output;
}

TabletOutput *ProgramTabletOutput()
{
    return g_tablets;
}
