#include "platform/qt/dialogs/formvram.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTabWidget>
#include <algorithm>
#include <cstring>

#include "base/settings.h"
#include "core/gb.h"
#include "video/gbdrawrux.h"
#include "video/gfxoutpal.h"

namespace {

constexpr QRgb greyramp[4] = {0xFFFFFF, 0xB0B0B0, 0x686868, 0x000000};
constexpr QRgb gridcolour = 0xA0A0A0;
constexpr int refreshms = 50;
constexpr int callsperrefresh = 4;
constexpr int spritecolumns = 10;

QRgb outcolour(uint32_t c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF) & 0xFFFFFF; }

QString hex(int v, int digits) { return QString("%1").arg(v, digits, 16, QChar('0')).toUpper(); }

}  // namespace

// One page's picture, stretched to whole multiples of its cells, with grid
// lines and a frame around the selection; a click picks a cell.
class tvramview : public QWidget {
public:
    tvramview(const QImage& picture, int cellw, int cellh) : picture(picture), cellw(cellw), cellh(cellh)
    {
        setMinimumSize(picture.width() > 0 ? 256 : 128, 192);
        setFocusPolicy(Qt::StrongFocus);
    }
    std::function<void(int column, int row)> picked;
    std::function<void(QPainter&, double sx, double sy)> overlay;
    bool gridlines = true;
    int selectedcolumn = -1, selectedrow = -1;

    // The stretch of one picture pixel, at least 1 in both directions.
    int stretchx() const { return std::max(1, width() / std::max(1, picture.width())); }
    int stretchy() const { return std::max(1, height() / std::max(1, picture.height())); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        int sx = stretchx(), sy = stretchy();
        p.drawImage(QRect(0, 0, picture.width() * sx, picture.height() * sy), picture);
        if (gridlines) {
            p.setPen(QColor::fromRgb(gridcolour));
            for (int x = 0; x <= picture.width(); x += cellw)
                p.drawLine(x * sx, 0, x * sx, picture.height() * sy);
            for (int y = 0; y <= picture.height(); y += cellh)
                p.drawLine(0, y * sy, picture.width() * sx, y * sy);
        }
        if (overlay)
            overlay(p, sx, sy);
        if (selectedcolumn >= 0) {
            p.setPen(QPen(Qt::red, 2));
            p.drawRect(selectedcolumn * cellw * sx, selectedrow * cellh * sy, cellw * sx, cellh * sy);
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        int column = static_cast<int>(event->position().x()) / (cellw * stretchx());
        int row = static_cast<int>(event->position().y()) / (cellh * stretchy());
        pick(column, row);
    }
    // Cursor keys move the selection.
    void keyPressEvent(QKeyEvent* event) override
    {
        int column = std::max(0, selectedcolumn), row = std::max(0, selectedrow);
        switch (event->key()) {
        case Qt::Key_Left: --column; break;
        case Qt::Key_Right: ++column; break;
        case Qt::Key_Up: --row; break;
        case Qt::Key_Down: ++row; break;
        default: QWidget::keyPressEvent(event); return;
        }
        pick(column, row);
    }

private:
    void pick(int column, int row)
    {
        if (column < 0 || row < 0 || column >= picture.width() / cellw || row >= picture.height() / cellh)
            return;
        selectedcolumn = column;
        selectedrow = row;
        if (picked)
            picked(column, row);
        update();
    }

    const QImage& picture;
    int cellw, cellh;
};

TFormvram::TFormvram(tgb& machine, tgbdrawrux& renderer, QWidget* parent)
    : QWidget(parent, Qt::Window), machine(machine), renderer(renderer),
      tiles(256, 192, QImage::Format_RGB32), map(256, 256, QImage::Format_RGB32),
      sprites(spritecolumns * 8, 4 * 16, QImage::Format_RGB32), palettes(8 * 4, 16, QImage::Format_RGB32)
{
    setObjectName("Formvram");
    setWindowTitle("rux vram viewer");
    setMinimumSize(450, 330);
    // Room for the map at twice its size, within a 1366 x 768 screen.
    resize(780, 600);
    guessed.fill(nopalette);
    auto* layout = new QVBoxLayout(this);
    tabs = new QTabWidget(this);
    layout->addWidget(tabs);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);

