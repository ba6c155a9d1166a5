/*
 * Builds and runs the options window. Each page builder creates its controls and, for most of
 * them, records a tbinding that ties the control to one member of settingsblock, so showbound and
 * storebound copy all bound values in one loop each. Values that need scaling, parsing or special
 * layout (sample rate, volume, frame rate, gamma, saturation, colours, joypad codes) are filled by
 * hand in filldialog and read in readdialog. The dialog edits savedsettings; only apply, from OK
 * or Apply, reads the controls, calls activatesettings, pushes the result to the running loop and
 * writes the settings file. The updating flag keeps control change handlers from writing back
 * while code sets the controls.
 */
#include "platform/qt/dialogs/formoptions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/files.h"
#include "platform/qt/debugger/debuggerlook.h"
#include "base/systemclock.h"
#include "frontend/joyactions.h"
#include "platform/qt/mainwindow/fgb.h"
#include "platform/qt/dialogs/formjoyconfig.h"
#include "video/colorscheme.h"
#include "video/gfxchooser.h"

namespace {

// Speed is stored as a multiple of this rate: filldialog shows Speed * gbframerate frames per
// second, and readdialog divides the typed frames per second by it.
constexpr double gbframerate = 59.727500569605832762;
// Each entry gets its own radio button; showsamplerate matches the stored Samplerate against them
// exactly and sends anything else to the custom field.
constexpr int standardrates[] = {8000, 11025, 22050, 24000, 44100, 48000, 96000};

// Parallel to debugcolours: the colour combo's item index picks both the name shown and the
// settingsblock member pickdebugcolour edits, so the two arrays must keep the same order and
// length.
const char* const debugcolournames[] = {"background color",  "text color",         "hilight text color",
                                        "breakpoints color", "current item color", "hilight item color"};
int32_t settingsblock::*const debugcolours[] = {&settingsblock::DebugBgColor,      &settingsblock::DebugTextColor,
                                                &settingsblock::DebugHLTextColor,  &settingsblock::DebugBrkColor,
                                                &settingsblock::DebugCurrentColor, &settingsblock::DebugHilightColor};

// A decimal number with "." as separator, whatever the user's locale.
bool parsenumber(const QString& text, double& out)
{
    // from_chars neither skips spaces nor takes a leading '+', so both are removed first: "+48000
    // " becomes "48000" and parses. "1,5" stops at the comma and fails, and a lone "+" becomes
    // empty and fails.
    std::string s = text.trimmed().toStdString();
    if (!s.empty() && s[0] == '+')
        s.erase(0, 1);
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // Success needs the whole string consumed, so "12abc" fails even though 12 was read.
    return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

// v with at least `least` and at most `most` decimals, trailing zeros cut.
QString formatnumber(double v, int least, int most)
{
    // formatnumber(60, 1, 4) gives "60.0000", whose zeros are cut down to one decimal, "60.0";
    // formatnumber(2, 0, 3) gives "2.000", cut to "2.", and the point goes too, giving "2". With
    // most at 0 there is no point and nothing is cut.
    QString text = QString::number(v, 'f', most);
    if (most > 0) {
        int keep = text.size();
        int point = text.indexOf('.');
        while (keep > point + 1 + least && text[keep - 1] == '0')
            --keep;
        // Reached only when least is 0 and every decimal was a zero.
        if (keep == point + 1)
            --keep;
        text.truncate(keep);
    }
    return text;
}

int parseint(const QString& text)
{
    bool ok = false;
    int v = text.trimmed().toInt(&ok);
    // Anything that is not a whole number, empty text included, reads as 0.
    return ok ? v : 0;
}

uint32_t fromqcolour(const QColor& c)
{
    // Red in the low byte, blue in bits 16-23, the same layout typedcolour builds: (255, 128, 0)
    // packs to 0x0080FF.
    return static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 |
           static_cast<uint32_t>(c.blue()) << 16;
}

QWidget* page(QTabWidget* tabs, const char* title, QGridLayout*& layout)
{
    auto* widget = new QWidget;
    // page and box hand the new grid back through the reference so the builder can fill it.
    layout = new QGridLayout(widget);
    tabs->addTab(widget, title);
    return widget;
}

QGroupBox* box(const char* title, QGridLayout*& layout)
{
    auto* group = new QGroupBox(title);
    layout = new QGridLayout(group);
    return group;
}

}  // namespace

TFormcontrol::TFormcontrol(Tfgb& owner) : QDialog(&owner, Qt::Window), owner(owner)
{
    setObjectName("Formcontrol");
    setWindowTitle("rux control panel");
    auto* layout = new QGridLayout(this);
    tabs = new QTabWidget(this);
    // The tabs span all five columns so the button row that buildbuttons puts in row 1, columns
    // 1-4, lines up beneath them.
    layout->addWidget(tabs, 0, 0, 1, 5);
    // Build order fixes the tab order and the order of bindings; buildexceptions relies on
    // bindings.back() being the radio group it has just made.
    buildsound();
    buildcolours();
    buildjoypad();
    buildmisc();
    buildgraphics();
    buildsystem();
    builddebug();
    buildexceptions();
    buildbuttons(layout);
    // Fits a 1366 x 768 screen with its panels.
    resize(720, 520);
}

// --- builders ------------------------------------------------------------------------

QCheckBox* TFormcontrol::check(QGridLayout* into, const char* caption, const char* key, bool settingsblock::*var)
{
    // A null key leaves the box unbound, so showbound and storebound never touch it and its caller
    // fills and reads it, or nobody does. A null into leaves placement to the caller; otherwise
    // the box takes a new full-width row.
    auto* control = new QCheckBox(caption);
    if (key) {
        // The object name built from the key is what inert later finds the control by.
        control->setObjectName(QString("Check") + key);
        bindings.push_back({tbinding::flag, control, nullptr, var});
    }
    if (into)
        into->addWidget(control, into->rowCount(), 0, 1, -1);
    return control;
}

QLineEdit* TFormcontrol::edit(const char* key, std::string settingsblock::*var)
{
    auto* control = new QLineEdit;
    control->setObjectName(QString("Edit") + key);
    // The same limit storebound cuts the text to.
    control->setMaxLength(static_cast<int>(maxsettingtext));
    bindings.push_back({tbinding::text, control, nullptr, nullptr, var});
    return control;
}

QSlider* TFormcontrol::track(const char* key, int32_t settingsblock::*var, int min, int max)
{
    auto* control = new QSlider(Qt::Horizontal);
    control->setRange(min, max);
    // Left unbound when key is null; volume, gamma and saturation use that, because their stored
    // values are scaled and filldialog and readdialog convert them.
    if (key) {
        control->setObjectName(QString("Track") + key);
        bindings.push_back({tbinding::integer, control, nullptr, nullptr, nullptr, var});
    }
    return control;
}

QComboBox* TFormcontrol::combo(const char* key, int32_t settingsblock::*var, const std::vector<const char*>& items)
{
    auto* control = new QComboBox;
    // The setting holds the selected item's index, not its text; a stored index outside the items
    // shows no selection.
    control->setObjectName(QString("ComboInt") + key);
    for (const char* item : items)
        control->addItem(item);
    bindings.push_back({tbinding::comboindex, control, nullptr, nullptr, nullptr, var});
    return control;
}

QComboBox* TFormcontrol::combotext(const char* key, std::string settingsblock::*var)
{
    auto* control = new QComboBox;
    control->setObjectName(QString("ComboStr") + key);
    // The setting holds the item's text; the caller adds the items afterwards.
    bindings.push_back({tbinding::combotext, control, nullptr, nullptr, var});
    return control;
}

QWidget* TFormcontrol::radiogroup(const char* title, const char* key, int32_t settingsblock::*var,
                                  const std::vector<const char*>& captions, int columns)
{
    QGridLayout* layout;
    QGroupBox* group = box(title, layout);
    auto* buttons = new QButtonGroup(group);
    // Each button's id in the group is its tag, and that tag is the stored value: checkedId goes
    // straight into the setting. With 2 columns, tag 3 sits at row 1, column 1.
    for (int tag = 0; tag < static_cast<int>(captions.size()); ++tag) {
        auto* button = new QRadioButton(captions[tag]);
        button->setObjectName(QString("Radio") + key + QString::number(tag));
        buttons->addButton(button, tag);
        layout->addWidget(button, tag / columns, tag % columns);
    }
    bindings.push_back({tbinding::radios, group, buttons, nullptr, nullptr, var});
    return group;
}

QGridLayout* TFormcontrol::checks(QGridLayout* into, const std::vector<std::pair<const char*, const char*>>& rows,
                                  const std::vector<bool settingsblock::*>& vars, int columns)
{
    // rows and vars are paired by index, so vars needs at least as many entries as rows. The grid
    // is filled row by row: with 2 columns, entry 3 lands at row 1, column 1, which is how
    // buildexceptions finds the sprite-limit box.
    auto* grid = new QGridLayout;
    for (size_t i = 0; i < rows.size(); ++i) {
        QCheckBox* c = check(nullptr, rows[i].first, rows[i].second, vars[i]);
        grid->addWidget(c, static_cast<int>(i) / columns, static_cast<int>(i) % columns);
    }
    into->addLayout(grid, into->rowCount(), 0, 1, -1);
    return grid;
}

// Settings kept in rux.ini for the Windows build, which nothing reads here:
// shown, so the file's value stays visible and is written back unchanged,
// but greyed with the reason.
void TFormcontrol::inert(const char* name, const char* reason)
{
    // findChild needs the control already inside this window, so inert must come after the
    // builder's addWidget or checks call that places it; an unknown name yields a null control.
    QWidget* control = findChild<QWidget*>(name);
    control->setEnabled(false);
    control->setToolTip(reason);
}

// --- pages ---------------------------------------------------------------------------

void TFormcontrol::buildsound()
{
    QGridLayout* l;
    page(tabs, "Sound", l);
    using S = settingsblock;
    checks(l,
           {{"play sound (SDL sound device)", "WaveOut"},
            {"WAV file writer", "WavFileOut"},
            {"Save individual channels", "Outchan"},
            {"8-bit samples (device and WAV file)", "8Bits"},
            {"High quality sound rendering", "SQWave"},
            {"DirectSound output (Windows only)", "DSound"},
            {"report DirectSound failures (Windows only)", "DSoundWarning"}},
           {&S::WaveOut, &S::WavFileOut, &S::Outchan, &S::EightBits, &S::SQWave, &S::DSound, &S::DSoundWarning}, 2);
    // The boxes stay bound, so their stored values are read and written like any other.
    inert("CheckDSound", "No effect on Linux: sound always goes to the SDL sound device.");
    inert("CheckDSoundWarning", "No effect on Linux: a sound device that cannot be opened is always reported.");
    int row = l->rowCount();
    l->addWidget(new QLabel("WAV file:"), row, 0);
    l->addWidget(edit("WavFilename", &S::WavFilename), row, 1, 1, 2);

    row = l->rowCount();
    // Unbound: filldialog sets it from Volume, readdialog stores it, and every move reaches the
    // sound at once through showvolume.
    volume = track(nullptr, nullptr, 0, 100);
    volume->setObjectName("TrackVolume");
    volumelabel = new QLabel;
    l->addWidget(new QLabel("Volume:"), row, 0);
    l->addWidget(volume, row, 1);
    l->addWidget(volumelabel, row, 2);
    connect(volume, &QSlider::valueChanged, this, [this] { showvolume(); });

    row = l->rowCount();
    latency = track("SoundBufSize", &S::SoundBufSize, 8, 80);
    latencylabel = new QLabel;
    l->addWidget(new QLabel("Latency:"), row, 0);
    l->addWidget(latency, row, 1);
    l->addWidget(latencylabel, row, 2);
    // The label shows the raw slider value; filldialog sets it directly, since setValue emits
    // nothing when the value is unchanged.
    connect(latency, &QSlider::valueChanged, latencylabel, qOverload<int>(&QLabel::setNum));

    QGridLayout* rl;
    QGroupBox* rategroup = box("Samplerate (Hz)", rl);
    auto* rategroupbuttons = new QButtonGroup(rategroup);
    // The rate buttons are not bound, because a stored rate may match none of them; showsamplerate
    // and readdialog handle them.
    for (int i = 0; i < static_cast<int>(std::size(standardrates)); ++i) {
        auto* b = new QRadioButton(QString::number(standardrates[i]));
        b->setObjectName("RadioRate" + QString::number(standardrates[i]));
        rategroupbuttons->addButton(b);
        rates.push_back(b);
        rl->addWidget(b, i / 4, i % 4);
    }
    customrate = new QRadioButton("custom:");
    customrate->setObjectName("RadioRateCustom");
    rategroupbuttons->addButton(customrate);
    customrateedit = new QLineEdit;
    customrateedit->setObjectName("EditRateCustom");
    // With i/4 and i%4 the seven rates fill row 0 and three cells of row 1; custom takes row 1,
    // column 3, and its edit row 2, column 3.
    rl->addWidget(customrate, 1, 3);
    rl->addWidget(customrateedit, 2, 3);
    // rates[6], the last standard rate, moves from row 1, column 2 to row 2, column 0.
    rl->removeWidget(rates[7 - 1]);
    rl->addWidget(rates[7 - 1], 2, 0);
    // Typing a rate selects the custom button, so readdialog reads the edit.
    connect(customrateedit, &QLineEdit::textEdited, customrate, [this] { customrate->setChecked(true); });
    l->addWidget(rategroup, l->rowCount(), 0, 1, -1);
    l->setRowStretch(l->rowCount(), 1);
}

void TFormcontrol::buildcolours()
{
    QGridLayout* l;
    page(tabs, "GB Colors", l);
    auto* boxes = new QHBoxLayout;
    for (int n = 0; n < 4; ++n) {
        shadebox[n] = new QPushButton;
        shadebox[n]->setObjectName("Shade" + QString::number(n));
        shadebox[n]->setToolTip("shade " + QString::number(n));
        shadebox[n]->setFixedSize(32, 32);
        boxes->addWidget(shadebox[n]);
        // A click stores the colour currently typed in the channel edits into shade n of the group
        // being edited, then redraws every colour control.
        connect(shadebox[n], &QPushButton::clicked, this, [this, n] {
            colours.selectcolour(typedcolour(), n, colours.editgroup);
            showcolourcontrols();
        });
    }
    offbox = new QPushButton;
    offbox->setObjectName("ShadeOff");
    offbox->setToolTip("DMG LCD disabled color");
    offbox->setFixedSize(32, 32);
    boxes->addSpacing(16);
    boxes->addWidget(offbox);
    boxes->addStretch();
    connect(offbox, &QPushButton::clicked, this, [this] {
        // The off-colour box only takes a colour while the off-colour check box is on.
        if (!offcolour->isChecked())
            return;
        colours.selectcolour(typedcolour(), tcoloredit::offshade, colours.editgroup);
        showcolourcontrols();
    });
    l->addLayout(boxes, 0, 0, 1, 4);

    selectcombo = new QComboBox;
    selectcombo->setObjectName("ComboSelect");
    selectcombo->addItems({"all", "BG", "WIN", "OBP0", "OBP1"});
    l->addWidget(new QLabel("select:"), 1, 0);
    l->addWidget(selectcombo, 1, 1);
    // activated fires only on a user choice, not when filldialog sets the index.
    connect(selectcombo, &QComboBox::activated, this, [this](int item) {
        colours.selectgroups(item);
        showcolourcontrols();
    });

    const char* names[3] = {"red", "green", "blue"};
    for (int c = 0; c < 3; ++c) {
        channelslider[c] = new QSlider(Qt::Horizontal);
        channelslider[c]->setRange(0, 255);
        channelslider[c]->setObjectName(QString("Track") + names[c]);
        channeledit[c] = new QLineEdit;
        channeledit[c]->setObjectName(QString("Edit") + names[c]);
        channeledit[c]->setMaximumWidth(60);
        l->addWidget(new QLabel(names[c]), 2 + c, 0);
        l->addWidget(channelslider[c], 2 + c, 1, 1, 2);
        l->addWidget(channeledit[c], 2 + c, 3);
        // The updating check lets showcolourcontrols move the sliders without each move storing a
        // colour; a user drag rewrites the edit in the current number mode and then stores the
        // typed colour.
        connect(channelslider[c], &QSlider::valueChanged, this, [this, c](int v) {
            if (updating)
                return;
            updating = true;
            channeledit[c]->setText(QString::number(tcoloredit::shown(v, fivebitmode)));
            updating = false;
            colourtyped();
        });
        // textEdited fires only for user typing, so setText from code never calls colourtyped.
        connect(channeledit[c], &QLineEdit::textEdited, this, [this] { colourtyped(); });
    }
    fivebit = new QCheckBox("0-31 numbers");
    fivebit->setObjectName("CheckFiveBit");
    l->addWidget(fivebit, 5, 0, 1, 2);
    connect(fivebit, &QCheckBox::toggled, this, [this](bool on) {
        // The colour is read with the old mode before fivebitmode changes, then the edits are
        // rewritten in the new mode; the other order would read the old numbers as if already in
        // the new mode.
        uint32_t c = typedcolour();
        fivebitmode = on;
        updating = true;
        for (int k = 0; k < 3; ++k)
            channeledit[k]->setText(QString::number(tcoloredit::shown((c >> (8 * k)) & 0xFF, fivebitmode)));
        updating = false;
    });

    schemes = new QComboBox;
    schemes->setObjectName("ComboScheme");
    schemes->setEditable(true);
    // NoInsert keeps typed text out of the list; it only serves as the proposed name for Add.
    schemes->setInsertPolicy(QComboBox::NoInsert);
    l->addWidget(new QLabel("Scheme:"), 6, 0);
    l->addWidget(schemes, 6, 1, 1, 3);
    connect(schemes, &QComboBox::activated, this, &TFormcontrol::choosescheme);
    auto* schemebuttons = new QHBoxLayout;
    auto* add = new QPushButton("Add");
    auto* remove = new QPushButton("Delete");
    auto* interpolate = new QPushButton("Interpolate");
    add->setObjectName("ButtonAdd");
    remove->setObjectName("ButtonDelete");
    interpolate->setObjectName("ButtonInterpolate");
    schemebuttons->addWidget(add);
    schemebuttons->addWidget(remove);
    schemebuttons->addWidget(interpolate);
    l->addLayout(schemebuttons, 7, 1, 1, 3);
    connect(add, &QPushButton::clicked, this, &TFormcontrol::addscheme);
    connect(remove, &QPushButton::clicked, this, &TFormcontrol::deletescheme);
    connect(interpolate, &QPushButton::clicked, this, [this] {
        colours.interpolate();
        showcolourcontrols();
    });
    offcolour = new QCheckBox("edit DMG LCD disabled color");
    offcolour->setObjectName("CheckOffColour");
    l->addWidget(offcolour, 8, 0, 1, 4);
    connect(offcolour, &QCheckBox::toggled, this, [this](bool on) {
        // Ignored while showcolourcontrols sets the box to match the off colour, so only a user
        // toggle calls setoffcolour.
        if (updating)
            return;
        colours.setoffcolour(on);
        showcolourcontrols();
    });
    l->setRowStretch(9, 1);
}

void TFormcontrol::buildjoypad()
{
    QGridLayout* l;
    page(tabs, "Joypad", l);
    using S = settingsblock;
    players = new QComboBox;
    players->setObjectName("ComboPlayer");
    for (int p = 0; p < joyplayercount; ++p)
        players->addItem("joypad " + QString::number(p));
    l->addWidget(players, 0, 0);
    joystatus = new QLabel;
    joystatus->setObjectName("LabelJoyStatus");
    l->addWidget(joystatus, 0, 1);
    connect(players, &QComboBox::currentIndexChanged, this, [this] { showjoystatus(); });
    auto* keyboard = new QPushButton("configure keyboard");
    auto* controller = new QPushButton("configure game controller");
    auto* clear = new QPushButton("clear game controller");
    keyboard->setObjectName("ButtonKeyboard");
    controller->setObjectName("ButtonController");
    clear->setObjectName("ButtonClearController");
    l->addWidget(keyboard, 1, 0);
    l->addWidget(controller, 2, 0);
    l->addWidget(clear, 3, 0);
    connect(keyboard, &QPushButton::clicked, this, [this] { configurejoypad(false); });
    connect(controller, &QPushButton::clicked, this, [this] { configurejoypad(true); });
    connect(clear, &QPushButton::clicked, this, &TFormcontrol::clearcontroller);
    extrabuttons = new QCheckBox("configure extra buttons");
    extrabuttons->setObjectName("CheckExtraButtons");
    l->addWidget(extrabuttons, 4, 0, 1, 2);
    check(l, "Game controller works only if app has focus", "JoyFocus", &S::JoyFocus);
    check(l, "allow pressing L+R or U+D", "JoyOpposite", &S::JoyOpposite);
    int row = l->rowCount();
    l->addWidget(new QLabel("use joystick (ID) for MBC7 (Kirby's Tilt 'n Tumble)"), row, 0);
    // Unbound: filldialog shows MBC7Joystick and readdialog reads it back with parseint, so text
    // that is not a whole number stores 0.
    mbc7 = new QLineEdit;
    mbc7->setObjectName("EditMBC7Joystick");
    l->addWidget(mbc7, row, 1);
    l->setRowStretch(l->rowCount(), 1);
}

void TFormcontrol::buildmisc()
{
    QGridLayout* l;
    page(tabs, "Misc", l);
    using S = settingsblock;
    // Unbound: both show formatted numbers that readdialog parses and checks before anything is
    // stored.
    framerate = new QLineEdit;
    framerate->setObjectName("EditFramerate");
    undelayed = new QLineEdit;
    undelayed->setObjectName("EditUndelayedSpeed");
    l->addWidget(new QLabel("framerate (0 = real speed):"), 0, 0);
    l->addWidget(framerate, 0, 1);
    l->addWidget(new QLabel("Undelayed speed:"), 1, 0);
    l->addWidget(undelayed, 1, 1);
    l->addWidget(new QLabel("Max frameskip"), 2, 0);
    l->addWidget(track("MaxSkip", &S::MaxSkip, 0, 9), 2, 1);
    QGridLayout* dl;
    QGroupBox* dirs = box("Directories", dl);
    dl->addWidget(new QLabel("ROM files:"), 0, 0);
    dl->addWidget(edit("RomDir", &S::RomDir), 0, 1);
    dl->addWidget(new QLabel("Save files:"), 1, 0);
    dl->addWidget(edit("SaveRamDir", &S::SaveRamDir), 1, 1);
    l->addWidget(dirs, 3, 0, 1, 2);
    checks(l,
           {{"Window stay on top", "StayOnTop"},
            {"Show framerate", "FrameRate"},
            {"Load rom dialog on startup", "StartOpen"},
            {"reduce CPU usage", "Sleep"},
            {"Pause if losing focus", "PauseOnDefocus"},
            {"Auto load/save cheats", "CheatAutoSave"},
            {"show warnings on rom load", "LoadRomWarnings"},
            {"adjust sound speed", "Pitch"},
            {"animation recording", "RecordMovie"},
            {"record 30 fps", "RecordHalfSpeed"},
            {"use Qt's file dialog, not the desktop's", "BOpendialog"},
            {"finer system timer (Windows only)", "MMTimer"},
            {"auto convert/save old states", "StateAutoConvert"},
            {"reduce input latency", "JoySleep"},
            {"doubleclick toggles borderless", "DblClickBorderless"},
            {"save full rom path in state", "StateRomPath"},
            {"PNG screenshots (off: BMP)", "ScreenshotPNG"}},
           {&S::StayOnTop, &S::FrameRate, &S::StartOpen, &S::Sleep, &S::PauseOnDefocus, &S::CheatAutoSave,
            &S::LoadRomWarnings, &S::Pitch, &S::RecordMovie, &S::RecordHalfSpeed, &S::BOpendialog, &S::MMTimer,
            &S::StateAutoConvert, &S::JoySleep, &S::DblClickBorderless, &S::StateRomPath, &S::ScreenshotPNG},
           2);
    inert("CheckMMTimer", "No effect on Linux: its timers are fine-grained already.");
    // The recent list is always kept up to date, so this has nothing to do.
    QCheckBox* freeze = check(l, "freeze recent roms menu", nullptr, nullptr);
    freeze->setEnabled(false);
    l->setRowStretch(l->rowCount(), 1);
}

void TFormcontrol::buildgraphics()
{
    QGridLayout* l;
    page(tabs, "Graphics", l);
    using S = settingsblock;
    l->addWidget(radiogroup("show border", "Border", &S::Border,
                            {"Disabled", "only SGB border", "SGB or BMP file", "always BMP file"}, 2),
                 0, 0, 1, -1);
    QGridLayout* bl;
    QGroupBox* borders = box("border BMP file: DMG, GBC", bl);
    QLineEdit* pictures[2] = {edit("Background", &S::Background), edit("BackgroundGBC", &S::BackgroundGBC)};
    for (int i = 0; i < 2; ++i) {
        auto* dots = new QPushButton("...");
        dots->setObjectName(i ? "ButtonBrowseGBC" : "ButtonBrowse");
        dots->setMaximumWidth(40);
        bl->addWidget(pictures[i], i, 0);
        bl->addWidget(dots, i, 1);
        QLineEdit* target = pictures[i];
        connect(dots, &QPushButton::clicked, this, [this, target] { browse(target); });
    }
    l->addWidget(borders, 1, 0, 1, -1);
    checks(l,
           {{"disable SGB colors", "SGBnocolors"},
            {"report a picture back end that fails to start", "DDrawWarning"},
            {"full screen at its own size (below)", "DDrawFS"},
            {"Mix current and last frame", "Blend"},
            {"triple buffering (Windows only)", "TripleBuffer"}},
           {&S::SGBnocolors, &S::DDrawWarning, &S::DDrawFS, &S::Blend, &S::TripleBuffer}, 3);
    inert("CheckTripleBuffer", "No effect on Linux: Qt and OpenGL choose the buffering.");

    QGridLayout* ol;
    QGroupBox* output = box("output", ol);
    // The stored text must match an item exactly, case included, for showbound to select it.
    gfxout = combotext("GfxOut", &S::GfxOut);
    gfxout->addItem("auto");
    for (const toutputclass& o : registeredoutputs())
        gfxout->addItem(QString::fromStdString(o.name));
    ol->addWidget(new QLabel("picture back end:"), 0, 0);
    ol->addWidget(gfxout, 0, 1);
    ol->addWidget(new QLabel("vsync:"), 0, 2);
    ol->addWidget(combo("VSync", &S::VSync,
                        {"auto", "1 frame/vblank", "1 frame/2 vblanks", "1 frame/3 vblanks", "Vsync disabled",
                         "timed wait for vblank", "1 frame/vblank if 60 Hz"}),
                  0, 3);
    // Items are indexed 0 to 4; filldialog turns a stored bit count into one of these indexes
    // first.
    bpp = combo("bpp", &S::bpp, {"auto", "8", "16", "24", "32"});
    ol->addWidget(new QLabel("bits per pixel:"), 1, 0);
    ol->addWidget(bpp, 1, 1);
    auto* fullscreen = new QHBoxLayout;
    fullscreen->addWidget(edit("DDrawFSWidth", &S::DDrawFSWidth));
    fullscreen->addWidget(new QLabel("x"));
    fullscreen->addWidget(edit("DDrawFSHeight", &S::DDrawFSHeight));
    fullscreen->addWidget(new QLabel("Hz"));
    fullscreen->addWidget(edit("DDrawFSHz", &S::DDrawFSHz));
    ol->addWidget(new QLabel("full screen size:"), 1, 2);
    ol->addLayout(fullscreen, 1, 3);
    ol->addWidget(new QLabel("stretch (Windows only):"), 2, 0);
    ol->addWidget(combo("DDrawBB", &S::DDrawBB, {"blurry", "blocky"}), 2, 1);
    ol->addWidget(new QLabel("doubler:"), 2, 2);
    ol->addWidget(combo("Doubler", &S::Doubler, {"off", "blocky", "100% scanlines", "50% scanlines"}), 2, 3);
    l->addWidget(output, l->rowCount(), 0, 1, -1);
    inert("EditDDrawFSHz", "No effect on Linux: the display keeps its refresh rate.");
    inert("ComboIntDDrawBB", "No effect on Linux: the picture back end scales the picture itself.");

    QGridLayout* cl;
    QGroupBox* lcd = box("GBC LCD colors", cl);
    cl->addWidget(check(nullptr, "enable", "LCDcolors", &S::LCDcolors), 0, 0);
    // saturation 0..20 stands for ColorSaturation 0 to 1 in steps of 0.05, gamma 10..30 for Gamma
    // 1.0 to 3.0 in steps of 0.1.
    saturation = track(nullptr, nullptr, 0, 20);
    saturation->setObjectName("TrackColorSaturation");
    gamma = track(nullptr, nullptr, 10, 30);
    gamma->setObjectName("TrackGamma");
    gammalabel = new QLabel;
    cl->addWidget(new QLabel("color"), 0, 1);
    cl->addWidget(saturation, 0, 2);
    cl->addWidget(new QLabel("Gamma"), 1, 1);
    cl->addWidget(gamma, 1, 2);
    cl->addWidget(gammalabel, 1, 3);
    auto* whitepoint = new QPushButton("white point...");
    whitepoint->setObjectName("ButtonWhitepoint");
    cl->addWidget(whitepoint, 0, 3);
    connect(gamma, &QSlider::valueChanged, this,
            [this](int v) { gammalabel->setText(QString::number(v / 10.0, 'f', 2)); });
    connect(whitepoint, &QPushButton::clicked, this, &TFormcontrol::pickwhitepoint);
    l->addWidget(lcd, l->rowCount(), 0, 1, -1);
    l->setRowStretch(l->rowCount(), 1);
}

void TFormcontrol::buildsystem()
{
    QGridLayout* l;
    page(tabs, "System", l);
    using S = settingsblock;
    l->addWidget(radiogroup("System", "SystemMode", &S::SystemMode,
                            {"Gameboy", "Gameboy Color", "Super Gameboy", "automatic, prefer GBC",
                             "automatic, prefer SGB", "SGB + GBC", "GBC + initial SGB border"},
                            2),
                 0, 0, 1, -1);
    checks(l,
           {{"detect GB pocket / SGB2", "DetectGBP"},
            {"detect GBC on GBA", "DetectGBA"},
            {"fast SGB transfers", "fastSGB"},
            {"bootroms enabled", "BootromEnabled"},
            {"GBC colours for DMG games chosen by keys held at power-on", "GbcPaletteKeys"}},
           {&S::DetectGBP, &S::DetectGBA, &S::fastSGB, &S::BootromEnabled, &S::GbcPaletteKeys}, 2);
    int row = l->rowCount();
    l->addWidget(new QLabel("DMG bootrom:"), row, 0);
    l->addWidget(edit("DmgBootRom", &S::DmgBootRom), row, 1);
    l->addWidget(new QLabel("GBC bootrom:"), row + 1, 0);
    l->addWidget(edit("CgbBootRom", &S::CgbBootRom), row + 1, 1);
    rtclegacy = check(l, "Save RUX legacy RTC  files", "RTCLegacy", &S::RTCLegacy);
    rtcvba = check(l, "Save RTC in SAV file (VBA compatible)", "RTCVBA", &S::RTCVBA);
    // The clock must be saved one way or the other.
    connect(rtclegacy, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            rtcvba->setChecked(true);
    });
    connect(rtcvba, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            rtclegacy->setChecked(true);
    });
    l->setRowStretch(l->rowCount(), 1);
}

