#pragma once
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QTabWidget;
class tgb;
class tgbdrawrux;
class tvramview;

// "rux vram viewer": the video memory of the running machine on four pages:
// the background map with the visible window, every tile of both banks,
// the 40 sprites and the 64 GBC palette entries. It reads the renderer's
// VRAM, OAM, palette memory, registers and output palette and changes
// nothing.
//
// While it is shown the machine calls it when LY becomes 72; it redraws on
// every fourth such call at most every 50 ms, and only when something it
// shows has changed. While it is hidden the machine has no call to make.
class TFormvram : public QWidget {
public:
    TFormvram(tgb& machine, tgbdrawrux& renderer, QWidget* parent = nullptr);
    ~TFormvram() override;

    // The machine's call at line 72.
    void lineevent();
    // Redraws every page from the machine's state (when `force` or when
    // anything shown changed).
    void refresh(bool force = false);

    // Palette numbers: GBC 0-7 background, 8-15 sprite; DMG 4 BGP, 6 OBP0,
    // 7 OBP1; -1 none (grey ramp).
    static constexpr int nopalette = -1;
    // The four colours (0xRRGGBB) a palette number draws with.
    std::array<QRgb, 4> palettecolours(int palette) const;
    QString palettename(int palette) const;
    // The palette each tile (bank x 384 + number) was last seen used with.
    int guessedpalette(int bank, int tile) const { return guessed[bank * 384 + tile]; }

    // The pictures, one pixel per Game Boy pixel.
    const QImage& tilespicture() const { return tiles; }  // 32 x 24 tiles
    const QImage& mappicture() const { return map; }      // 256 x 256
    const QImage& spritespicture() const { return sprites; }
    const QImage& palettespicture() const { return palettes; }

    QTabWidget* tabs;
    QCheckBox* paletted;  // tiles: "show paletted"
    QComboBox* mapsource;    // Auto, 9800, 9C00
    QComboBox* tilesource;   // Auto, 8000, 8800
    QCheckBox* grid;
    QCheckBox* mappal;
    QCheckBox* scyx;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void guesspalettes();
    void drawtile(QImage& into, int x, int y, int bank, int tile, int palette, bool xflip, bool yflip) const;
    void drawtiles();
    void drawmap();
    void drawsprites();
    void drawpalettes();
    bool changed();
    int mapbase() const;
    bool unsignedtiles() const;
    int tileaddress(int number) const;  // the tile's index 0-383 in a bank

    void selecttile(int column, int row);
    void selectcell(int x, int y);
    void selectsprite(int n);
    void selectpalette(int n);

    tgb& machine;
    tgbdrawrux& renderer;
    QImage tiles, map, sprites, palettes;
    tvramview* views[4];
    QLabel* details[4];
    std::array<int, 768> guessed{};
    // What the pictures were drawn from, to notice changes.
    std::array<uint8_t, 0x4000> lastvram{};
    std::array<uint8_t, 160> lastoam{};
    std::array<uint16_t, 64> lastpalram{};
    std::array<uint32_t, 68> lastpal{};
    std::array<uint8_t, 8> lastregs{};
    bool drawn = false;
    int calls = 0;
    QElapsedTimer sincerefresh;
    QTimer idletimer;  // keeps the pages current while nothing runs frames
    int selected[4] = {-1, -1, -1, -1};
};