    const QImage* pictures[4] = {&map, &tiles, &sprites, &palettes};
    const char* titles[4] = {"BG map", "Tiles", "OAM", "Palettes"};
    const int cells[4][2] = {{8, 8}, {8, 8}, {8, 16}, {8, 1}};
    QGridLayout* pages[4];
    for (int t = 0; t < 4; ++t) {
        auto* page = new QWidget;
        pages[t] = new QGridLayout(page);
        views[t] = new tvramview(*pictures[t], cells[t][0], cells[t][1]);
        details[t] = new QLabel;
        details[t]->setFont(fixed);
        details[t]->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        details[t]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        details[t]->setMinimumWidth(150);
        pages[t]->addWidget(views[t], 0, 0, 2, 1);
        pages[t]->addWidget(details[t], 1, 1);
        pages[t]->setColumnStretch(0, 1);
        tabs->addTab(page, titles[t]);
    }

    // BG map options.
    auto* options = new QGridLayout;
    mapsource = new QComboBox;
    mapsource->addItems({"Auto", "9800", "9C00"});
    tilesource = new QComboBox;
    tilesource->addItems({"Auto", "8000", "8800"});
    grid = new QCheckBox("Grid");
    mappal = new QCheckBox("pal");
    scyx = new QCheckBox("scyx");
    mappal->setChecked(true);
    scyx->setChecked(true);
    options->addWidget(new QLabel("Map"), 0, 0);
    options->addWidget(mapsource, 0, 1);
    options->addWidget(new QLabel("Tiles"), 1, 0);
    options->addWidget(tilesource, 1, 1);
    options->addWidget(grid, 2, 0, 1, 2);
    options->addWidget(mappal, 3, 0, 1, 2);
    options->addWidget(scyx, 4, 0, 1, 2);
    pages[0]->addLayout(options, 0, 1);
    views[0]->gridlines = false;
    views[0]->overlay = [this](QPainter& p, double sx, double sy) {
        if (!scyx->isChecked())
            return;
        p.setPen(QPen(Qt::red, 1));
        p.setClipRect(QRectF(0, 0, 256 * sx, 256 * sy));
        // The visible 160 x 144 window, wrapping round the 256 x 256 map.
        for (int dx : {0, -256})
            for (int dy : {0, -256})
                p.drawRect(QRectF((this->renderer.scx + dx) * sx, (this->renderer.scy + dy) * sy, 160 * sx, 144 * sy));
    };
    for (QComboBox* c : {mapsource, tilesource})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { refresh(true); });
    for (QCheckBox* c : {grid, mappal, scyx})
        connect(c, &QCheckBox::toggled, this, [this] {
            views[0]->gridlines = grid->isChecked();
            refresh(true);
        });

    paletted = new QCheckBox("show paletted");
    pages[1]->addWidget(paletted, 0, 1);
    connect(paletted, &QCheckBox::toggled, this, [this] { refresh(true); });
    pages[2]->addWidget(new QLabel, 0, 1);
    pages[3]->addWidget(new QLabel, 0, 1);

    views[0]->picked = [this](int c, int r) { selectcell(c, r); };
    views[1]->picked = [this](int c, int r) { selecttile(c, r); };
    views[2]->picked = [this](int c, int r) { selectsprite(r * spritecolumns + c); };
    views[3]->picked = [this](int c, int r) { selectpalette(r * 4 + c); };
    connect(tabs, &QTabWidget::currentChanged, this, [this] { refresh(true); });

    idletimer.setInterval(refreshms);
    connect(&idletimer, &QTimer::timeout, this, [this] {
        // Frames drive the refresh while emulation runs.
        if (!sincerefresh.isValid() || sincerefresh.elapsed() >= 2 * refreshms)
            refresh();
    });
}

TFormvram::~TFormvram()
{
    machine.vramviewer = nullptr;
}

void TFormvram::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    machine.vramviewer = [this] { lineevent(); };
    idletimer.start();
    refresh(true);
}

// Closed, the viewer costs the machine nothing: there is no call to make.
void TFormvram::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    machine.vramviewer = nullptr;
    idletimer.stop();
}