void TFormcontrol::builddebug()
{
    QGridLayout* l;
    page(tabs, "Debug", l);
    using S = settingsblock;
    checks(l,
           {{"Start in debugger", "StartDebug"},
            {"pressing Esc shows debugger", "DebugEsc"},
            {"small GB screen in debugger", "DebugScreen"},
            {"lowercase disassembler", "DebugLowercase"},
            {"Register checkboxes can be toggled", "RegClick"},
            {"GB CPU usage meter", "CpuMeter"},
            {"lowercase hex", "DebugHexLower"},
            {"show counted clocks", "DebugCountedClocks"},
            {"rgbds syntax", "DebugRgbdsSyntax"}},
           {&S::StartDebug, &S::DebugEsc, &S::DebugScreen, &S::DebugLowercase, &S::RegClick, &S::CpuMeter,
            &S::DebugHexLower, &S::DebugCountedClocks, &S::DebugRgbdsSyntax},
           2);
    l->addWidget(radiogroup("data cursor follows", "DataFollow", &S::DataFollow,
                            {"none", "code cursor", "BC", "DE", "HL", "PC"}, 3),
                 l->rowCount(), 0, 1, -1);
    QGridLayout* gl;
    QGroupBox* style = box("GUI style", gl);
    fontdense = track("DebugFontDense", &S::DebugFontDense, 0, 6);
    fontdenselabel = new QLabel;
    connect(fontdense, &QSlider::valueChanged, fontdenselabel, qOverload<int>(&QLabel::setNum));
    gl->addWidget(new QLabel("whitespace reduction"), 0, 0);
    gl->addWidget(fontdense, 0, 1);
    gl->addWidget(fontdenselabel, 0, 2);
    auto* font = new QPushButton("Font...");
    font->setObjectName("ButtonFont");
    gl->addWidget(font, 1, 0);
    connect(font, &QPushButton::clicked, this, &TFormcontrol::pickfont);
    auto* colourcombo = new QComboBox;
    colourcombo->setObjectName("ComboDebugColour");
    for (const char* name : debugcolournames)
        colourcombo->addItem(name);
    // Starts with no item chosen, showing the placeholder; each activation opens the colour picker
    // for the chosen item.
    colourcombo->setCurrentIndex(-1);
    colourcombo->setPlaceholderText("colors");
    gl->addWidget(colourcombo, 1, 1);
    connect(colourcombo, &QComboBox::activated, this, &TFormcontrol::pickdebugcolour);
    l->addWidget(style, l->rowCount(), 0, 1, -1);
    l->setRowStretch(l->rowCount(), 1);
}

