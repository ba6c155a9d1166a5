#include "platform/qt/formdebugger.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

#include "base/settings.h"
#include "core/gb.h"
#include "platform/qt/cpumeter.h"
#include "platform/qt/debuggerqt.h"
#include "platform/qt/formbreakpoints.h"

namespace {

// Colours as the settings keep them: 0x00BBGGRR.
QColor settingcolour(uint32_t value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

}  // namespace

// --- the list views -------------------------------------------------------------

tscrollerbase::tscrollerbase(QWidget* parent) : QAbstractScrollArea(parent)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    setFont(font);
    viewport()->setFont(font);
    height = std::max(1, QFontMetrics(font).height());
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), [this] { viewport()->update(); });
}

void tscrollerbase::setlinecount(int count)
{
    lines = count;
    if (selection >= lines)
        selection = lines - 1;
    updatescrollbar();
}

int tscrollerbase::topline() const { return verticalScrollBar()->value(); }

int tscrollerbase::visiblelines() const { return std::max(1, viewport()->height() / height); }

void tscrollerbase::updatescrollbar()
{
    verticalScrollBar()->setRange(0, std::max(0, lines - visiblelines()));
    verticalScrollBar()->setPageStep(visiblelines());
}

void tscrollerbase::select(int line)
{
    if (lines == 0)
        return;
    selection = std::clamp(line, 0, lines - 1);
    if (selection < topline())
        verticalScrollBar()->setValue(selection);
    else if (selection >= topline() + visiblelines())
        verticalScrollBar()->setValue(selection - visiblelines() + 1);
    viewport()->update();
}

void tscrollerbase::redraw() { viewport()->update(); }

int tscrollerbase::lineat(int y) const { return topline() + y / height; }

void tscrollerbase::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const int width = viewport()->width();
    const int ascent = QFontMetrics(font()).ascent();
    for (int row = 0; row <= visiblelines(); ++row) {
        const int line = topline() + row;
        const int y = row * height;
        QColor back = settingcolour(activesettings.DebugBgColor);
        QColor text = settingcolour(activesettings.DebugTextColor);
        if (line >= lines) {
            painter.fillRect(0, y, width, height, back);
            continue;
        }
        tlineinfo info = getstring ? getstring(line) : tlineinfo{};
        bool hilight = true;
        if (info.breakpoint)
            back = settingcolour(activesettings.DebugBrkColor);
        else if (info.current)
            back = settingcolour(activesettings.DebugCurrentColor);
        else if (line == selection)
            back = settingcolour(activesettings.DebugHilightColor);
        else
            hilight = false;
        if (hilight)
            text = settingcolour(activesettings.DebugHLTextColor);
        painter.fillRect(0, y, width, height, back);
        const QColor marks = settingcolour(activesettings.DebugHilightColor);
        if (line == selection) {
            painter.fillRect(0, y, width, 1, marks);
            painter.fillRect(0, y + height - 1, width, 1, marks);
            painter.fillRect(0, y, margin, height, marks);
        }
        if (info.breakpoint)
            painter.fillRect(2, y + 2, 6, height - 4, settingcolour(activesettings.DebugBrkColor).darker());
        if (info.current)
            painter.fillRect(12, y + 2, 6, height - 4, settingcolour(activesettings.DebugCurrentColor).darker());
        painter.setPen(text);
        painter.drawText(margin, y + ascent, QString::fromStdString(info.text));
    }
}

void tscrollerbase::keyPressEvent(QKeyEvent* event)
{
    const int page = visiblelines();
    switch (event->key()) {
    case Qt::Key_Up: select(selection - 1); break;
    case Qt::Key_Down: select(selection + 1); break;
    case Qt::Key_PageUp: select(selection - page); break;
    case Qt::Key_PageDown: select(selection + page); break;
    case Qt::Key_Home: select(homeline); break;
    case Qt::Key_End: select(lines - 1); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
}

void tscrollerbase::mousePressEvent(QMouseEvent* event)
{
    const int line = lineat(event->position().toPoint().y());
    if (line < lines)
        select(line);
}

void tscrollerbase::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int line = lineat(event->position().toPoint().y());
    if (line < lines) {
        select(line);
        if (activated)
            activated(line);
    }
}

