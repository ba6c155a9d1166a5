#pragma once
#include <QDialog>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "cheats/cheatlist.h"

class QLineEdit;
class QListWidget;
class QRadioButton;

// "rux edit cheat": one entry as a code or as address, new and old value.
// OK checks the input against the list and stays open with a message when
// it is not acceptable.
class TFormeditcheat : public QDialog {
public:
    TFormeditcheat(const tcheatlist& list, tcheat& entry, QWidget* parent);

    // Values mode with these values, as the cheat searcher proposes them.
    void proposevalues(uint16_t address, uint8_t value);
    // What OK does: takes the input into the entry, or returns the message.
    std::string apply();
    void accept() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QLineEdit* comment;
    QLineEdit* code;
    QRadioButton* codemode;
    QLineEdit* address;
    QLineEdit* newvalue;
    QLineEdit* oldvalue;
    QRadioButton* valuesmode;
    // Shows a message; a box captioned "error" unless replaced.
    std::function<void(const std::string& text, const std::string& caption)> message;

private:
    const tcheatlist& list;
    tcheat& entry;
};

// "rux cheats": the cheat list of the loaded ROM with its commands. The list
// itself belongs to the main loop; this window exists (and cheats apply)
// from start-up with CheatAutoSave on, else from the first time it is
// opened.
class TFormcheat : public QWidget {
public:
    TFormcheat(tcheatlist& list, QWidget* parent);

    // A ROM was loaded (or closed, with an empty filebase).
    void setrom(const std::string& filebase);
    // The "toggle cheats" hotkey.
    void toggle();
    void redraw();
    // Opens the edit dialog on a new entry with the values the searcher
    // found, and adds it on OK.
    void addfound(uint16_t address, uint8_t value);

    // --- the buttons ---------------------------------------------------------------
    void addcommand();
    void editcommand();
    void deletecommand();
    void enablecommand();
    void disablecommand();
    void enableallcommand() { setdisabled(false); }
    void disableallcommand() { setdisabled(true); }
    void pokecommand();
    void savecommand();
    void loadcommand();

    // --- dialogs (tests answer them themselves) -----------------------------------
    // Edits the entry in "rux edit cheat"; true for OK.
    virtual bool edit(tcheat& entry, std::function<void(TFormeditcheat&)> prepare = nullptr);
    // A path chosen in SaveRamDir, or empty.
    virtual std::string filedialog(bool save);
    std::function<void(const std::string& text, const std::string& caption)> message;

    QListWidget* listbox;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setdisabled(bool disabled);
    void addentry(std::function<void(TFormeditcheat&)> prepare);
    // The selected entries, top first.
    std::vector<tcheat*> selected();
    void report(const tcheatfilereport& found, const std::string& path);

    tcheatlist& cheats;
};