void TFormcontrol::buildexceptions()
{
    QGridLayout* l;
    page(tabs, "Exceptions", l);
    using S = settingsblock;
    QWidget* uninit =
        radiogroup("Uninitialized RAM", "UninitedWRAM", &S::UninitedWRAM, {"close to reality", "fill with value:", "Random filled"});
    // radiogroup pushed its binding last, so back() holds the button group just made.
    QButtonGroup* fill = bindings.back().group;
    auto* uninitlayout = static_cast<QGridLayout*>(uninit->layout());
    QLineEdit* value = edit("WRAMinitvalue", &S::WRAMinitvalue);
    value->setMaximumWidth(50);
    // The fill value goes in row 1, column 1 of the group's own grid, the break box in row 3,
    // column 0.
    uninitlayout->addWidget(value, 1, 1);
    uninitlayout->addWidget(check(nullptr, "break on read (reset)", "DebugWRAMbreak", &S::DebugWRAMbreak), 3, 0);
    l->addWidget(uninit, 0, 0);
    // The fill choice and its value; the break stays free.
    for (QAbstractButton* b : fill->buttons())
        troubleshootingcontrols.push_back(b);
    troubleshootingcontrols.push_back(value);

    QGridLayout* ml;
    QGroupBox* mbc = box("MBC", ml);
    ml->addWidget(check(nullptr, "break on access", "DebugSramBreak", &S::DebugSramBreak), 0, 0);
    ml->addWidget(check(nullptr, "break on nonstandard writes", "DebugMBCaddr", &S::DebugMBCaddr), 1, 0);
    QCheckBox* sramd = check(nullptr, "emulate locked ram (as in reality)", "EmulateSramD", &S::EmulateSramD);
    ml->addWidget(sramd, 2, 0);
    l->addWidget(mbc, 0, 1);

    QGridLayout* hl;
    QGroupBox* halt = box("Halt+ints disabled bug", hl);
    QCheckBox* haltbug = check(nullptr, "emulate (as in reality)", "EmulateHaltBug", &S::EmulateHaltBug);
    hl->addWidget(haltbug, 0, 0);
    hl->addWidget(check(nullptr, "Break", "DebugHaltBugBreak", &S::DebugHaltBugBreak), 1, 0);
    l->addWidget(halt, 1, 0);
    QGridLayout* vl;
    QGroupBox* vram = box("Inaccessible VRAM", vl);
    QCheckBox* inacc = check(nullptr, "emulate (as in reality)", "EmulateInaccVRAM", &S::EmulateInaccVRAM);
    vl->addWidget(inacc, 0, 0);
    vl->addWidget(check(nullptr, "Break on access", "DebugVRAMbreak", &S::DebugVRAMbreak), 1, 0);
    l->addWidget(vram, 1, 1);

    QGridLayout* others = checks(l,
           {{"break on disabling LCD outside vblank", "DebugDisableLCD"},
            {"break on ram echo (E000-FDFF) access", "DebugEcho"},
            {"break on ld b,b (40h)", "DebugSrcBrk"},
            {"10 sprites per line limit (as in reality)", "SpriteLimit"},
            {"break on 16 bits inc/dec in FE00-FE9F", "DebugInc16OAMBreak"},
            {"break on SGB transfer start", "DebugSgbStartBreak"}},
           {&S::DebugDisableLCD, &S::DebugEcho, &S::DebugSrcBrk, &S::SpriteLimit, &S::DebugInc16OAMBreak,
            &S::DebugSgbStartBreak},
           2);
    QWidget* accurate = radiogroup("Accurate emulation", "PDMode", &S::PDMode,
                                   {"Emulate as in reality", "Troubleshoot broken PD roms"}, 2);
    // Kept so its clicks can drive setpdcontrols.
    pdmode = bindings.back().group;
    auto* al = static_cast<QGridLayout*>(accurate->layout());
    QCheckBox* cartmode = check(nullptr, "cart troubleshooting mode", "PDCartMode", &S::PDCartMode);
    QCheckBox* palpd = check(nullptr, "initialize GBC pal with 4 greys", "GBCpalPD", &S::GBCpalPD);
    al->addWidget(cartmode, 1, 0);
    al->addWidget(palpd, 1, 1);
    l->addWidget(accurate, l->rowCount(), 0, 1, -1);
    troubleshootingcontrols.insert(troubleshootingcontrols.end(),
                                   {sramd, haltbug, inacc, cartmode, palpd, others->itemAtPosition(1, 1)->widget()});
    // idClicked fires only for user clicks; id 0 is "Emulate as in reality", any other id means
    // troubleshooting.
    connect(pdmode, &QButtonGroup::idClicked, this, [this](int id) { setpdcontrols(id != 0, true); });
    l->setRowStretch(l->rowCount(), 1);
}

