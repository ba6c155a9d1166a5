#pragma once
#include <cstdint>
#include <functional>

#include "cart/cart.h"
#include "video/bitmap.h"
#include "video/sgbpacketlog.h"

class tgbdrawruxsgb;

// The Super Game Boy as the program sees it through the joypad port. The
// program sends 16-byte packets by pulsing the two select lines and shows
// bigger blocks (border tiles and map, palette banks, attribute files) on
// the screen for one frame. This object receives both, keeps the SGB state
// (four screen palettes, the 20 x 18 attribute map, the border, the
// multiplayer joypads, the screen mask) and builds the border picture.
//
// Fields are named like the save-state chunks that hold them. Output
// indices while SGB colours are on: 4 + 4p + c for screen palette p and
// colour c, 68 + 16(p - 4) + c for the border palettes 4-7.
class tsgb {
public:
    tsgb();
    virtual ~tsgb() = default;
    tsgb(const tsgb&) = delete;
    tsgb& operator=(const tsgb&) = delete;

    // The machine's calls (every P1 write in SGB mode, each line after it
    // is drawn, a reset that does not keep the SGB state).
    virtual void joypadwrite(uint8_t value, uint8_t previous);
    virtual void linecapture(int ly);
    virtual void resetsgb();
    // Screen mask mode 0-3; 0 shows the picture again.
    virtual void setmask(int mask);

    // Screen palettes 0-3 from the DMG colour scheme, until the program
    // sets its own.
    void defaultpals();
    // Rebuilds the colours, the border picture and its overlay on the
    // screen, then calls changehook. Nothing while the mask is on.
    void update();

    // The SGB chunks of a save state, in their order; loadchunk is true when
    // the chunk was one of ours. A chunk of the wrong size throws.
    void savestate(const tblockwriter& block, const tintwriter& integer) const;
    bool loadchunk(const tchunk& chunk);

    // Whether the renderer colours the picture: SGB mode, not GBC mode and
    // SGBnocolors off.
    bool coloursactive() const;

    // --- state (the save-state chunks) ------------------------------------------
    uint8_t sgb_xfer_startbit = 0;
    uint8_t sgb_xfer_busy = 0;
    int32_t sgb_xfer_offset = 0;
    uint8_t sgb_xfer_data[16] = {};
    int32_t sgb_joypad_max = 0;
    int32_t sgb_joypad_current = 0;
    int32_t sgb_joypad_done = 0;
    int32_t sgb_screen_frozen = 0;  // mask mode: 0 off, 1 freeze, 2 and 3 blank
    uint8_t sgb_chardata[8192] = {};
    uint16_t sgb_pct_map[1024] = {};
    uint16_t sgb_pal[128] = {};
    uint16_t sgb_rampal[2048] = {};
    int32_t sgb_trn_status = 0;
    int32_t sgb_trn_select = 0;
    int32_t sgb_chr_trn_select = 0;
    uint8_t sgb_hasborder = 0;
    uint8_t sgb_atf[4050] = {};
    uint8_t sgb_attr[90] = {};
    uint8_t sgb_mltreq_done = 0;
    int32_t sgb_packet_max = 0;
    int32_t sgb_packet_current = 0;
    uint8_t sgb_packet_data[112] = {};
    uint8_t sgb_vram_data[4096] = {};
    uint8_t sgb_hidden = 0;
    uint8_t sgb_palset = 0;

    // --- pictures (not saved) -----------------------------------------------------
    static constexpr int borderwidth = 256, borderheight = 224;
    static constexpr int screenx = 48, screeny = 40;  // the screen inside the border
    // The border, 32 bits 0x00RRGGBB; the screen area shows colour 0.
    tbitmap borderbitmap;
    // Border pixels that cover the screen: an output index, 0 where the
    // screen shows through, and whether a line has any. overlaymask is 0xFF
    // where the overlay has a pixel, so lines are merged eight at a time.
    alignas(8) uint8_t overlay[144][160] = {};
    alignas(8) uint8_t overlaymask[144][160] = {};
    bool overlayline[144] = {};
    // The 128 colours of sgb_pal in the output palette's layout.
    uint32_t colors[128] = {};

    // The renderer that draws the coloured picture (and whose sink gets
    // the colours); the SGB works without one, storing what it is sent.
    tgbdrawruxsgb* draw = nullptr;

    // Called after every rebuild: the window repaints its border.
    std::function<void()> changehook;
    // Armed by the machine for the mode that starts as SGB and resets into
    // GBC mode once the border is there.
    std::function<void()> borderhook;
    // The packet viewer: called with the number of packets of a command
    // before it runs.
    std::function<void(int count)> packethook;
    // Every command received, for the packet viewer.
    tsgbpacketlog packetlog;

private:
    void receivebit(int level);
    void packetcomplete();
    void runcommand();
    void setcolor(int palette, int color, uint16_t value);
    void setpalettes(int a, int b);
    void palset();
    void attrrect(int x1, int y1, int x2, int y2, int palette);
    void setcell(int x, int y, int palette);
    void attrblk();
    void attrlin();
    void attrdiv();
    void attrchr();
    void attrset(int file);
    void mltreq();
    void requesttransfer(int select);
    void maskcommand(int mode);
    void applytransfer();
    void captureline(int ly);
    void rebuild();
    void renderborder();
    void buildoverlay();
    void keepinrange();
    uint8_t packetbyte(int n) const { return sgb_packet_data[n]; }

    bool borderdirty = true;  // tiles or map changed since the border was drawn

    uint8_t borderindex[borderheight][borderwidth] = {};
    uint8_t scratch[160] = {};
};