void TFormvram::lineevent()
{
    if (++calls < callsperrefresh)
        return;
    if (sincerefresh.isValid() && sincerefresh.elapsed() < refreshms)
        return;
    calls = 0;
    refresh();
}

bool TFormvram::changed()
{
    bool same = drawn && std::memcmp(lastvram.data(), renderer.vram, lastvram.size()) == 0 &&
                std::memcmp(lastoam.data(), renderer.oam, lastoam.size()) == 0;
    if (renderer.palram)
        same = same && std::memcmp(lastpalram.data(), renderer.palram, sizeof lastpalram) == 0;
    if (renderer.gfxout)
        same = same && std::memcmp(lastpal.data(), renderer.gfxout->pal, sizeof lastpal) == 0;
    std::array<uint8_t, 8> regs = {renderer.lcdc, renderer.bgp,           renderer.obp[0], renderer.obp[1],
                                   renderer.scx,  renderer.scy,           renderer.cgbmode, 0};
    same = same && regs == lastregs;
    if (same)
        return false;
    std::memcpy(lastvram.data(), renderer.vram, lastvram.size());
    std::memcpy(lastoam.data(), renderer.oam, lastoam.size());
    if (renderer.palram)
        std::memcpy(lastpalram.data(), renderer.palram, sizeof lastpalram);
    if (renderer.gfxout)
        std::memcpy(lastpal.data(), renderer.gfxout->pal, sizeof lastpal);
    lastregs = regs;
    drawn = true;
    return true;
}

void TFormvram::refresh(bool force)
{
    sincerefresh.start();
    if (!renderer.vram || !renderer.oam)
        return;
    if (!changed() && !force)
        return;
    guesspalettes();
    drawtiles();
    drawmap();
    drawsprites();
    drawpalettes();
    for (tvramview* v : views)
        v->update();
    for (int t = 0; t < 4; ++t)
        if (selected[t] >= 0)
            views[t]->picked(views[t]->selectedcolumn, views[t]->selectedrow);
}

// --- palettes ----------------------------------------------------------------------

std::array<QRgb, 4> TFormvram::palettecolours(int palette) const
{
    std::array<QRgb, 4> out;
    if (palette < 0 || !renderer.gfxout) {
        std::copy(std::begin(greyramp), std::end(greyramp), out.begin());
        return out;
    }
    const uint32_t* pal = renderer.gfxout->pal;
    if (renderer.cgbmode) {
        for (int c = 0; c < 4; ++c)
            out[c] = outcolour(pal[4 * palette + 4 + c]);
        return out;
    }
    // DMG: the shades the registers pick, from the background (4-7) and
    // the two sprite palettes' (12-15, 16-19) colours. With SGB colours
    // those entries hold the SGB screen palettes instead, and every
    // register picks from the first (entries 4-7).
    int reg = palette == 4 ? renderer.bgp : renderer.obp[palette == 7 ? 1 : 0];
    bool sgbcolours = renderer.sgbmode && !activesettings.SGBnocolors;
    int first = palette == 4 || sgbcolours ? 4 : palette == 6 ? 12 : 16;
    for (int c = 0; c < 4; ++c)
        out[c] = outcolour(pal[first + ((reg >> (2 * c)) & 3)]);
    return out;
}

QString TFormvram::palettename(int palette) const
{
    if (palette < 0)
        return "none";
    if (renderer.cgbmode)
        return palette < 8 ? "BG " + QString::number(palette) : "OBJ " + QString::number(palette - 8);
    return palette == 4 ? "BGP" : palette == 6 ? "OBP0" : "OBP1";
}

int TFormvram::mapbase() const
{
    bool high = mapsource->currentIndex() == 0 ? (renderer.lcdc & 0x08) != 0 : mapsource->currentIndex() == 2;
    return high ? 0x1C00 : 0x1800;
}

bool TFormvram::unsignedtiles() const
{
    return tilesource->currentIndex() == 0 ? (renderer.lcdc & 0x10) != 0 : tilesource->currentIndex() == 1;
}

int TFormvram::tileaddress(int number) const
{
    return unsignedtiles() ? number : 256 + static_cast<int8_t>(number);
}

