#pragma once
#include <cstdint>

#include "video/gbdrawrux.h"

class tsgb;

// The renderer with Super Game Boy colours: while they are active (SGB
// mode, not GBC mode, SGBnocolors off) each 8 x 8 cell takes the screen
// palette the attribute map gives it, and border pixels that reach over
// the screen are laid on top. Otherwise it draws as its base does.
class tgbdrawruxsgb : public tgbdrawrux {
public:
    void selectrenderer() override;
    // While the SGB masks the screen a freeze keeps the last picture shown
    // (nothing is presented) and the blanking modes draw colour 0 with the
    // border pixels over it.
    void present() override;
    void drawline(int ly) override;

    // The SGB composer: the DMG picture, coloured by cell.
    void drawlinesgb(int ly, uint8_t* line);
    // Lays the border pixels that cover screen line ly over it (Border 1
    // or 2 only).
    void applyoverlay(int ly, uint8_t* line) const;

    tsgb* sgb = nullptr;
    // Set whenever an SGB colour is written; the VRAM viewer clears it.
    bool sgbpalchanged = false;

protected:
    void lcdoffline(int y, uint8_t* line) override;
    void exactlinedrawn(int ly, uint8_t* line) override;

private:
    bool sgbcolours() const;
    // Moves a DMG line's shades to the palettes of its cells.
    void colourcells(int ly, uint8_t* line) const;
    int maskmode() const;
};
