// The debugger window's menus beyond stepping: the File menu (ROMs, states,
// dumps and listings), searching the code, the memory editing commands of
// the code and data views' pop-up menu, evaluate, reset, "jump (SP)" and
// the execution profiler. Memory goes through the engine's tmemoryeditor,
// so the console and the window patch alike.
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include "base/files.h"
#include "base/settings.h"
#include "cart/cartmbcbase.h"
#include "core/gb.h"
#include "frontend/romfiles.h"
#include "platform/qt/debugger/debuggerqt.h"
#include "platform/qt/mainwindow/fgb.h"
#include "platform/qt/debugger/formdebugger.h"

namespace {

// The whole text as a number in `base`; nothing for anything else. Where
// hexadecimal is asked for, an expression of numbers and labels serves too.
std::optional<uint32_t> readnumber(const std::string& text, int base, const tsymbols* labels = nullptr)
{
    // An empty answer gives nothing in either base; for base 16 this check comes before the
    // expression evaluator.
    if (text.empty())
        return std::nullopt;
    // Base 16 runs the expression evaluator, with names looked up in `labels` when given, so a
    // label's address can stand where a number would. A name that is not found yields no value
    // from the lookup.
    if (base == 16) {
        texprcontext context;
        context.parengroup = true;
        context.name = [labels](std::string_view name) -> std::optional<uint64_t> {
            const tsymbols::tsymbol* symbol = labels ? labels->find(std::string(name)) : nullptr;
            return symbol ? std::optional<uint64_t>(symbol->addr) : std::nullopt;
        };
        try {
            const uint64_t value = evaluateexpression(text, context).value;
            // Results above 32 bits count as unreadable rather than being cut down.
            return value > 0xFFFFFFFF ? std::nullopt : std::optional<uint32_t>(static_cast<uint32_t>(value));
        } catch (const std::runtime_error&) {
            return std::nullopt;
        }
    }
    size_t used = 0;
    unsigned long value = 0;
    try {
        // stoul skips leading blanks and reports in `used` how many characters it took, so "12ab"
        // stops after "12".
        value = std::stoul(text, &used, base);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // stoul accepts a sign, and "-1" would wrap to a huge value, so a leading sign is refused.
    // Trailing characters are refused too: for "12ab", `used` is 2, not 4.
    if (used != text.size() || text[0] == '-' || text[0] == '+')
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

// When there is no '/', find_last_of gives npos and npos + 1 wraps to 0, so "a.gb" comes back
// whole. For "roms/a.gb" the result is "a.gb".
std::string filepart(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// "GB roms|*.GB;*.GBC;*.GMB;*.SGB;*.CGB|All files|*": what a patched image
// is saved as (no archives).
const char* const savedromfilter = "GB roms|*.GB;*.GBC;*.GMB;*.SGB;*.CGB|All files|*";

// Insert and Delete reach the code view's owner only while stopped;
// otherwise they pass on like every other key.
class tkeyfilter : public QObject {
public:
    // The handler gets each key press in the watched object and returns true when it has dealt
    // with the key.
    tkeyfilter(QObject* parent, std::function<bool(int key)> handler) : QObject(parent), handler(std::move(handler))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning true swallows the key press, so the watched view never sees it.
        if (event->type() == QEvent::KeyPress && handler(static_cast<QKeyEvent*>(event)->key()))
            return true;
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(int key)> handler;
};

}  // namespace

// --- building the menus ------------------------------------------------------------

void TFormdebugger::buildmenus(QMenuBar* bar, QMenu* run, QMenu* debug)
{
    // WindowShortcut makes each key work anywhere in the debugger window, not only while its menu
    // or the owning view has focus. Returns the action so callers can move it to another place in
    // the menu.
    auto add = [this](QMenu* menu, const char* text, auto handler, QKeySequence key = {}) {
        QAction* action = menu->addAction(text);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    Tfgb* main = frontend.mainwindow;
    // The main window is checked at trigger time, so a menu item does nothing when the debugger
    // has no main window.
    auto mainonly = [main](void (Tfgb::*handler)()) {
        return [main, handler] {
            if (main)
                (main->*handler)();
        };
    };

    auto* file = new QMenu("File", bar);
    add(file, "Load ROM...", mainonly(&Tfgb::debugloadrom), QKeySequence(Qt::Key_F12));
    add(file, "Load rom w/o reset...", [this] { loadromnoresetcommand(); });
    add(file, "Save ROM as...", [this] { saveromcommand(); });
    add(file, "Fix checksums", [this] { fixchecksumscommand(); });
    add(file, "save memory dump...", [this] { savedumpcommand(); });
    add(file, "save asm", [this] { saveasmcommand(); });
    add(file, "fill area with erase value", [this] { fillcommand(); });
    add(file, "set erase value", [this] { erasevaluecommand(); });
    file->addSeparator();
    add(file, "Reload ROM", mainonly(&Tfgb::debugreloadrom));
    add(file, "Load state...", mainonly(&Tfgb::debugloadstate));
    add(file, "Save state...", mainonly(&Tfgb::savesnapfilecommand));
    add(file, "save screenshot", [main] {
        if (main)
            main->loop().screenshot();
    });
    file->addSeparator();
    // close() may be refused; the main window is closed only once this window is really hidden.
    add(file, "E&xit", [this, main] {
        close();
        if (main && isHidden())
            main->close();
    });
    // insertMenu puts File before Run, ahead of the menus already on the bar.
    bar->insertMenu(run->menuAction(), file);

    auto* search = new QMenu("&Search", bar);
    add(search, "&Search string (eg. 'ld a,')", [this] { searchcommand(); }, QKeySequence(Qt::CTRL | Qt::Key_S));
    add(search, "&Continue search", [this] { continuesearchcommand(); }, QKeySequence(Qt::CTRL | Qt::Key_C));
    bar->insertMenu(run->menuAction(), search);

    // Run: Reset after "&Run", Animate after "Run to &Next line", the jump
    // at the end.
    QAction* reset = add(run, "Reset (numpad *)", [this] { resetcommand(); },
                         QKeySequence(Qt::KeypadModifier | Qt::Key_Asterisk));
    // insertAction with an action that is already in the menu moves it, so Reset is first appended
    // by add and then placed before stepping[3].
    run->insertAction(stepping[3], reset);
    QAction* animate = add(run, "&Animate (Alt+A)", [this] { animatecommand(); }, QKeySequence(Qt::ALT | Qt::Key_A));
    run->insertAction(stepping[1], animate);
    add(run, "jump (SP); SP=SP+2", [this] { jumpspcommand(); });

    // Evaluate sits right after Toggle breakpoint, before the breakpoint lists.
    QAction* evaluate = add(debug, "&Evaluate expression", [this] { evaluatecommand(); });
    // QList::value gives nullptr when index 1 is missing, and insertAction then appends at the
    // end.
    debug->insertAction(debug->actions().value(1), evaluate);

    // The main window's own windows, between the debugger's companions.
    auto mainitem = [main](const char* name) {
        return [main, name] {
            if (QAction* action = main ? main->findChild<QAction*>(name) : nullptr)
                action->trigger();
        };
    };
    // The companions are captured before anything is added, so `before` indexes the original
    // entries and not the ones inserted since. An index past the end gives nullptr, which appends.
    const QList<QAction*> companions = windowmenu->actions();  // SGB packets, IO map, joypads
    auto place = [&](QAction* action, int before) { windowmenu->insertAction(companions.value(before), action); };
    // With the three companions, the final order is VRAM viewer, SGB packets, Options, cheats,
    // cheat searcher, IO map, screen, joypads. The items inserted before index 1 stack in the
    // order they are added.
    place(add(windowmenu, "&VRAM viewer", mainitem("mnuvramviewer"), QKeySequence(Qt::Key_F5)), 0);
    place(add(windowmenu, "&Options", mainitem("mnuoptions"), QKeySequence(Qt::Key_F11)), 1);
    place(add(windowmenu, "c&heats", mainitem("mnucheat")), 1);
    place(add(windowmenu, "cheat searcher", mainitem("mnucheatsearcher")), 1);
    place(add(windowmenu, "&screen",
              [main] {
                  if (main) {
                      main->show();
                      main->raise();
                      main->activateWindow();
                  }
              }),
          2);

    // addMenu appends, so the profiler menu is the last one on the bar.
    QMenu* profiler = bar->addMenu("Execution profiler");
    add(profiler, "logging mode", [this] { profilercommand(0); });
    add(profiler, "break mode", [this] { profilercommand(1); });
    add(profiler, "stop", [this] { profilercommand(2); });
    add(profiler, "clear buffer", [this] { profilercommand(3); });
    add(profiler, "show ranges", [this] { tell(frontend.owncore.profilerreport(64), "execution profiler"); });
    // This action does nothing when chosen; its text shows the count and is refreshed each time
    // the menu opens.
    profilercount = profiler->addAction("0 addresses seen");
    connect(profiler, &QMenu::aboutToShow, this, [this] {
        profilercount->setText(QString::number(frontend.owncore.profilercount) + " addresses seen");
    });

    attachpopup(codeview);
    // The register list gets its own one-item menu, acting on whichever register row is selected
    // when it is chosen.
    auto* registers = new QMenu(registerview);
    connect(registers->addAction("edit register"), &QAction::triggered, this,
            [this] { editregister(registerview->selected()); });
    registerview->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(registerview, &QWidget::customContextMenuRequested, this,
            [this, registers](const QPoint& at) { registers->popup(registerview->viewport()->mapToGlobal(at)); });

    // The filter is parented to this window, which owns it. While running, Insert and Delete pass
    // through to the code view unchanged.
    codeview->installEventFilter(new tkeyfilter(this, [this](int key) {
        if (!frontend.inbreak || (key != Qt::Key_Insert && key != Qt::Key_Delete))
            return false;
        shiftcommand(key == Qt::Key_Insert);
        return true;
    }));

    // Cancel gives nothing, while OK with an empty field gives an empty string, so callers can
    // tell the two apart.
    input = [this](const std::string& title, const std::string& prompt,
                   const std::string& text) -> std::optional<std::string> {
        bool ok = false;
        QString answer = QInputDialog::getText(this, QString::fromStdString(title), QString::fromStdString(prompt),
                                               QLineEdit::Normal, QString::fromStdString(text), &ok);
        if (!ok)
            return std::nullopt;
        return answer.toStdString();
    };
    // The message comes first and the title second, the reverse of the order QMessageBox takes.
    tell = [this](const std::string& text, const std::string& title) {
        QMessageBox::information(this, QString::fromStdString(title), QString::fromStdString(text));
    };
    confirm = [this](const std::string& text, const std::string& title) {
        return QMessageBox::question(this, QString::fromStdString(title), QString::fromStdString(text),
                                     QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
    // The main window's dialogs: they pause the link peer while open.
    opendialog = [main](const std::string& title, const std::string& folder, const std::string& filter) {
        // Without a main window an empty path comes back, which every caller treats as a cancelled
        // dialog.
        return main ? main->opendialog(title, folder, filter) : std::string();
    };
    savedialog = [main](const std::string& title, const std::string& proposed, const std::string& filter) {
        return main ? main->savedialog(title, proposed, filter) : std::string();
    };
    setclipboard = [](const std::string& text) { QApplication::clipboard()->setText(QString::fromStdString(text)); };
}

void TFormdebugger::attachpopup(tscrollerbase* target)
{
    // The menu is parented to the view, so it is destroyed together with the view.
    auto* menu = new QMenu(target);
    // Ctrl+G also works without the menu, on the view that has the focus.
    QAction* go = menu->addAction("Go to");
    // Go to is added both to the menu and to the view itself. WidgetShortcut lets Ctrl+G fire only
    // on the view that has the focus, so each view that gets this menu reacts to its own key.
    go->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    go->setShortcutContext(Qt::WidgetShortcut);
    target->addAction(go);
    connect(go, &QAction::triggered, this, [this, target] { gotocommand(target); });
    auto modify = [this, target](bool code) { return [this, target, code] { modifycommand(target, code); }; };
    connect(menu->addAction("Modify data"), &QAction::triggered, this, modify(false));
    connect(menu->addAction("Modify code"), &QAction::triggered, this, modify(true));
    connect(menu->addAction("Copy data"), &QAction::triggered, this, [this, target] { copydatacommand(target); });
    connect(menu->addAction("Insert size"), &QAction::triggered, this, [this] { insertsizecommand(); });
    QAction* force = menu->addAction("force code view");
    force->setCheckable(true);
    connect(force, &QAction::triggered, this, [this](bool on) { forcecodecommand(on); });
    // view.forcecode can be changed from another view's menu, so the check mark is read again each
    // time this menu opens.
    connect(menu, &QMenu::aboutToShow, this, [this, force] { force->setChecked(view.forcecode); });
    target->setContextMenuPolicy(Qt::CustomContextMenu);
    // The requested position is in viewport coordinates, so it is mapped from the viewport and not
    // from the scroller.
    connect(target, &QWidget::customContextMenuRequested, this,
            [target, menu](const QPoint& at) { menu->popup(target->viewport()->mapToGlobal(at)); });
}

// --- helpers -------------------------------------------------------------------------

tmemoryeditor TFormdebugger::memoryeditor() { return tmemoryeditor(frontend.owncore, view); }

// False when nothing is selected. For the code view, the bank that selectedcode reports is
// dropped.
bool TFormdebugger::selectedaddress(tscrollerbase* target, uint16_t& address) const
{
    int32_t bank = 0;
    if (target == codeview)
        return selectedcode(address, bank);
    // The data view: line i holds the 16 bytes from i * 16; a click picked
    // the byte.
    if (target->selected() < 0)
        return false;
    // Other scrollers give the start of the selected row: row 3 is 3 * 16 = 0x0030.
    address = target == dataview ? selecteddata() : static_cast<uint16_t>(target->selected() * 16);
    return true;
}

std::optional<uint32_t> TFormdebugger::asknumber(const std::string& title, const std::string& prompt,
                                                 const std::string& text, int base)
{
    // Cancel gives nothing, but an unreadable answer gives 0 rather than nothing. In base 10 "zz"
    // comes back as 0, so callers go on with 0. Base 16 answers may name labels.
    std::optional<std::string> answer = input(title, prompt, text);
    if (!answer)
        return std::nullopt;
    return readnumber(*answer, base, &frontend.owncore.symbols).value_or(0);
}

void TFormdebugger::rebuildlayout()
{
    uint16_t address = 0;
    int32_t bank = 0;
    // The selection is saved as an address before the lines are rebuilt, because the rebuild can
    // change which line holds it. It is then selected again at its new line.
    const bool selected = selectedcode(address, bank);
    view.buildlines();
    relinecodeview();
    if (selected)
        codeview->select(rowof(view.lineof(address)));
    // Every scroller in the window is redrawn, not only the code view, since an edit can show in
    // the data views too.
    for (tscrollerbase* each : findChildren<tscrollerbase*>())
        each->redraw();
}

bool TFormdebugger::confirmromloss()
{
    // Returns true when there are no unsaved ROM changes, or when the user agrees to lose them.
    if (!editor.romchanged)
        return true;
    if (!confirm("changes made to the currently loaded rom will be lost. continue?", "warning"))
        return false;
    // Once the user has agreed, the flag is cleared so the question is not asked again for the
    // same changes.
    editor.romchanged = false;
    return true;
}

// --- the pop-up menus ------------------------------------------------------------------

// Asks again, with the text kept, until the text gives bytes or the user
// gives up; errors are shown on the way.
void TFormdebugger::modifycommand(tscrollerbase* target, bool code)
{
    uint16_t address = 0;
    if (!selectedaddress(target, address))
        return;
    const std::string title = std::string("edit ") + (code ? "code" : "data") + " at " + view.tables.hexword(address);
    const char* prompt =
        code ? "enter instructions, separated by semicolons" : "enter hexadecimal byte values or quoted ascii";
    std::string text;
    std::vector<uint8_t> bytes;
    while (bytes.empty()) {
        std::optional<std::string> answer = input(title, prompt, text);
        if (!answer)
            return;
        text = *answer;
        std::string error;
        bytes = code ? assemble(text, address, frontend.owncore, error) : parsedata(text, error);
        // An answer with no error and no bytes, such as an empty one, asks again without any
        // message.
        if (error.empty())
            continue;
        // The assembler names the piece it stopped at; the data parser's
        // error is the box's title.
        if (code)
            tell(error, "error");
        else
            tell("error", error);
    }
    // The poke only happens once the loop has produced bytes. A cancel returns before it, so
    // nothing changes.
    editor.poke(address, bytes);
    rebuildlayout();
}

void TFormdebugger::copydatacommand(tscrollerbase* target)
{
    uint16_t address = 0;
    if (!selectedaddress(target, address))
        return;
    // The count is decimal; an unreadable answer gives 0, which is still passed on to copytext.
    std::optional<uint32_t> count =
        asknumber("copy data from " + view.tables.hexword(address), "how many bytes to copy", "", 10);
    // More than the whole address space would only repeat it.
    if (count)
        setclipboard(editor.copytext(address, std::min<uint32_t>(*count, 0x10000)));
}

void TFormdebugger::insertsizecommand()
{
    // The window caption serves as the dialog title, and the current size is offered as the
    // starting text.
    std::optional<std::string> answer = input(caption, "how many bytes to move", std::to_string(editor.insertsize));
    // An unreadable answer keeps the current size. Any result is capped at 0x10000.
    if (answer)
        editor.insertsize = std::min<uint32_t>(readnumber(*answer, 10).value_or(editor.insertsize), 0x10000);
}

void TFormdebugger::forcecodecommand(bool on)
{
    view.forcecode = on;
    rebuildlayout();
}

void TFormdebugger::shiftcommand(bool insert)
{
    uint16_t address = 0;
    int32_t bank = 0;
    // Needs a selected code line and a size above zero; otherwise Insert and Delete do nothing,
    // though the key has already been swallowed.
    if (!selectedcode(address, bank) || editor.insertsize == 0)
        return;
    insert ? editor.insert(address) : editor.erase(address);
    rebuildlayout();
}

// --- File ---------------------------------------------------------------------------

void TFormdebugger::loadromnoresetcommand()
{
    std::string path = opendialog("Load rom", absolutepath(activesettings.RomDir), romfilter());
    if (path.empty() || !frontend.mainwindow)
        return;
    // The two false flags are passed as they stand.
    frontend.mainwindow->loadrom(path, false, false);  // which refreshes this window
}

void TFormdebugger::saveromcommand()
{
    // Only MBC-based carts are offered for saving.
    if (!dynamic_cast<tcartmbcbase*>(machine.cart.get()) || !frontend.mainwindow)
        return;
    tmainloop& loop = frontend.mainwindow->loop();
    std::string path = savedialog("Save ROM as", loop.rompath, savedromfilter);
    if (path.empty())
        return;
    // Only the file name is checked, so a dot in a folder name does not count. "dir.v2/game" has
    // no dot in "game", so it is saved as "dir.v2/game.gb".
    if (filepart(path).find('.') == std::string::npos)
        path += ".gb";
    try {
        // A failed save reports the error and leaves rompath and the title as they were.
        editor.saverom(path);
    } catch (const std::exception& error) {
        tell(error.what(), "error");
        return;
    }
    // After a save, the saved file becomes the loaded ROM's path, and the window title is updated
    // to match.
    loop.rompath = path;
    loop.settitle();
}

void TFormdebugger::fixchecksumscommand()
{
    editor.fixchecksums();
    rebuildlayout();
}

// Asks for a file in SaveRamDir and a range of memory, then writes the
// range; false when any question was cancelled.
bool TFormdebugger::savememorycommand(const std::string& title, const std::string& proposed,
                                      const std::string& startprompt,
                                      const std::function<void(const std::string&, uint32_t, uint32_t)>& write)
{
    // The proposed name is placed in SaveRamDir. An empty `proposed` yields just that folder
    // followed by "/".
    std::string path = savedialog(title, absolutepath(activesettings.SaveRamDir) + "/" + proposed, "All files|*");
    if (path.empty())
        return false;
    // The size is asked only after a start is given, so a cancel at either question returns false.
    // An unreadable answer gives 0.
    std::optional<uint32_t> start = asknumber("", startprompt, "0000", 16);
    std::optional<uint32_t> size = start ? asknumber("", "enter size (hex)", "10000", 16) : std::nullopt;
    if (!size)
        return false;
    // An error thrown while writing is shown, but it still counts as answered, so the caller goes
    // on as if the save had worked.
    try {
        write(path, *start, *size);
    } catch (const std::exception& error) {
        tell(error.what(), "error");
    }
    return true;
}

void TFormdebugger::savedumpcommand()
{
    // Proposes the ROM file's name with ".dump" added: "tetris.gb" becomes "tetris.gb.dump".
    const std::string rom = frontend.mainwindow ? filepart(frontend.mainwindow->loop().rompath) : "";
    savememorycommand("save memory dump", rom + ".dump", "enter start offset (hex)",
                      [this](const std::string& path, uint32_t start, uint32_t size) {
                          // The start keeps only its low 16 bits: 0x12345 starts at 0x2345.
                          editor.savedump(path, static_cast<uint16_t>(start), size);
                      });
}

void TFormdebugger::saveasmcommand()
{
    if (savememorycommand("save asm", "", "enter start address (hex)",
                          [this](const std::string& path, uint32_t start, uint32_t size) {
                              // Unlike the dump, the start is capped rather than cut: 0x12345
                              // becomes 0xFFFF. The size is passed on unchanged.
                              editor.saveasm(path, static_cast<uint16_t>(std::min<uint32_t>(start, 0xFFFF)), size);
                          }))
        rebuildlayout();
}

void TFormdebugger::fillcommand()
{
    // Both answers are collected before either is parsed; a cancel at either one ends the command.
    std::optional<std::string> first = input("fill area", "first address", "");
    std::optional<std::string> last = first ? input("fill area", "last address", "") : std::nullopt;
    if (!last)
        return;
    const tsymbols* labels = &frontend.owncore.symbols;
    std::optional<uint32_t> from = readnumber(*first, 16, labels), to = readnumber(*last, 16, labels);
    // Unreadable ends, a reversed range or a last address past 0xFFFF make the command do nothing,
    // with no message.
    if (!from || !to || *to < *from || *to > 0xFFFF)
        return;
    editor.fill(static_cast<uint16_t>(*from), static_cast<uint16_t>(*to));
    rebuildlayout();
}

void TFormdebugger::erasevaluecommand()
{
    // The current value is offered as two hex digits taken from the view's table.
    const std::string current = view.tables.hexbyte[editor.erasevalue];
    std::optional<std::string> answer = input("set erase value", "2 hex digits", current);
    // An unreadable answer sets 0xFF. The cast keeps only the low byte, so "100" gives 0x00.
    if (answer)
        editor.erasevalue = static_cast<uint8_t>(readnumber(*answer, 16).value_or(0xFF));
}

// --- Search --------------------------------------------------------------------------

void TFormdebugger::searchcommand()
{
    // The last search text is offered again and kept for Continue search.
    std::optional<std::string> answer = input("search", "enter string", searchtext);
    if (!answer)
        return;
    searchtext = *answer;
    continuesearchcommand();
}

void TFormdebugger::continuesearchcommand()
{
    // The selected row is turned into a code line for the search, and the line found is turned
    // back into a row. A negative result means not found and leaves the selection where it was.
    const int32_t found = editor.search(searchtext, codeline(codeview->selected()));
    if (found >= 0)
        codeview->select(rowof(found));
}

// --- Run and Debug -------------------------------------------------------------------

void TFormdebugger::resetcommand()
{
    if (frontend.mainwindow)
        frontend.mainwindow->debugresetmachine();
    // The core's idea of the current PC is set to the CPU's PC after the reset, so refresh shows
    // where execution will start.
    frontend.owncore.curpc = machine.cpu.PC;
    refresh();
}

void TFormdebugger::jumpspcommand()
{
    // Ignored while the machine runs; the jump is made only while stopped.
    if (!frontend.inbreak)
        return;
    frontend.jumpsp();
    refresh();
}

void TFormdebugger::evaluatecommand()
{
    std::optional<std::string> text = input("evaluate", "enter expression", "");
    if (!text) {
        // A cancel is reported instead of passing silently.
        tell("cancelled: nothing evaluated", "evaluate");
        return;
    }
    try {
        // The result is shown as the core formats it. Any exception from the evaluation is shown
        // under "invalid expression".
        tell(frontend.owncore.evaluate(*text), "result");
    } catch (const std::exception& error) {
        tell(error.what(), "invalid expression");
    }
}

void TFormdebugger::profilercommand(int what)
{
    tdebuggercore& core = frontend.owncore;
    switch (what) {
    case 0:
    // 0 starts logging and 1 starts break mode; 2 stops, and any other value clears the buffer.
    case 1: core.profilerstart(what == 0 ? profilelogging : profilebreak); break;
    case 2: core.profilerstop(); break;
    default: core.profilerclear(); break;
    }
    // Only the code view is redrawn, since it is the view that shows profiler marks.
    codeview->redraw();
}