void TFormcontrol::buildbuttons(QGridLayout* into)
{
    auto* okbutton = new QPushButton("&OK");
    auto* cancelbutton = new QPushButton("&Cancel");
    auto* applybutton = new QPushButton("Apply");
    auto* defaultsbutton = new QPushButton("Defaults");
    okbutton->setObjectName("ButtonOK");
    cancelbutton->setObjectName("ButtonCancel");
    applybutton->setObjectName("ButtonApply");
    defaultsbutton->setObjectName("ButtonDefaults");
    okbutton->setDefault(true);
    // Column 0 stretches, pushing the four buttons to the right edge.
    into->setColumnStretch(0, 1);
    into->addWidget(okbutton, 1, 1);
    into->addWidget(cancelbutton, 1, 2);
    into->addWidget(applybutton, 1, 3);
    into->addWidget(defaultsbutton, 1, 4);
    connect(okbutton, &QPushButton::clicked, this, &TFormcontrol::ok);
    connect(cancelbutton, &QPushButton::clicked, this, &TFormcontrol::cancel);
    connect(applybutton, &QPushButton::clicked, this, [this] { apply(); });
    connect(defaultsbutton, &QPushButton::clicked, this, &TFormcontrol::defaults);
}

// --- filling and reading ---------------------------------------------------------------

