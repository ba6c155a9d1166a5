/*
 * Shows the machine's I/O registers in hex, beside the LCDC, STAT, IF and IE bits as check boxes,
 * MBC, GBC DMA and palette state, sound control, the dividers, the wave pattern, and an estimate
 * in clock units of when each interrupt will next fire. The constructor builds every widget once,
 * then refresh reads all values straight from tgb and rewrites them. Clicks on the bit boxes and
 * on double speed go through flipbit and speedclicked, which write to the machine only when the
 * RegClick setting allows. Both then call refresh, so a box whose write was skipped goes back to
 * the machine's value. The window also refreshes whenever it becomes active.
 */
#include "platform/qt/debugger/formiomap.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <cstdio>

#include "base/settings.h"
#include "cart/cartmbcbase.h"
#include "core/gb.h"
#include "platform/qt/dialogs/formvram.h"
#include "sound/gbsound.h"

namespace {

// Space left below a group's title before its first row.
constexpr int titleheight = 15;

// Formats a value into a 16-byte buffer; the widest format used here, "%08X", needs 8 characters.
std::string hex(const char* format, uint32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// setText is skipped when the text is already the same, so fields that did not change are left
// alone on each refresh.
void settext(QLineEdit* edit, const std::string& text)
{
    const QString value = QString::fromStdString(text);
    if (edit->text() != value)
        edit->setText(value);
}

struct tregisterrow {
    uint16_t address;
    const char* name;
};

struct tregistergroup {
    const char* title;
    std::vector<tregisterrow> rows;
};

// Six groups, shown as six 90-pixel columns from left to right. Within each group, the rows appear
// in the order listed.
const tregistergroup registergroups[] = {
    {"LCD",
     {{0xFF40, "LCDC"}, {0xFF41, "STAT"}, {0xFF42, "SCY"}, {0xFF43, "SCX"}, {0xFF44, "LY"}, {0xFF45, "LYC"},
      {0xFF46, "DMA"}, {0xFF47, "BGP"}, {0xFF48, "OBP0"}, {0xFF49, "OBP1"}, {0xFF4A, "WY"}, {0xFF4B, "WX"}}},
    {"various",
     {{0xFF70, "SVBK"}, {0xFF4F, "VBK"}, {0xFF4D, "KEY1"}, {0xFF00, "JOYP"}, {0xFF01, "SB"}, {0xFF02, "SC"},
      {0xFF04, "DIV"}, {0xFF05, "TIMA"}, {0xFF06, "TMA"}, {0xFF07, "TAC"}, {0xFF0F, "IF"}, {0xFFFF, "IE"}}},
    {"Sound 1", {{0xFF10, "ENT1"}, {0xFF11, "LEN1"}, {0xFF12, "ENV1"}, {0xFF13, "FRQ1"}, {0xFF14, "KIK1"}}},
    {"Sound 2", {{0xFF15, "N/A"}, {0xFF16, "LEN2"}, {0xFF17, "ENV2"}, {0xFF18, "FRQ2"}, {0xFF19, "KIK2"}}},
    {"Sound 3", {{0xFF1A, "ON_3"}, {0xFF1B, "LEN3"}, {0xFF1C, "ENV3"}, {0xFF1D, "FRQ3"}, {0xFF1E, "KIK3"}}},
    {"Sound 4", {{0xFF1F, "N/A"}, {0xFF20, "LEN4"}, {0xFF21, "ENV4"}, {0xFF22, "FRQ4"}, {0xFF23, "KIK4"}}},
};

struct tlcdcbit {
    const char* caption;
    const char* off;
    const char* on;
};

// Indexed by LCDC bit, from 0 to 7, giving the caption and the text for a cleared and a set bit.
const tlcdcbit lcdcmeanings[8] = {
    {"BG", "off", "on"},
    {"OBJ", "off", "on"},
    {"OBJ", "8x8", "8x16"},
    {"BG", "9800-9bff", "9c00-9fff"},
    {"CHR", "8800-97ff", "8000-8fff"},
    {"WIN", "off", "on"},
    {"WIN", "9800-9bff", "9c00-9fff"},
    {"LCD", "off", "on"},
};

// Entry i describes STAT bit 6 - i, from bit 6 down to bit 2.
const char* const statcaptions[5] = {"b6 LY=LYC int", "b5 OAM (mode2) int", "b4 Vblank (mode1) int",
                                     "b3 HBlank (mode0) int", "b2 LY=LYC"};
// Indexed by IF/IE bit from 0 to 4, each with its interrupt vector.
const char* const sources[5] = {"40 VBlank", "48 LCD", "50 Timer", "58 Serial", "60 Joypad"};

// Units until line n starts, from position f in the frame.
int32_t untilline(int32_t n, int32_t f)
{
    // Lines above 153 are never reached and give -1. For n = 144 at f = 100 the result is 144 *
    // 228 - 100 = 32732. At f = 33000 the difference is -168, so the line has already passed and
    // frameunits is added to reach the next frame's.
    if (n > 153)
        return -1;
    int32_t units = (n == 0 ? 34888 : n * 228) - f;
    return units < 0 ? units + frameunits : units;
}

// A source that fires once per line: within the first lines of the frame
// (before line 11) the distance counts as is, else the next line's.
int32_t perline(int32_t x) { return x < 2509 ? x : x % 228; }

// A negative value means "never", so it loses to any other value: smallest(-1, 50) is 50, and only
// two negatives give -1.
int32_t smallest(int32_t a, int32_t b)
{
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return std::min(a, b);
}

}  // namespace

TFormiomap::TFormiomap(tgb& gb) : QWidget(nullptr, Qt::Window), machine(gb)
{
    setObjectName("Formiomap");
    setWindowTitle(caption);
    // A fixed-width 10-pixel font keeps the hex columns lined up within the fixed pixel layout.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(10);
    setFont(font);
    buildregistergroups();
    buildbitgroups();
    buildstategroups();
    setFixedSize(540, 356);
    // Filled once at construction, so the window shows values before any refresh from outside.
    refresh();
}

QGroupBox* TFormiomap::group(const char* title, int x, int y, int w, int rows, int rowheight)
{
    auto* box = new QGroupBox(title, this);
    // Height fits the title, the rows and a 3-pixel margin: the LCD group's 12 rows of 16 give 15
    // + 192 + 3 = 210.
    box->setGeometry(x, y, w, titleheight + rows * rowheight + 3);
    return box;
}

QLineEdit* TFormiomap::field(QWidget* parent, int x, int y, int w)
{
    auto* edit = new QLineEdit(parent);
    // Values here are shown only: no editing, no frame, and no focus.
    edit->setReadOnly(true);
    edit->setFrame(false);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setGeometry(x, y, w, 14);
    return edit;
}

QCheckBox* TFormiomap::box(QWidget* parent, const char* text, int x, int y, int w)
{
    auto* check = new QCheckBox(text, parent);
    check->setGeometry(x, y, w, 15);
    return check;
}

// Six groups side by side along the top, one row of 16 pixels a register.
void TFormiomap::buildregistergroups()
{
    int x = 0;
    for (const tregistergroup& g : registergroups) {
        QGroupBox* frame = group(g.title, x, 0, 90, static_cast<int>(g.rows.size()), 16);
        int y = titleheight;
        for (const tregisterrow& row : g.rows) {
            // Each field is stored with its address; refresh and registerfield go through this
            // list.
            registers.emplace_back(row.address, field(frame, 4, y, 20));
            auto* label = new QLabel(QString::fromStdString(hex("%04X ", row.address) + row.name), frame);
            label->setGeometry(26, y, 62, 14);
            y += 16;
        }
        // Six columns of 90 pixels fill the window's width of 540.
        x += 90;
    }
}

// LCDC, STAT, IF and IE: the boxes a user may click.
void TFormiomap::buildbitgroups()
{
    QGroupBox* lcdc = group("LCDC (FF40)", 0, 214, 150, 8, 15);
    for (int bit = 7; bit >= 0; --bit) {
        // Bit 7 goes on the top row and bit 0 on the bottom.
        const int y = titleheight + (7 - bit) * 15;
        lcdcbits[bit] = box(lcdc, lcdcmeanings[bit].caption, 4, y, 52);
        lcdctexts[bit] = field(lcdc, 58, y, 88);
        connect(lcdcbits[bit], &QCheckBox::clicked, this, [this, bit] { flipbit(0xFF40, bit); });
    }

    QGroupBox* stat = group("STAT (FF41)", 372, 102, 168, 6, 15);
    for (int i = 0; i < 5; ++i) {
        statbits[i] = box(stat, statcaptions[i], 4, titleheight + i * 15, 160);
        // Box i stands for STAT bit 6 - i. Bits 6 to 3 can be flipped, while bit 2 only gets
        // refresh, which sets the box back to the machine's value.
        const int bit = 6 - i;
        // LY=LYC is the machine's to say: a click only shows it again.
        connect(statbits[i], &QCheckBox::clicked, this, [this, bit] {
            if (bit >= 3)
                flipbit(0xFF41, bit);
            else
                refresh();
        });
    }
    statmode = field(stat, 4, titleheight + 75, 20);
    (new QLabel("mode", stat))->setGeometry(26, titleheight + 75, 60, 14);

    QGroupBox* irq = group("IF, IE", 182, 102, 188, 5, 16);
    for (int bit = 0; bit < 5; ++bit) {
        const int y = titleheight + bit * 16;
        // The IF box has no text of its own; the source name on the IE box beside it labels the
        // row.
        ifbits[bit] = box(irq, "", 4, y, 18);
        iebits[bit] = box(irq, sources[bit], 22, y, 96);
        prediction[bit] = field(irq, 120, y, 64);
        prediction[bit]->setAlignment(Qt::AlignRight);
        connect(ifbits[bit], &QCheckBox::clicked, this, [this, bit] { flipbit(0xFF0F, bit); });
        connect(iebits[bit], &QCheckBox::clicked, this, [this, bit] { flipbit(0xFFFF, bit); });
    }
}

// Display-only groups of machine state beside the registers.
void TFormiomap::buildstategroups()
{
    auto labelled = [this](QWidget* parent, const char* text, int y, int w) {
        QLineEdit* edit = field(parent, 4, y, w);
        (new QLabel(text, parent))->setGeometry(8 + w, y, 90, 14);
        return edit;
    };
    // These boxes ignore the mouse and never take focus, so they only show state.
    auto showonly = [](QCheckBox* check) {
        check->setAttribute(Qt::WA_TransparentForMouseEvents);
        check->setFocusPolicy(Qt::NoFocus);
        return check;
    };

    QGroupBox* mbc = group("MBC", 150, 214, 100, 4, 15);
    rombank = labelled(mbc, "ROM bank", titleheight, 26);
    rambank = labelled(mbc, "RAM bank", titleheight + 15, 26);
    sramenabled = showonly(box(mbc, "enabled", 4, titleheight + 30, 92));
    mbc1mode = showonly(box(mbc, "mbc1 mode", 4, titleheight + 45, 92));

    QGroupBox* cpu = group("CPU mode", 150, 294, 100, 2, 15);
    doublespeed = box(cpu, "double speed", 4, titleheight, 92);
    halted = box(cpu, "halted", 4, titleheight + 15, 92);
    connect(doublespeed, &QCheckBox::clicked, this, [this](bool on) { speedclicked(on); });
    // Clicking halted changes nothing; refresh puts the box back to the CPU's state.
    connect(halted, &QCheckBox::clicked, this, [this] { refresh(); });

    QGroupBox* dma = group("GBC DMA", 250, 214, 110, 3, 15);
    hdmasrc = labelled(dma, "FF51/2 src", titleheight, 32);
    hdmadst = labelled(dma, "FF53/4 dest", titleheight + 15, 32);
    hdmacount = labelled(dma, "count", titleheight + 30, 32);

    QGroupBox* pal = group("GBC pal", 250, 277, 110, 4, 15);
    const char* palnames[4] = {"FF68 BCPS", "FF69 BCPD", "FF6A OCPS", "FF6B OCPD"};
    for (int i = 0; i < 4; ++i)
        palette[i] = labelled(pal, palnames[i], titleheight + i * 15, 20);

    QGroupBox* sound = group("sound control", 360, 214, 180, 3, 15);
    const char* soundnames[3] = {"FF24 VOL", "FF25 L/R", "FF26 ON"};
    for (int i = 0; i < 3; ++i)
        soundcontrol[i] = labelled(sound, soundnames[i], titleheight + i * 15, 20);

    QGroupBox* div = group("internal divider", 360, 277, 180, 1, 15);
    divider[0] = field(div, 4, titleheight, 84);
    divider[1] = field(div, 92, titleheight, 84);

    QGroupBox* wavegroup = group("wave pattern (FF3x)", 360, 310, 180, 2, 15);
    wave = new QLabel(wavegroup);
    wave->setWordWrap(true);
    wave->setGeometry(4, titleheight, 172, 30);
}

// Linear search over the register rows; nullptr when the address is not listed.
QLineEdit* TFormiomap::registerfield(uint16_t address) const
{
    for (const auto& [at, edit] : registers)
        if (at == address)
            return edit;
    return nullptr;
}

void TFormiomap::refresh()
{
    machine.timermasks();
    for (const auto& [address, edit] : registers)
        settext(edit, hex("%02X", machine.readmem(address)));

    const uint8_t lcdc = machine.readmem(0xFF40);
    for (int bit = 0; bit < 8; ++bit) {
        const bool on = (lcdc >> bit) & 1;
        lcdcbits[bit]->setChecked(on);
        settext(lcdctexts[bit], on ? lcdcmeanings[bit].on : lcdcmeanings[bit].off);
    }

    // Only MBC carts update these four fields; with any other cart they keep what they last
    // showed.
    if (auto* cart = dynamic_cast<tcartmbcbase*>(machine.cart.get())) {
        settext(rombank, hex("%X", static_cast<uint32_t>(cart->rombank)));
        settext(rambank, hex("%X", static_cast<uint32_t>(cart->rambank)));
        sramenabled->setChecked(cart->sramenable);
        mbc1mode->setChecked(cart->mbc1mode);
    }

    settext(hdmasrc, hex("%04X", machine.hdmasrc));
    settext(hdmadst, hex("%04X", machine.hdmadst));
    settext(hdmacount, hex("%02X", static_cast<uint8_t>(machine.HDMA5)));

    const uint8_t stat = machine.readmem(0xFF41);
    for (int i = 0; i < 5; ++i)
        statbits[i]->setChecked((stat >> (6 - i)) & 1);
    settext(statmode, std::to_string(stat & 3));

    if (machine.sound) {
        std::string text;
        for (int i = 0; i < 16; ++i)
            text += hex("%02X", machine.sound->wavebytes()[i]) + (i % 4 == 3 && i < 15 ? " " : "");
        wave->setText(QString::fromStdString(text));
    }

    int32_t due[5];
    predictions(due);
    for (int bit = 0; bit < 5; ++bit) {
        ifbits[bit]->setChecked((machine.IF >> bit) & 1);
        iebits[bit]->setChecked((machine.IE >> bit) & 1);
        settext(prediction[bit], due[bit] < 0 ? "-" : std::to_string(due[bit]));
    }

    doublespeed->setChecked(machine.doublespeed);
    halted->setChecked(machine.cpu.HALT);
    const uint16_t paladdresses[4] = {0xFF68, 0xFF69, 0xFF6A, 0xFF6B};
    for (int i = 0; i < 4; ++i)
        settext(palette[i], hex("%02X", machine.readmem(paladdresses[i])));
    for (int i = 0; i < 3; ++i)
        settext(soundcontrol[i], hex("%02X", machine.readmem(static_cast<uint16_t>(0xFF24 + i))));
    // The top bit is masked off, so each divider shows 31 bits.
    settext(divider[0], hex("%08X", static_cast<uint32_t>(machine.dividervalue()) & 0x7FFFFFFF));
    settext(divider[1], hex("%08X", static_cast<uint32_t>(machine.clockunits()) & 0x7FFFFFFF));
}

void TFormiomap::predictions(int32_t out[5]) const
{
    // Each entry is a count of clock units, or -1 when that source cannot fire as things stand.
    const int32_t f = machine.framepos();
    const bool lcdon = machine.LCDC & 0x80;
    const int32_t stat = machine.STAT;
    out[0] = lcdon ? untilline(144, f) : -1;

    out[1] = -1;
    if (lcdon) {
        // Each STAT source that is enabled is tried in turn; the earliest one wins.
        if (stat & 0x08) {
            const int32_t x = (machine.spriteduration - f + 35238) % frameunits;
            out[1] = smallest(out[1], perline(x));
        }
        if (stat & 0x10)
            out[1] = smallest(out[1], untilline(144, f));
        if (stat & 0x20)
            out[1] = smallest(out[1], perline((frameunits - f) % frameunits));
        if (stat & 0x40)
            out[1] = smallest(out[1], untilline(machine.LYC, f));
    }

    const int32_t d = machine.dividervalue();
    const int32_t m = machine.timamask;
    // A mask of -1 gives no prediction. Otherwise the count runs to the next timer step, then (m +
    // 1) units for each step left until TIMA overflows. With m = 15, d = 5 and TIMA = 254 this is
    // (15 & 11) + 1 * 16 = 27.
    out[2] = m == -1 ? -1 : (m & (m - d + 1)) + (255 - machine.TIMA) * (m + 1);

    const int32_t s = machine.serialmask;
    if (s == -1) {
        out[3] = -1;
    } else {
        const int32_t fast = machine.gbcmode && (machine.SC & 2) ? 1 : 0;
        // With s = 511, d = 11, slow transfer and serialbits = 0: 511 & 500 = 500, plus 512 * -7 *
        // -2 = 7168, for 7668. Since serialhalf is clear, 512 more is added, giving 8180.
        const int32_t c = (s & (s - d)) + (s + 1) * (machine.serialbits - 7) * (fast - 2);
        out[3] = fast || machine.serialhalf ? c : c + s + 1;
    }

    // The fifth row shows the user counter rather than a prediction.
    out[4] = usercounter();
}

int32_t TFormiomap::usercounter() const
{
    // Units since the base within the frame, in the range 0 to frameunits - 1; the extra check
    // handles a negative remainder.
    const int64_t count = (static_cast<int64_t>(machine.framepos()) - usercounterbase + frameunits) % frameunits;
    return static_cast<int32_t>(count < 0 ? count + frameunits : count);
}

void TFormiomap::setusercounter(int32_t value)
{
    // C++'s remainder takes the dividend's sign, which keeps the base
    // within one frame either side of 0.
    usercounterbase = static_cast<int32_t>((static_cast<int64_t>(usercounterbase) + usercounter() - value - frameunits) %
                                           frameunits);
}

void TFormiomap::flipbit(uint16_t address, int bit)
{
    if (activesettings.RegClick) {
        // With RegClick off, nothing is written, and the refresh below clears the click from the
        // box.
        machine.writemem(address, static_cast<uint8_t>(machine.readmem(address) ^ (1 << bit)));
        // LCDC moves the tile and map areas the VRAM viewer shows.
        if (address == 0xFF40)
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* viewer = dynamic_cast<TFormvram*>(top); viewer && viewer->isVisible())
                    viewer->refresh(true);
    }
    refresh();
}

void TFormiomap::speedclicked(bool on)
{
    // The speed is only switched when RegClick allows it and the box differs from the machine's
    // current speed.
    if (activesettings.RegClick && on != machine.doublespeed)
        machine.setspeed(on);
    refresh();
}

void TFormiomap::changeEvent(QEvent* event)
{
    // Refreshes each time the window becomes active, so values are current when the user comes
    // back to it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        refresh();
    QWidget::changeEvent(event);
}
