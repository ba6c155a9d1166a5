#pragma once
#include <gtest/gtest.h>

#include <QAction>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/settings.h"
#include "platform/qt/mainwindow/fgb.h"
#include "tests/base/tempfolder.h"

// The main window with its dialogs answered by the test and the frame loop
// left out unless asked for: starting emulation is counted.
class testfgb : public Tfgb {
public:
    void showmessage(const std::string& text, const std::string& caption) override
    {
        messages.push_back(caption + ": " + text);
    }
    bool question(const std::string& text, const std::string&, bool) override
    {
        questions.push_back(text);
        return answer;
    }
    using Tfgb::dropEvent;
    using Tfgb::keyPressEvent;
    using Tfgb::keyReleaseEvent;
    std::string opendialog(const std::string& title, const std::string& folder, const std::string&) override
    {
        openfolders.push_back(title + ": " + folder);
        return dialogpath;
    }

    std::string savedialog(const std::string&, const std::string& proposed, const std::string&) override
    {
        proposals.push_back(proposed);
        return savepath;
    }
    std::vector<std::string> proposals;  // what save dialogs proposed
    std::string savepath;                // what they answer
    std::vector<std::string> messages;  // "caption: text"
    std::vector<std::string> questions;
    bool answer = true;
    std::string dialogpath;
    std::vector<std::string> openfolders;  // "title: folder" of each open dialog
    // The loop calls this once per frame (where the cheat window would
    // apply its codes).
    void applycheats() override
    {
        Tfgb::applycheats();
        if (everyframe)
            everyframe();
    }

    int emulationstarts = 0;
    bool realloop = false;
    std::function<void()> everyframe;

protected:
    void startemulation() override
    {
        ++emulationstarts;
        if (realloop)
            Tfgb::startemulation();
    }
};

// Each test starts the window on a settings file of its own making (the
// window reads rux.ini beside the test program) and removes it afterwards.
// Writes byte runs into a 32 KiB ROM file at their addresses and sets the
// header's checksums again.
void patchromfile(const std::string& path, const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& runs);

// The fixture's ROM, flagged as made for the Super Game Boy.
void flagsgb(const std::string& path);

class fgbtest : public ::testing::Test {
protected:
    fgbtest();
    ~fgbtest() override;

    // Writes `settings` and starts the window on them, with `firstarg` as
    // the program's first argument.
    testfgb& open(const std::string& firstarg = "");
    // A 32 KiB ROM with a valid header and the given title; `colour` marks
    // it as a Game Boy Color program.
    std::string writerom(const std::string& name, const std::string& title, bool colour = false,
                         uint8_t type = 0x00, uint8_t ramcode = 0x00);
    // A one-colour picture of w x h.
    std::string writepicture(const std::string& name, int w, int h);
    // Clicks a menu item (by its name) and lets the command run.
    void trigger(const char* name);
    // Handles what is pending: posted commands, layouts and resizes.
    void settle();
    QAction* action(const char* name);

    settingsblock settings;  // defaults with the picture on "dib" and no sound
    std::string dialogpath;  // what the window's open dialogs will return
    tempfolder dir;
    std::unique_ptr<testfgb> window;
};