void TFormcontrol::opendialog()
{
    // loadsettings runs before filldialog, so the controls show savedsettings as they are at
    // opening.
    loadsettings();
    filldialog();
    // Set before show, because changing window flags on a shown Qt window hides it.
    setWindowFlag(Qt::WindowStaysOnTopHint, activesettings.StayOnTop);
    show();
    raise();
    activateWindow();
}

void TFormcontrol::showbound()
{
    settingsblock& s = savedsettings;
    // Reads only savedsettings, the block this dialog edits; every binding's kind decides which
    // member pointer and control type apply.
    for (const tbinding& b : bindings) {
        switch (b.kind) {
        case tbinding::flag:
            static_cast<QCheckBox*>(b.control)->setChecked(s.*b.flagvar);
            break;
        case tbinding::text:
            static_cast<QLineEdit*>(b.control)->setText(QString::fromStdString(s.*b.textvar));
            break;
        case tbinding::integer:
            static_cast<QSlider*>(b.control)->setValue(s.*b.intvar);
            break;
        case tbinding::combotext: {
            auto* c = static_cast<QComboBox*>(b.control);
            c->setCurrentIndex(c->findText(QString::fromStdString(s.*b.textvar), Qt::MatchExactly | Qt::MatchCaseSensitive));
            break;
        }
        case tbinding::comboindex: {
            auto* c = static_cast<QComboBox*>(b.control);
            int32_t v = s.*b.intvar;
            // An index outside the items shows no selection, and storebound then keeps the stored
            // value.
            c->setCurrentIndex(v >= 0 && v < c->count() ? v : -1);
            break;
        }
        case tbinding::radios: {
            QAbstractButton* match = b.group->button(s.*b.intvar);
            // A value no button stands for leaves them all unchecked.
            b.group->setExclusive(false);
            for (QAbstractButton* button : b.group->buttons())
                button->setChecked(button == match);
            b.group->setExclusive(true);
            break;
        }
        }
    }
}