void tscrollerbase::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updatescrollbar();
}

// --- the window -----------------------------------------------------------------

TFormdebugger::TFormdebugger(tdebuggerqt& owner)
    : QWidget(nullptr, Qt::Window), frontend(owner), machine(*owner.gb), view(owner.owncore)
{
    setObjectName("Formdebugger");
    setWindowTitle(caption);
    resize(727, 558);
    view.buildtables(activesettings.DebugLowercase, activesettings.DebugHexLower);

    auto* bar = new QMenuBar(this);
    QMenu* run = bar->addMenu("&Run");
    stepping[4] = command(run, "&Run", Qt::Key_F9, &TFormdebugger::runcommand);
    stepping[3] = command(run, "&Trace", Qt::Key_F7, &TFormdebugger::tracecommand);
    stepping[0] = command(run, "Run to &Next line", Qt::Key_F3, &TFormdebugger::nextlinecommand);
    stepping[1] = command(run, "Run to &Cursor", Qt::Key_F4, &TFormdebugger::runtocursorcommand);
    stepping[2] = command(run, "Step out", Qt::Key_F8, &TFormdebugger::stepoutcommand);
    QMenu* debug = bar->addMenu("&Debug");
    stepping[5] = command(debug, "&Toggle breakpoint", Qt::Key_F2, &TFormdebugger::togglebreakpointcommand);
    addcompanionmenus(bar, debug);

    codeview = new tscrollerbase(this);
    codeview->setObjectName("codeview");
    codeview->margin = 28;
    codeview->getstring = [this](int line) {
        tscrollerbase::tlineinfo info;
        const tcodeview::tline& l = view.lines()[line];
        info.text = view.linetext(line);
        info.current = currentpc >= l.addr && currentpc < l.addr + std::max<int>(1, l.length);
        info.breakpoint = frontend.owncore.findbreakpoint(view.shownbank(l.addr), l.addr) != nullptr;
        if (line == codeview->selected())
            status->setText(QString::fromStdString(view.addresslabel(l.addr)));
        return info;
    };
    codeview->activated = [this](int) { togglebreakpointcommand(); };

    registerview = new tscrollerbase(this);
    registerview->setObjectName("registerview");
    registerview->setlinecount(8);
    registerview->getstring = [this](int row) { return tscrollerbase::tlineinfo{registerline(row)}; };
    registerview->activated = [this](int row) { editregister(row); };
    registerview->setFixedWidth(QFontMetrics(registerview->font()).horizontalAdvance(QString(22, 'x')) +
                                registerview->margin + 2 * registerview->frameWidth() + 4);
    registerview->setFixedHeight(registerview->lineheight() * 8 + 2 * registerview->frameWidth());
    registerview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* side = new QVBoxLayout;
    static const char* names[4] = {"z", "n", "h", "c"};
    for (int f = 0; f < 4; ++f) {
        flags[f] = new QCheckBox(names[f], this);
        connect(flags[f], &QCheckBox::clicked, this, [this, f](bool on) { flagclicked(f, on); });
        side->addWidget(flags[f]);
    }
    cpumeter = new tcpumetercontrol(this);
    cpumeter->setFixedSize(14, std::max(16, registerview->lineheight() * 8 - 64));
    side->addWidget(cpumeter);
    side->addStretch();
    auto* right = new QHBoxLayout;
    right->addWidget(registerview, 0, Qt::AlignTop);
    right->addLayout(side);
    auto* column = new QVBoxLayout;
    column->addLayout(right);
    column->addStretch();

    auto* body = new QHBoxLayout;
    body->addWidget(codeview, 1);
    body->addLayout(column);

    status = new QLabel(this);
    status->setFont(codeview->font());
    auto* whole = new QVBoxLayout(this);
    whole->setMenuBar(bar);
    whole->addLayout(body, 1);
    whole->addWidget(status);

    ask = [this](const std::string& title) { return input(title, "", ""); };
    buildmenus(bar, run, debug);
    codeview->setFocus();
}

