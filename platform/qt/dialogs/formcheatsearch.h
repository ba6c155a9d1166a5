#pragma once
#include <QWidget>
#include <cstdint>
#include <functional>

#include "cheats/cheatsearch.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class tgb;

// "rux cheat searcher": narrows down where a game keeps a value, lists the
// candidates and copies them, or hands one to the cheat window as a new
// code.
class TFormcheatsearch : public QWidget {
public:
    TFormcheatsearch(tgb& machine, QWidget* parent);

    void startcommand();
    void searchcommand();
    void copycommand();
    // "Add cheat": the selected candidate, with its value, to the cheat window.
    void addcheatcommand();
    void redraw();

    std::function<void(uint16_t address, uint8_t value)> addcheat;
    tcheatsearch search;

    QRadioButton* bits8;
    QRadioButton* bits16;
    QCheckBox* negate;
    QRadioButton* equalto;
    QRadioButton* above;
    QRadioButton* below;
    QRadioButton* previous;
    QRadioButton* thisvalue;
    QLineEdit* value;
    QLabel* known;
    QListWidget* listbox;

private:
    void applydebugstyle();

    tgb& machine;
};
