// The main window's side of cheats: the "Cheat..." and "cheat searcher"
// commands, the cheat list following the ROM, and the per-frame and hotkey
// hooks of the main loop.
#include "platform/qt/mainwindow/fgb.h"
#include "platform/qt/dialogs/formcheat.h"
#include "platform/qt/dialogs/formcheatsearch.h"

TFormcheat& Tfgb::createcheatwindow()
{
    if (!cheatform) {
        cheatform = new TFormcheat(mainloop.cheats, this);
        cheatform->message = [this](const std::string& text, const std::string& caption) {
            showmessage(text, caption);
        };
    }
    return *cheatform;
}

void Tfgb::cheatcommand()
{
    TFormcheat& form = createcheatwindow();
    form.redraw();
    form.show();
    form.raise();
}

void Tfgb::cheatsearchercommand()
{
    if (!mainloop.hascart()) {
        showmessage("no rom loaded", "error");
        return;
    }
    if (!cheatsearcher) {
        cheatsearcher = new TFormcheatsearch(mainloop.machine, this);
        cheatsearcher->addcheat = [this](uint16_t address, uint8_t value) {
            createcheatwindow().addfound(address, value);
        };
    }
    cheatsearcher->show();
    cheatsearcher->raise();
}

void Tfgb::cheatsfollowrom(const std::string& filebase)
{
    if (!cheatform)
        return;
    cheatform->setrom(filebase);
    if (!filebase.empty() && mainloop.cheats.anyenabled())
        mainloop.statusmessage("cheats active");
}

void Tfgb::togglecheats()
{
    if (cheatform)
        cheatform->toggle();
}

void Tfgb::applycheats()
{
    if (cheatform)
        mainloop.cheats.applyramcodes();
}