QAction* TFormdebugger::command(QMenu* menu, const char* text, int key, void (TFormdebugger::*handler)())
{
    QAction* action = menu->addAction(text);
    action->setShortcut(QKeySequence(key));
    action->setShortcutContext(Qt::WindowShortcut);
    action->setData(key);
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return action;
}

void TFormdebugger::setsteppingkeys(bool on)
{
    for (QAction* action : stepping)
        action->setShortcut(on ? QKeySequence(action->data().toInt()) : QKeySequence());
}

void TFormdebugger::showbreak(const std::string& reason)
{
    setWindowTitle(reason.empty() ? caption : QString(caption) + " - " + QString::fromStdString(reason));
    show();
    raise();
    if (!frontend.animating)
        setsteppingkeys(true);
    refresh();
}

void TFormdebugger::refresh()
{
    const tgbcpu& cpu = machine.cpu;
    const uint8_t bits[4] = {cpu.zf, cpu.nf, cpu.hf, cpu.cf};
    for (int f = 0; f < 4; ++f)
        flags[f]->setChecked(bits[f] != 0);
    const tcodeview::tbanks before = view.banks;
    view.followmachine();
    const bool bankschanged = before.rom != view.banks.rom || before.sram != view.banks.sram ||
                              before.wram != view.banks.wram || before.rom0 != view.banks.rom0;
    const bool written = frontend.owncore.drywritten || machine.writecount > 0;
    frontend.owncore.drywritten = false;
    machine.writecount = 0;
    if (view.lines().empty() || bankschanged || written)
        view.buildlines();
    currentpc = frontend.owncore.curpc;
    followpc();
    registerview->redraw();
    refreshcompanions();
}

// The line 15 lines on is selected first, so the instructions that follow
// the current one are in view below it.
void TFormdebugger::followpc()
{
    const uint16_t pc = static_cast<uint16_t>(currentpc);
    const tcodeview::tline& line = view.lines()[view.lineof(pc)];
    if (line.addr != pc && line.kind != tcodeview::kinddata)
        view.sync(pc);
    codeview->setlinecount(static_cast<int>(view.lines().size()));
    codeview->homeline = view.lineof(0x0100);
    const int at = view.lineof(pc);
    codeview->select(std::min(at + 15, codeview->linecount() - 1));
    codeview->select(at);
    codeview->redraw();
}

std::string TFormdebugger::registerline(int row) const
{
    const tgbcpu& cpu = machine.cpu;
    tgbcpu packed = cpu;
    packflags(packed);
    const topcodetables& t = view.tables;
    auto io = [this, &t](uint16_t address, uint8_t orbits = 0) {
        return t.hexbyte[static_cast<uint8_t>(machine.readmem(address) | orbits)];
    };
    switch (row) {
    case 0: return "af= " + t.hexword(packed.af()) + "  lcdc=" + io(0xFF40);
    case 1: return "bc= " + t.hexword(cpu.bc()) + "  stat=" + io(0xFF41);
    case 2: return "de= " + t.hexword(cpu.de()) + "  ly=  " + io(0xFF44);
    case 3: return "hl= " + t.hexword(cpu.hl());
    case 4: return "sp= " + t.hexword(cpu.SP) + "  ie=  " + io(0xFFFF);
    case 5: return "pc= " + t.hexword(static_cast<uint16_t>(currentpc)) + "  if=  " + io(0xFF0F, 0xE0);
    case 6: return std::string("ime=") + (cpu.IME ? "1" : ".") + "     spd= " + (machine.doublespeed ? "1" : "0");
    case 7: return std::string("ima=") + (cpu.IMA ? "1" : ".");
    default: return "";
    }
}