// Each tile takes the palette its last user on the maps or in OAM gives it,
// sprites last, so a tile shared with a sprite shows in the sprite's colours.
void TFormvram::guesspalettes()
{
    guessed.fill(nopalette);
    const uint8_t* vram = renderer.vram;
    bool tilemode = (renderer.lcdc & 0x10) != 0;
    for (int entry = 0; entry < 2048; ++entry) {
        int number = vram[0x1800 + entry];
        int tile = tilemode ? number : 256 + static_cast<int8_t>(number);
        int attr = renderer.cgbmode ? vram[0x3800 + entry] : 0;
        int bank = (attr >> 3) & 1;
        guessed[bank * 384 + tile] = renderer.cgbmode ? attr & 7 : 4;
    }
    if (!(renderer.lcdc & 0x02))
        return;
    bool tall = (renderer.lcdc & 0x04) != 0;
    for (int s = 0; s < 40; ++s) {
        const uint8_t* o = renderer.oam + 4 * s;
        if (o[0] < 1 || o[0] > 159 || o[1] < 1 || o[1] > 167)
            continue;
        int attr = o[3];
        int bank = renderer.cgbmode ? (attr >> 3) & 1 : 0;
        int palette = renderer.cgbmode ? 8 + (attr & 7) : (attr & 0x10) ? 7 : 6;
        int tile = tall ? o[2] & 0xFE : o[2];
        guessed[bank * 384 + tile] = palette;
        if (tall)
            guessed[bank * 384 + tile + 1] = palette;
    }
}

// --- pictures ------------------------------------------------------------------------

void TFormvram::drawtile(QImage& into, int x, int y, int bank, int tile, int palette, bool xflip,
                         bool yflip) const
{
    std::array<QRgb, 4> colours = palettecolours(palette);
    const uint8_t* data = renderer.vram + bank * 0x2000 + tile * 16;
    for (int row = 0; row < 8; ++row) {
        int r = yflip ? 7 - row : row;
        uint8_t lo = data[2 * r], hi = data[2 * r + 1];
        auto* line = reinterpret_cast<QRgb*>(into.scanLine(y + row)) + x;
        for (int col = 0; col < 8; ++col) {
            int bit = xflip ? col : 7 - col;
            line[col] = 0xFF000000 | colours[((lo >> bit) & 1) | (((hi >> bit) & 1) << 1)];
        }
    }
}

void TFormvram::drawtiles()
{
    bool withpalettes = paletted->isChecked();
    for (int bank = 0; bank < 2; ++bank)
        for (int tile = 0; tile < 384; ++tile) {
            int palette = withpalettes ? guessed[bank * 384 + tile] : nopalette;
            drawtile(tiles, (bank * 16 + tile % 16) * 8, (tile / 16) * 8, bank, tile, palette, false, false);
        }
}

void TFormvram::drawmap()
{
    int base = mapbase();
    bool colour = mappal->isChecked();
    for (int entry = 0; entry < 1024; ++entry) {
        int attr = renderer.cgbmode ? renderer.vram[0x2000 + base + entry] : 0;
        int palette = !colour ? nopalette : renderer.cgbmode ? attr & 7 : 4;
        drawtile(map, (entry % 32) * 8, (entry / 32) * 8, (attr >> 3) & 1, tileaddress(renderer.vram[base + entry]),
                 palette, attr & 0x20, attr & 0x40);
    }
}

void TFormvram::drawsprites()
{
    sprites.fill(palette().window().color());
    bool tall = (renderer.lcdc & 0x04) != 0;
    for (int s = 0; s < 40; ++s) {
        const uint8_t* o = renderer.oam + 4 * s;
        int attr = o[3];
        int bank = renderer.cgbmode ? (attr >> 3) & 1 : 0;
        int palette = renderer.cgbmode ? 8 + (attr & 7) : (attr & 0x10) ? 7 : 6;
        int x = (s % spritecolumns) * 8, y = (s / spritecolumns) * 16;
        bool xflip = attr & 0x20, yflip = attr & 0x40;
        if (tall) {
            int top = o[2] & 0xFE;
            drawtile(sprites, x, y + (yflip ? 8 : 0), bank, top, palette, xflip, yflip);
            drawtile(sprites, x, y + (yflip ? 0 : 8), bank, top + 1, palette, xflip, yflip);
        } else {
            drawtile(sprites, x, y, bank, o[2], palette, xflip, yflip);
        }
    }
}

