#pragma once
#include <QWidget>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class tgb;

// "rux IO map": the I/O registers and the machine state around them at a
// glance, LCDC, STAT, IF and IE bit by bit, and for each interrupt source
// the units left until it fires. With RegClick on, the bit boxes of LCDC,
// STAT, IF and IE and "double speed" change the machine; every other box
// only shows it.
class TFormiomap : public QWidget {
public:
    explicit TFormiomap(tgb& machine);

    void refresh();

    // Units until each source fires (VBlank, LCD, Timer, Serial, Joypad);
    // -1 where none is due.
    void predictions(int32_t out[5]) const;
    // The Joypad row is a stopwatch the user sets: it shows `value` now and
    // counts up by one per unit, wrapping every frame.
    void setusercounter(int32_t value);
    int32_t usercounter() const;

    // The register fields by address (the first of a doubled address wins).
    QLineEdit* registerfield(uint16_t address) const;

    QCheckBox* lcdcbits[8];  // bit 0 first
    QLineEdit* lcdctexts[8];
    QCheckBox* statbits[5];  // bits 6, 5, 4, 3, 2
    QLineEdit* statmode;
    QCheckBox* ifbits[5];
    QCheckBox* iebits[5];
    QLineEdit* prediction[5];
    QLineEdit* rombank;
    QLineEdit* rambank;
    QCheckBox* sramenabled;
    QCheckBox* mbc1mode;
    QLineEdit* hdmasrc;
    QLineEdit* hdmadst;
    QLineEdit* hdmacount;
    QLabel* wave;
    QCheckBox* doublespeed;
    QCheckBox* halted;
    QLineEdit* palette[4];  // BCPS, BCPD, OCPS, OCPD
    QLineEdit* divider[2];  // divider position, units since reset
    QLineEdit* soundcontrol[3];
    static constexpr const char* caption = "rux IO map";

protected:
    void changeEvent(QEvent* event) override;

private:
    QGroupBox* group(const char* title, int x, int y, int w, int rows, int rowheight);
    QLineEdit* field(QWidget* parent, int x, int y, int w);
    QCheckBox* box(QWidget* parent, const char* text, int x, int y, int w);
    void buildregistergroups();
    void buildbitgroups();
    void buildstategroups();
    // A user's click on a bit box of register `address`.
    void flipbit(uint16_t address, int bit);
    void speedclicked(bool on);

    tgb& machine;
    std::vector<std::pair<uint16_t, QLineEdit*>> registers;
    int32_t usercounterbase = 0;
};