void TFormcontrol::storebound()
{
    settingsblock& s = savedsettings;
    for (const tbinding& b : bindings) {
        switch (b.kind) {
        case tbinding::flag:
            s.*b.flagvar = static_cast<QCheckBox*>(b.control)->isChecked();
            break;
        case tbinding::text:
            // The text is cut to maxsettingtext bytes.
            s.*b.textvar = static_cast<QLineEdit*>(b.control)->text().toStdString().substr(0, maxsettingtext);
            break;
        case tbinding::integer:
            s.*b.intvar = static_cast<QSlider*>(b.control)->value();
            break;
        case tbinding::combotext:
            s.*b.textvar = static_cast<QComboBox*>(b.control)->currentText().toStdString();
            break;
        case tbinding::comboindex:
            // With no selection the setting stays as it was, so a value no item stands for
            // survives a save.
            if (static_cast<QComboBox*>(b.control)->currentIndex() >= 0)
                s.*b.intvar = static_cast<QComboBox*>(b.control)->currentIndex();
            break;
        case tbinding::radios:
            // Same for radio groups: no checked button keeps the stored value.
            if (b.group->checkedId() >= 0)
                s.*b.intvar = b.group->checkedId();
            break;
        }
    }
}

void TFormcontrol::filldialog()
{
    settingsblock& s = savedsettings;
    // bpp may be stored as a bit count; shifting by 3 turns 8, 16, 24 and 32 into the item indexes
    // 1 to 4, while 0 to 4 pass unchanged. This must come before showbound.
    if (s.bpp > 4)
        s.bpp >>= 3;
    // updating stays set while the controls are filled so their change handlers do not store
    // colours or toggle the off colour.
    updating = true;
    showbound();
    rebuildschemes();
    showsamplerate();
    colours.load(s);
    colours.editshade = -1;
    selectcombo->setCurrentIndex(0);
    colours.selectgroups(0);
    schemes->setCurrentIndex(-1);
    colours.propagate = true;
    // This also sets the sound volume through showvolume when the value changes; showvolume is
    // called again below for the case where no signal came.
    volume->setValue(s.Volume);
    // setValue emits nothing when the value is unchanged, so labels tied to sliders are set
    // directly.
    latencylabel->setNum(latency->value());
    // Speed 1.0 shows "0", real speed; filledframerate keeps the exact text so readdialog can tell
    // whether the user changed it.
    filledframerate = s.Speed == 1.0 ? QString("0") : formatnumber(s.Speed * gbframerate, 1, 4);
    framerate->setText(filledframerate);
    // Gamma 2.2 gives slider 22, ColorSaturation 0.5 gives slider 10.
    gamma->setValue(static_cast<int>(std::lround(s.Gamma * 10)));
    gammalabel->setText(QString::number(gamma->value() / 10.0, 'f', 2));
    saturation->setValue(static_cast<int>(std::lround(s.ColorSaturation * 20)));
    undelayed->setText(formatnumber(s.UndelayedSpeed, 0, 3));
    mbc7->setText(QString::number(s.MBC7Joystick));
    fontdenselabel->setNum(fontdense->value());
    updating = false;
    showcolourcontrols();
    showjoystatus();
    showvolume();
    // byclick false only enables or disables the troubleshooting controls, never resets them.
    setpdcontrols(s.PDMode != 0, false);
    // From here on, clicks on the accuracy group act.
    dialogfilled = true;
}