void TFormvram::drawpalettes()
{
    // Four swatches of eight pixels to a row, one row per palette.
    for (int n = 0; n < 64; ++n) {
        QRgb c = renderer.gfxout ? outcolour(renderer.gfxout->pal[4 + n]) : greyramp[n & 3];
        auto* line = reinterpret_cast<QRgb*>(palettes.scanLine(n / 4)) + (n % 4) * 8;
        std::fill(line, line + 8, 0xFF000000 | c);
    }
}

// --- selections --------------------------------------------------------------------------

void TFormvram::selecttile(int column, int row)
{
    int bank = column / 16, tile = row * 16 + column % 16;
    selected[1] = bank * 384 + tile;
    int palette = paletted->isChecked() ? guessed[selected[1]] : nopalette;
    details[1]->setText(QString("tile %1\naddress %2:%3\npalette %4\nstretch %5,%6")
                            .arg(hex(tile & 0xFF, 2))
                            .arg(bank)
                            .arg(hex(0x8000 + tile * 16, 4))
                            .arg(palettename(palette))
                            .arg(views[1]->stretchx() * 8)
                            .arg(views[1]->stretchy() * 8));
}

void TFormvram::selectcell(int x, int y)
{
    int offset = mapbase() + y * 32 + x;
    selected[0] = offset;
    int number = renderer.vram[offset];
    int attr = renderer.cgbmode ? renderer.vram[0x2000 + offset] : 0;
    int tile = tileaddress(number);
    int palette = renderer.cgbmode ? attr & 7 : 4;
    details[0]->setText(QString("X %1  Y %2\ntile %3\nattr %4\nmap %5\ntile %6:%7\nX-flip %8\nY-flip %9\n"
                                "priority %10\npalette %11")
                            .arg(hex(x, 2), hex(y, 2), hex(number, 2), hex(attr, 2), hex(0x8000 + offset, 4))
                            .arg((attr >> 3) & 1)
                            .arg(hex(0x8000 + tile * 16, 4))
                            .arg((attr >> 5) & 1)
                            .arg((attr >> 6) & 1)
                            .arg((attr >> 7) & 1)
                            .arg(palettename(palette)));
}

void TFormvram::selectsprite(int n)
{
    if (n >= 40)
        return;
    selected[2] = n;
    const uint8_t* o = renderer.oam + 4 * n;
    int attr = o[3];
    int bank = renderer.cgbmode ? (attr >> 3) & 1 : 0;
    int palette = renderer.cgbmode ? 8 + (attr & 7) : (attr & 0x10) ? 7 : 6;
    details[2]->setText(QString("sprite %1\nX %2  Y %3\ntile %4\nattr %5\nOAM %6\ntile %7:%8\nX-flip %9\n"
                                "Y-flip %10\npriority %11\npalette %12")
                            .arg(n)
                            .arg(hex(o[1], 2), hex(o[0], 2), hex(o[2], 2), hex(attr, 2), hex(0xFE00 + 4 * n, 4))
                            .arg(bank)
                            .arg(hex(0x8000 + o[2] * 16, 4))
                            .arg((attr >> 5) & 1)
                            .arg((attr >> 6) & 1)
                            .arg((attr >> 7) & 1)
                            .arg(palettename(palette)));
}

void TFormvram::selectpalette(int n)
{
    selected[3] = n;
    QString words;
    for (int p = 0; p < 16; ++p) {
        words += (p < 8 ? "BG " + QString::number(p) : "OBJ " + QString::number(p - 8)).leftJustified(6);
        for (int c = 0; c < 4; ++c)
            words += " " + hex(renderer.palram ? renderer.palram[4 * p + c] : 0, 4);
        words += "\n";
    }
    uint16_t word = renderer.palram ? renderer.palram[n] : 0;
    details[3]->setText(words + QString("\nentry %1\nred %2 green %3 blue %4")
                                    .arg(n)
                                    .arg(hex(word & 31, 2), hex((word >> 5) & 31, 2), hex((word >> 10) & 31, 2)));
}