void TFormdebugger::editregister(int row)
{
    static const char* names[8] = {"AF", "BC", "DE", "HL", "SP", "PC", "IME", "IMA"};
    if (row < 0 || row > 7)
        return;
    std::optional<std::string> answer = ask(std::string("enter new value for register ") + names[row]);
    if (!answer || answer->empty())
        return;
    tgbcpu& cpu = machine.cpu;
    if (row >= 6) {
        (row == 6 ? cpu.IME : cpu.IMA) = *answer == "1";
    } else {
        size_t used = 0;
        unsigned long value = 0;
        try {
            value = std::stoul(*answer, &used, 16);
        } catch (const std::exception&) {
            return;  // not a number: the old value stays
        }
        if (used != answer->size())
            return;
        const auto word = static_cast<uint16_t>(value);
        switch (row) {
        case 0: cpu.setaf(word); unpackflags(cpu); break;
        case 1: cpu.setbc(word); break;
        case 2: cpu.setde(word); break;
        case 3: cpu.sethl(word); break;
        case 4: cpu.SP = word; break;
        case 5:
            cpu.PC = word;
            cpu.clkopc = 0;
            frontend.owncore.curpc = word;
            break;
        }
    }
    refresh();
}

void TFormdebugger::flagclicked(int flag, bool on)
{
    tgbcpu& cpu = machine.cpu;
    uint8_t* bits[4] = {&cpu.zf, &cpu.nf, &cpu.hf, &cpu.cf};
    if (activesettings.RegClick)
        *bits[flag] = on ? 1 : 0;
    refresh();
}

bool TFormdebugger::selectedcode(uint16_t& address, int32_t& bank) const
{
    const int line = codeview->selected();
    if (line < 0 || line >= static_cast<int>(view.lines().size()))
        return false;
    address = view.lines()[line].addr;
    bank = view.shownbank(address);
    return true;
}

// Commands only act while the machine is stopped in a break.
void TFormdebugger::runcommand()
{
    if (frontend.inbreak)
        frontend.run();
}

void TFormdebugger::tracecommand()
{
    if (frontend.inbreak)
        frontend.trace();
}

void TFormdebugger::nextlinecommand()
{
    if (frontend.inbreak)
        frontend.runtonextline();
}

void TFormdebugger::stepoutcommand()
{
    if (frontend.inbreak)
        frontend.stepout();
}

void TFormdebugger::runtocursorcommand()
{
    uint16_t address = 0;
    int32_t bank = -1;
    if (frontend.inbreak && selectedcode(address, bank))
        frontend.runtocursor(address, bank);
}

void TFormdebugger::togglebreakpointcommand()
{
    uint16_t address = 0;
    int32_t bank = -1;
    if (!selectedcode(address, bank))
        return;
    tdebuggercore& core = frontend.owncore;
    if (tbreakpoint* found = core.findbreakpoint(bank, address)) {
        core.breakpoints.remove_if([found](const auto& node) { return node.get() == found; });
    } else {
        tbreakpoint& bp = core.addbreakpoint();
        bp.addr = address;
        bp.bank = bank;
        bp.reason = 1;
        bp.id = core.nextid++;
    }
    core.updateexecmap();
    codeview->redraw();
    if (breakpointsform)
        breakpointsform->refreshlist();
}

void TFormdebugger::keyPressEvent(QKeyEvent* event)
{
    if (frontend.inbreak && event->key() == Qt::Key_Escape) {
        runcommand();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Closing while stopped lets the machine run on; the window only hides.
void TFormdebugger::closeEvent(QCloseEvent* event)
{
    if (!confirmromloss()) {
        event->ignore();
        return;
    }
    frontend.owncore.removetemporary();
    frontend.run();
    event->accept();
}
