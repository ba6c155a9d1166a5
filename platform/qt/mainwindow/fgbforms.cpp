// The main window's secondary windows: the options dialog and the VRAM
// viewer, each created on first use and kept (closing only hides them).
#include "platform/qt/mainwindow/fgb.h"
#include "platform/qt/dialogs/formoptions.h"
#include "platform/qt/dialogs/formvram.h"

void Tfgb::optionscommand()
{
    if (!formcontrol)
        formcontrol = new TFormcontrol(*this);
    formcontrol->opendialog();
}

void Tfgb::vramviewercommand()
{
    if (!formvram)
        formvram = new TFormvram(mainloop.machine, renderer, this);
    formvram->show();
    formvram->raise();
    formvram->activateWindow();
}