void TFormcontrol::showsamplerate()
{
    double rate = savedsettings.Samplerate;
    for (size_t i = 0; i < std::size(standardrates); ++i)
        if (rate == standardrates[i]) {
            rates[i]->setChecked(true);
            customrateedit->clear();
            return;
        }
    customrate->setChecked(true);
    customrateedit->setText(formatnumber(rate, 0, 7));
}

bool TFormcontrol::readdialog()
{
    // Numbers first, so that a typing error stores nothing at all.
    double rate = 0, undelayedspeed = 0;
    // If no standard button is checked, rate stays 0.
    for (size_t i = 0; i < std::size(standardrates); ++i)
        if (rates[i]->isChecked())
            rate = standardrates[i];
    // A custom rate is only checked for being a number; 0 or a negative value passes.
    if (customrate->isChecked() && !parsenumber(customrateedit->text(), rate)) {
        owner.showmessage("'" + customrateedit->text().toStdString() + "' is not a valid floating point value",
                          "Error");
        return false;
    }
    if (!parsenumber(undelayed->text(), undelayedspeed)) {
        owner.showmessage("'" + undelayed->text().toStdString() + "' is not a valid floating point value", "Error");
        return false;
    }
    settingsblock& s = savedsettings;
    storebound();
    // A standard button or the custom choice stores the rate; with neither checked, Samplerate is
    // kept.
    if (rate > 0 || customrate->isChecked())
        s.Samplerate = rate;
    colours.save(s);
    s.Volume = volume->value();
    // The edit shows the speed rounded: untouched, it keeps the exact value.
    if (framerate->text() != filledframerate) {
        double fps = 0;
        // Unparsable text or a result that is not above zero (NaN included) falls back to Speed
        // 1.0: "0" gives 1.0, and twice gbframerate gives 2.0.
        if (!parsenumber(framerate->text(), fps))
            fps = 0;
        s.Speed = fps / gbframerate;
        if (!(s.Speed > 0))
            s.Speed = 1.0;
    }
    s.UndelayedSpeed = undelayedspeed;
    s.MBC7Joystick = parseint(mbc7->text());
    s.Gamma = gamma->value() / 10.0;
    s.ColorSaturation = saturation->value() / 20.0;
    owner.savewindowpos();
    return true;
}

// --- buttons ------------------------------------------------------------------------------

bool TFormcontrol::apply()
{
    // The window's size belongs to the main window, not to this dialog.
    savedsettings.Width = activesettings.Width;
    savedsettings.Height = activesettings.Height;
    // A number error stops apply before anything is activated, and ok then leaves the window open.
    if (!readdialog())
        return false;
    activatesettings();
    owner.loop().applysettings(true);
    owner.savewindowpos();
    // A write failure is reported, yet apply still returns true because the settings are already
    // in effect.
    std::string failure = writesettings();
    if (!failure.empty())
        owner.showmessage(failure, "error");
    return true;
}

void TFormcontrol::ok()
{
    if (apply())
        hide();
}

// Nothing of the dialog reaches the running program; the volume, which the
// sound followed while the slider moved, goes back to what is in effect.
void TFormcontrol::cancel()
{
    owner.loop().sound.setvolume(activesettings.Volume);
    hide();
}

void TFormcontrol::closeEvent(QCloseEvent* event)
{
    // Ignoring the close turns the window's close button into Cancel: the dialog is only hidden,
    // so opendialog can show it again.
    event->ignore();
    cancel();
}

void TFormcontrol::defaults()
{
    if (!owner.question("Go back to default options, Are you sure?", "default", true))
        return;
    // Defaults go into savedsettings and the controls only; nothing takes effect until Apply or
    // OK.
    setdefaults(savedsettings);
    filldialog();
}

// --- special controls -----------------------------------------------------------------------

void TFormcontrol::showvolume()
{
    int v = volume->value();
    // v runs 0..100 and the label shows (v - 100) / 25 * 6 dB: 100 gives 0.0, 75 gives -6.0, 50
    // gives -12.0, and 0 shows "-inf".
    volumelabel->setText(v == 0 ? QString("-inf") : QString::number((v - 100) / 25.0 * 6, 'f', 1));
    // Applied live while the slider moves; cancel puts the active volume back.
    owner.loop().sound.setvolume(v);
}

uint32_t TFormcontrol::typedcolour() const
{
    uint32_t c = 0;
    // Each channel edit's number, converted by tcoloredit::taken for the current mode, fills one
    // byte, red lowest; text that is not a whole number counts as 0.
    for (int k = 0; k < 3; ++k)
        c |= static_cast<uint32_t>(tcoloredit::taken(parseint(channeledit[k]->text()), fivebitmode)) << (8 * k);
    return c;
}

void TFormcontrol::colourtyped()
{
    if (updating)
        return;
    colours.selectcolour(typedcolour(), colours.editshade, colours.editgroup);
    showcolourcontrols();
}

void TFormcontrol::showcolourcontrols()
{
    // updating blocks the slider, edit and off-box handlers from storing anything while values are
    // set here.
    updating = true;
    uint32_t c = colours.current();
    for (int k = 0; k < 3; ++k) {
        int channel = (c >> (8 * k)) & 0xFF;
        channelslider[k]->setValue(channel);
        channeledit[k]->setText(QString::number(tcoloredit::shown(channel, fivebitmode)));
    }
    // A negative colour, an unset entry, gets only a border; the selected box gets a thick
    // highlight border.
    auto paint = [this](QPushButton* b, int32_t colour, bool selected) {
        QString border = selected ? "3px solid palette(highlight)" : "1px solid palette(mid)";
        b->setStyleSheet(colour < 0 ? QString("border: %1").arg(border)
                                    : QString("background: %1; border: %2")
                                          .arg(settingcolour(static_cast<uint32_t>(colour)).name(), border));
    };
    for (int n = 0; n < 4; ++n)
        paint(shadebox[n], colours.editcolours[colours.editgroup + n], colours.editshade == n);
    int32_t off = colours.editcolours[tcoloredit::offindex];
    paint(offbox, off, colours.editshade == tcoloredit::offshade);
    offcolour->setChecked(off >= 0);
    updating = false;
}

void TFormcontrol::rebuildschemes()
{
    std::vector<std::string>& list = savedsettings.colorschemes;
    // An empty list is filled with the presets and kept in savedsettings, so combo indexes always
    // match list indexes, which choosescheme, addscheme and deletescheme rely on.
    if (list.empty())
        list = presetschemes();
    schemes->clear();
    for (const std::string& text : list) {
        tcolorscheme scheme;
        // Unparsable entries still get a "-" item, which keeps the indexes aligned.
        schemes->addItem(parsecolorscheme(text, scheme) ? QString::fromStdString(scheme.name) : QString("-"));
    }
}

void TFormcontrol::choosescheme(int index)
{
    const std::vector<std::string>& list = savedsettings.colorschemes;
    if (index < 0 || index >= static_cast<int>(list.size()))
        return;
    if (colours.applyscheme(list[index]))
        showcolourcontrols();
}

void TFormcontrol::addscheme()
{
    std::string name = askname(schemes->currentText().toStdString());
    // An empty name, which cancelling the input dialog also gives, does nothing.
    if (name.empty())
        return;
    std::string text = colours.makescheme(name);
    std::vector<std::string>& list = savedsettings.colorschemes;
    QString wanted = QString::fromStdString(name);
    int at = -1;
    // Names compare case-insensitively: with "Grey" stored, entering "grey" replaces that entry
    // instead of adding a second one.
    for (int i = 0; i < static_cast<int>(list.size()) && at < 0; ++i) {
        tcolorscheme scheme;
        if (parsecolorscheme(list[i], scheme) &&
            QString::fromStdString(scheme.name).compare(wanted, Qt::CaseInsensitive) == 0)
            at = i;
    }
    if (at >= 0)
        list[at] = text;
    else {
        list.push_back(text);
        at = static_cast<int>(list.size()) - 1;
    }
    // Rebuilding clears the combo, so the new or replaced entry is selected again afterwards.
    rebuildschemes();
    schemes->setCurrentIndex(at);
}

void TFormcontrol::deletescheme()
{
    int index = schemes->currentIndex();
    std::vector<std::string>& list = savedsettings.colorschemes;
    if (index < 0 || index >= static_cast<int>(list.size()))
        return;
    list.erase(list.begin() + index);
    rebuildschemes();
}

std::string TFormcontrol::askname(const std::string& proposed)
{
    return QInputDialog::getText(this, "name", "enter name of color scheme", QLineEdit::Normal,
                                 QString::fromStdString(proposed))
        .toStdString();
}

// With no selection, player 0 is used.
int TFormcontrol::player() const { return std::max(0, players->currentIndex()); }

void TFormcontrol::showjoystatus()
{
    int32_t id = savedsettings.joysticknum[player()];
    // joysticknum holds the controller id plus 1, with 0 meaning none, so controller id 0 is
    // stored and shown as 1.
    joystatus->setText(id >= 1 ? "configured, ID " + QString::number(id) : QString());
}

void TFormcontrol::configurejoypad(bool controller)
{
    // With extra buttons, the actions from joybuttoncount to joyactioncount - 1; otherwise 0 to
    // joybuttoncount - 1. Skipped actions store -1.
    int first = extrabuttons->isChecked() ? joybuttoncount : 0;
    int count = extrabuttons->isChecked() ? joyactioncount - joybuttoncount : joybuttoncount;
    std::vector<int32_t> codes;
    int id = -1;
    if (capturecodes(controller, first, count, codes, id)) {
        int p = player();
        for (int i = 0; i < count && i < static_cast<int>(codes.size()); ++i)
            (controller ? savedsettings.joybuttons : savedsettings.joykeys)[p][first + i] = codes[i];
        if (controller)
            savedsettings.joysticknum[p] = id + 1;
    }
    showjoystatus();
}

bool TFormcontrol::capturecodes(bool controller, int first, int count, std::vector<int32_t>& codes,
                                int& controllerid)
{
    TFormjoyconfig dialog(systemclock(), controller, first, count, this);
    // Runs the capture dialog modally; codes and id are only changed when it was accepted.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    codes = dialog.codes;
    controllerid = dialog.controllerid;
    return true;
}

void TFormcontrol::clearcontroller()
{
    int p = player();
    savedsettings.joysticknum[p] = 0;
    // Every button code of the player is set to 255.
    std::fill(std::begin(savedsettings.joybuttons[p]), std::end(savedsettings.joybuttons[p]), 255);
    showjoystatus();
}

void TFormcontrol::browse(QLineEdit* target)
{
    std::string proposed = target->text().toStdString();
    // A bare file name starts the file dialog in the program folder; a path containing '/' passes
    // an empty folder.
    std::string folder = proposed.find('/') == std::string::npos ? programfolder() : std::string();
    std::string chosen = owner.opendialog("", folder, "Bitmap files|*.BMP|All files|*");
    if (!chosen.empty())
        target->setText(QString::fromStdString(chosen));
}

bool TFormcontrol::pickcolour(int32_t& colour)
{
    QColor chosen = QColorDialog::getColor(settingcolour(static_cast<uint32_t>(colour)), this);
    // A cancelled colour dialog returns an invalid colour, which leaves colour unchanged.
    if (!chosen.isValid())
        return false;
    colour = static_cast<int32_t>(fromqcolour(chosen));
    return true;
}

// The colour and font pickers write savedsettings directly, not through readdialog.
void TFormcontrol::pickwhitepoint() { pickcolour(savedsettings.ColorWhitepoint); }

void TFormcontrol::pickdebugcolour(int item)
{
    if (item >= 0 && item < static_cast<int>(std::size(debugcolours)))
        pickcolour(savedsettings.*debugcolours[item]);
}

void TFormcontrol::pickfont()
{
    QFont current(QString::fromStdString(savedsettings.DebugFont), savedsettings.DebugFontSize);
    bool ok = false;
    QFont chosen = QFontDialog::getFont(&ok, current, this, "Font", QFontDialog::MonospacedFonts);
    if (!ok)
        return;
    savedsettings.DebugFont = chosen.family().toStdString().substr(0, maxsettingtext);
    savedsettings.DebugFontSize = chosen.pointSize();
}

// The accuracy switches are only for troubleshooting broken programs;
// going back to "as in reality" puts them back at once.
void TFormcontrol::setpdcontrols(bool troubleshooting, bool byclick)
{
    // Clicks before the first filldialog are ignored.
    if (byclick && !dialogfilled)
        return;
    for (QWidget* w : troubleshootingcontrols)
        w->setEnabled(troubleshooting);
    // Only a click back to "as in reality" goes further; turning troubleshooting on just enables
    // the controls.
    if (!byclick || troubleshooting)
        return;
    // Reading first keeps the user's other edits, which filldialog would otherwise replace with
    // savedsettings; a number error stops here, before any reset.
    if (!readdialog())
        return;
    resetaccuracysettings(savedsettings);
    filldialog();
}
