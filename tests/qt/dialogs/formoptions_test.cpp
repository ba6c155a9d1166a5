// The options dialog against the settings it edits: what Apply makes of
// the controls (in the running program and in rux.ini), what Cancel and
// Defaults leave alone, and the editors that need code of their own.
#include <QButtonGroup>
#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/qt/dialogs/formjoyconfig.h"
#include "platform/qt/dialogs/formoptions.h"
#include "tests/frontend/fakeclock.h"
#include "tests/qt/fgbfixture.h"

namespace {

// The dialog with its small system dialogs answered by the test.
class testcontrol : public TFormcontrol {
public:
    using TFormcontrol::TFormcontrol;
    // Returned by every askname call, whatever the prompt, so a test sets it before clicking Add;
    // an empty name is a valid answer.
    std::string name;                      // what the name box returns
    // Copied into the dialog's codes on every capture, even a cancelled one, so a test can show
    // that the dialog drops a cancelled result.
    std::vector<int32_t> captured;         // what the capture dialog returns
    // Handed back as controllerid; -1 until a test sets it.
    int capturedcontroller = -1;
    // When set, capturecodes returns false, as a cancelled capture dialog would.
    bool capturecancelled = false;
    // The range the options dialog asked for on its last capture; both stay -1 until the first
    // one.
    int capturefirst = -1, capturecount = -1;

protected:
    std::string askname(const std::string&) override { return name; }
    // Records which slots the dialog wants, fills both outputs from the fields above and reports
    // success unless a cancel is set.
    bool capturecodes(bool, int first, int count, std::vector<int32_t>& codes, int& controllerid) override
    {
        capturefirst = first;
        capturecount = count;
        codes = captured;
        controllerid = capturedcontroller;
        return !capturecancelled;
    }
};

// Reads the whole file in binary, so tests can compare it byte for byte or search for a complete
// ini line.
std::string filetext(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts from defaults before loading, so a key that is missing from the file reads back as its
// default.
settingsblock fromfile()
{
    settingsblock s;
    setdefaults(s);
    loadsettingsfrom(settingspath(), s);
    return s;
}

class optionstest : public fgbtest {
public:
    // The window on `settings`, and the dialog opened as its menu opens it.
    testcontrol& showdialog()
    {
        // open() writes `settings` to the file first, so the dialog opens on exactly what the test
        // put there.
        testfgb& w = open();
        dialog = std::make_unique<testcontrol>(w);
        dialog->opendialog();
        settle();
        return *dialog;
    }
    // A missing control is a non-fatal failure: the test goes on, and the caller gets null and has
    // to check it.
    template <class T> T* control(const char* name)
    {
        T* c = dialog->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    void click(const char* name)
    {
        // A missing button is not clicked, but the events are still settled.
        if (auto* b = control<QAbstractButton>(name))
            b->click();
        settle();
    }
    void type(const char* name, const char* text)
    {
        if (auto* e = control<QLineEdit>(name)) {
            // setText alone does not emit textEdited, because Qt sends that signal only for user
            // edits; it is emitted by hand so that the dialog's edit handlers run as if the text
            // were typed.
            e->setText(text);
            emit e->textEdited(text);
        }
    }

    // The dialog was built on the window, so it is destroyed here, before the base destructor
    // resets the window.
    ~optionstest() override { dialog.reset(); }

protected:
    std::unique_ptr<testcontrol> dialog;
};

TEST_F(optionstest, TheMenuItemOpensTheDialogOnTheFileContents)
{
    // Written to the file by open(); the in-memory change below happens only after that.
    settings.MaxSkip = 6;
    testfgb& w = open();
    savedsettings.MaxSkip = 2;  // edited but never written: the dialog shows the file
    trigger("mnuoptions");
    auto* shown = w.findChild<TFormcontrol*>("Formcontrol");
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->windowTitle(), "rux control panel");
    // 6 and not 2: the dialog reads the file and ignores the window's unsaved settingsblock.
    EXPECT_EQ(shown->findChild<QSlider*>("TrackMaxSkip")->value(), 6);
}

// --- Apply: one control of each kind, and the fields handled by hand ------------------

struct tedit {
    // Label for SCOPED_TRACE, so a failure names its case.
    const char* what;
    // Changes exactly one setting through the dialog.
    std::function<void(optionstest&)> change;
    // True when a settingsblock holds the changed value; it is also checked before the change, so
    // a case that changes nothing fails.
    std::function<bool(const settingsblock&)> holds;
    // Expected as a whole line in the written file.
    const char* iniline;
};

// The frame-rate cases follow the display rule seen below: speed 2 shows 119.455, so typing
// 29.86375028 (a quarter of that) gives speed 0.5. The gamma slider counts in tenths (25 gives
// 2.5). Colours store red in the low byte, so red 255 with green and blue 0 gives 0x0000FF.
const tedit edits[] = {
    {"check box", [](optionstest& t) { t.click("CheckFrameRate"); },
     [](const settingsblock& s) { return s.FrameRate; }, "FrameRate=1"},
    {"screenshots as BMP", [](optionstest& t) { t.click("CheckScreenshotPNG"); },
     [](const settingsblock& s) { return !s.ScreenshotPNG; }, "ScreenshotPNG=0"},
    {"slider", [](optionstest& t) { t.control<QSlider>("TrackMaxSkip")->setValue(7); },
     [](const settingsblock& s) { return s.MaxSkip == 7; }, "MaxSkip=7"},
    {"combo by index", [](optionstest& t) { t.control<QComboBox>("ComboIntVSync")->setCurrentIndex(4); },
     [](const settingsblock& s) { return s.VSync == 4; }, "VSync=4"},
    {"combo by text", [](optionstest& t) { t.control<QComboBox>("ComboStrGfxOut")->setCurrentText("null"); },
     [](const settingsblock& s) { return s.GfxOut == "null"; }, "GfxOut=null"},
    {"radio buttons", [](optionstest& t) { t.click("RadioSystemMode2"); },
     [](const settingsblock& s) { return s.SystemMode == systemsgb; }, "SystemMode=2"},
    {"edit", [](optionstest& t) { t.type("EditRomDir", "my roms"); },
     [](const settingsblock& s) { return s.RomDir == "my roms"; }, "RomDir=my roms"},
    {"framerate as speed", [](optionstest& t) { t.type("EditFramerate", "29.86375028"); },
     [](const settingsblock& s) { return std::abs(s.Speed - 0.5) < 1e-9; }, "Speed=0.5"},
    {"framerate 0 is real speed", [](optionstest& t) { t.type("EditFramerate", "0"); },
     [](const settingsblock& s) { return s.Speed == 1.0; }, "Speed=1"},
    {"custom sample rate",
     [](optionstest& t) {
         // No radio button is clicked: the case passes only if typing into the custom field is
         // enough for Apply to use that rate.
         t.type("EditRateCustom", "32000");
     },
     [](const settingsblock& s) { return s.Samplerate == 32000; }, "Samplerate=32000"},
    {"standard sample rate", [](optionstest& t) { t.click("RadioRate22050"); },
     [](const settingsblock& s) { return s.Samplerate == 22050; }, "Samplerate=22050"},
    {"gamma slider", [](optionstest& t) { t.control<QSlider>("TrackGamma")->setValue(25); },
     [](const settingsblock& s) { return s.Gamma == 2.5; }, "Gamma=2.5"},
    {"MBC7 controller, unparsable", [](optionstest& t) { t.type("EditMBC7Joystick", "two"); },
     [](const settingsblock& s) { return s.MBC7Joystick == 0; }, "MBC7Joystick=0"},
    {"one shade of OBP1",
     [](optionstest& t) {
         // setCurrentIndex does not emit activated, so the signal is sent by hand to run the
         // dialog's palette switch. The colors[2] check shows that only the chosen palette's shade
         // changed.
         t.control<QComboBox>("ComboSelect")->setCurrentIndex(4);
         emit t.control<QComboBox>("ComboSelect")->activated(4);
         t.click("Shade2");
         t.type("Editred", "255");
         t.type("Editgreen", "0");
         t.type("Editblue", "0");
     },
     [](const settingsblock& s) { return s.colors[14] == 0x0000FF && s.colors[2] != 0x0000FF; }, "Color14=0000FF"},
};

TEST_F(optionstest, ApplyPutsEveryKindOfControlIntoEffectAndIntoTheFile)
{
    for (const tedit& e : edits) {
        SCOPED_TRACE(e.what);
        // Non-default starting values, so that the "unparsable gives 0" case and the "0 gives real
        // speed" case each have something to change.
        settings.MBC7Joystick = 1;
        settings.Speed = 2;
        // A fresh window and dialog each round, on a file that open() rewrites from `settings`.
        showdialog();
        // Fails a case whose target value is already in place, where a passing Apply would prove
        // nothing.
        ASSERT_FALSE(e.holds(activesettings)) << "the case must change something";
        e.change(*this);
        click("ButtonApply");
        EXPECT_TRUE(e.holds(activesettings));
        EXPECT_TRUE(e.holds(fromfile()));
        // A newline on both sides matches the whole line, so a line such as "MaxSkip=70" cannot
        // pass for "MaxSkip=7".
        EXPECT_NE(filetext(settingspath()).find(std::string("\n") + e.iniline + "\n"), std::string::npos);
        // The dialog is reset before the window for the same reason as in the fixture's
        // destructor.
        dialog.reset();
        window.reset();
    }
}

// Settings that only the Windows build reads are greyed and say why; no
// enabled control names a Windows interface; and the greyed ones still
// write the file's values back unchanged.
TEST_F(optionstest, WindowsOnlySettingsAreGreyedWithTheirReason)
{
    // Specific values, so the file after Apply can be compared with what the greyed controls
    // started from.
    settings.DSound = false;
    settings.MMTimer = true;
    settings.DDrawFSHz = "75";
    testcontrol& d = showdialog();
    for (const char* name : {"CheckDSound", "CheckDSoundWarning", "CheckMMTimer", "CheckTripleBuffer", "EditDDrawFSHz",
                             "ComboIntDDrawBB"}) {
        auto* c = control<QWidget>(name);
        ASSERT_NE(c, nullptr);
        EXPECT_FALSE(c->isEnabled()) << name;
        EXPECT_TRUE(c->toolTip().startsWith("No effect on Linux")) << name;
    }
    // Every button in the dialog, whatever its page, is checked against the list of interface
    // names.
    for (auto* button : d.findChildren<QAbstractButton*>()) {
        for (const char* windows : {"DirectSound", "DirectDraw", "DDraw", "pageflip"})
            EXPECT_FALSE(button->isEnabled() && button->text().contains(windows, Qt::CaseInsensitive))
                << button->text().toStdString();
    }
    click("ButtonApply");
    settingsblock written = fromfile();
    EXPECT_FALSE(written.DSound);
    EXPECT_TRUE(written.MMTimer);
    EXPECT_EQ(written.DDrawFSHz, "75");
}

TEST_F(optionstest, OkAppliesAndCloses)
{
    showdialog();
    click("CheckFrameRate");
    // OK is expected to do what Apply does and then hide the dialog.
    click("ButtonOK");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(activesettings.FrameRate);
    EXPECT_TRUE(fromfile().FrameRate);
}

TEST_F(optionstest, CancelChangesNothing)
{
    settings.Volume = 80;
    showdialog();
    // The whole settingsblock is compared after Cancel, so a change to any field is caught, not
    // only to the ones edited here.
    settingsblock before = activesettings;
    std::string file = filetext(settingspath());
    click("CheckFrameRate");
    control<QSlider>("TrackMaxSkip")->setValue(9);
    type("EditFramerate", "30");
    control<QSlider>("TrackVolume")->setValue(10);
    // The volume slider acts on sound at once, before any Apply, so Cancel has to restore the old
    // volume itself.
    EXPECT_EQ(window->loop().sound.volumefactor(), mastervolume(10)) << "the volume is heard at once";
    click("ButtonCancel");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(activesettings, before);
    EXPECT_EQ(filetext(settingspath()), file);
    EXPECT_EQ(window->loop().sound.volumefactor(), mastervolume(80)) << "and goes back with Cancel";
}

TEST_F(optionstest, AnUnreadableNumberStopsApplyWithNothingStored)
{
    showdialog();
    std::string file = filetext(settingspath());
    settingsblock before = savedsettings;
    click("CheckFrameRate");
    // Each field gets its own round, so each one must stop Apply on its own account.
    for (const char* field : {"EditRateCustom", "EditUndelayedSpeed"}) {
        SCOPED_TRACE(field);
        // A comma is not accepted as a decimal point.
        type(field, "1,5");
        window->messages.clear();
        click("ButtonApply");
        // Exactly one message, and it quotes the text it could not read.
        ASSERT_EQ(window->messages.size(), 1u);
        EXPECT_NE(window->messages[0].find("'1,5'"), std::string::npos) << window->messages[0];
        EXPECT_EQ(filetext(settingspath()), file);
        EXPECT_EQ(savedsettings, before);
        // The check box change clicked above must not take effect when the same Apply fails.
        EXPECT_FALSE(activesettings.FrameRate);
        // A readable rate is put back, so in the next round only the next field holds bad text.
        type(field, "44100");
    }
}

// --- how values are shown ---------------------------------------------------------------

TEST_F(optionstest, NumbersAreShownAsTheFileHoldsThem)
{
    // 0.5 shows as 29.8638, the frame rate rounded to six significant digits.
    settings.Speed = 0.5;
    settings.Samplerate = 32000;
    settings.bpp = 16;
    // GfxOut is matched with case: "DIB" finds no item, the combo shows index -1, and Apply stores
    // an empty string.
    settings.GfxOut = "DIB";  // case matters: no item
    settings.UndelayedSpeed = 2.25;
    showdialog();
    EXPECT_EQ(control<QLineEdit>("EditFramerate")->text(), "29.8638");
    EXPECT_TRUE(control<QRadioButton>("RadioRateCustom")->isChecked());
    EXPECT_EQ(control<QLineEdit>("EditRateCustom")->text(), "32000");
    EXPECT_EQ(control<QComboBox>("ComboIntbpp")->currentText(), "16");
    EXPECT_EQ(control<QComboBox>("ComboStrGfxOut")->currentIndex(), -1);
    EXPECT_EQ(control<QLineEdit>("EditUndelayedSpeed")->text(), "2.25");
    click("ButtonApply");
    // The bpp combo stores its index: "16" is item 2, so the settings get 2, not 16.
    EXPECT_EQ(activesettings.bpp, 2);
    EXPECT_EQ(activesettings.GfxOut, "");
    EXPECT_EQ(activesettings.Samplerate, 32000);
}

TEST_F(optionstest, RealSpeedShowsAsZero)
{
    showdialog();
    // Default speed shows as 0, which the edits table treats as real speed (Speed 1).
    EXPECT_EQ(control<QLineEdit>("EditFramerate")->text(), "0");
}

// The frame rate is shown rounded; applying other changes keeps the speed
// as it was rather than the rounded figure.
TEST_F(optionstest, AnUntouchedFramerateKeepsTheExactSpeed)
{
    settings.Speed = 2;
    showdialog();
    // Speed 2 shows as 119.455, a rounded figure; Apply keeps exactly 2.0 because the field was
    // never edited.
    EXPECT_EQ(control<QLineEdit>("EditFramerate")->text(), "119.455");
    click("ButtonApply");
    EXPECT_EQ(activesettings.Speed, 2.0);
}

TEST_F(optionstest, DefaultsAskFirstAndApplyNothingByThemselves)
{
    settings.FrameRate = true;
    showdialog();
    // The first round answers no, so the controls must be left as they were.
    window->answer = false;
    click("ButtonDefaults");
    ASSERT_EQ(window->questions.size(), 1u);
    EXPECT_EQ(window->questions[0], "Go back to default options, Are you sure?");
    EXPECT_TRUE(control<QCheckBox>("CheckFrameRate")->isChecked());

    window->answer = true;
    click("ButtonDefaults");
    EXPECT_FALSE(control<QCheckBox>("CheckFrameRate")->isChecked());
    // Defaults only reset the controls; the running settings change on Apply.
    EXPECT_TRUE(activesettings.FrameRate) << "until Apply";
    click("ButtonApply");
    EXPECT_FALSE(activesettings.FrameRate);
}

TEST_F(optionstest, OneWayOfSavingTheClockStaysOn)
{
    showdialog();
    auto* legacy = control<QCheckBox>("CheckRTCLegacy");
    auto* vba = control<QCheckBox>("CheckRTCVBA");
    // The two clock check boxes never both end up off: clearing one checks the other.
    legacy->setChecked(false);
    EXPECT_TRUE(vba->isChecked());
    vba->setChecked(false);
    EXPECT_TRUE(legacy->isChecked());
}

TEST_F(optionstest, GoingBackToAccurateEmulationResetsTheTroubleshootingSwitches)
{
    // Troubleshooting mode 1 with both switches off, so the dialog opens with the sprite-limit box
    // clear and enabled.
    settings.PDMode = 1;
    settings.SpriteLimit = false;
    settings.EmulateHaltBug = false;
    showdialog();
    auto* limit = control<QCheckBox>("CheckSpriteLimit");
    EXPECT_FALSE(limit->isChecked());
    EXPECT_TRUE(limit->isEnabled());
    // Choosing mode 0 checks both switches again and greys the sprite-limit box.
    click("RadioPDMode0");
    EXPECT_TRUE(limit->isChecked());
    EXPECT_TRUE(control<QCheckBox>("CheckEmulateHaltBug")->isChecked());
    EXPECT_FALSE(limit->isEnabled());
}

// --- joypad -------------------------------------------------------------------------------

TEST_F(optionstest, CapturedKeysAndButtonsGoToTheChosenPlayer)
{
    testcontrol& d = showdialog();
    // Index 2 picks the player whose slots the captures below fill.
    control<QComboBox>("ComboPlayer")->setCurrentIndex(2);
    // -1 marks a skipped key; in the file it appears as FF.
    d.captured = {0x41, 0x42, -1, 0x44, 0x45, 0x46, 0x47, 0x48};
    click("ButtonKeyboard");
    // The keyboard capture covers slots 0 to 7.
    EXPECT_EQ(d.capturefirst, 0);
    EXPECT_EQ(d.capturecount, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(savedsettings.joykeys[2][i], d.captured[i]) << i;

    // With extra buttons on, the controller capture asks for 9 slots starting at 8.
    click("CheckExtraButtons");
    d.captured = std::vector<int32_t>(9, 3);
    d.capturedcontroller = 1;
    click("ButtonController");
    EXPECT_EQ(d.capturefirst, 8);
    EXPECT_EQ(d.capturecount, 9);
    EXPECT_EQ(savedsettings.joybuttons[2][8], 3);
    // Slots outside the captured range keep their earlier value.
    EXPECT_EQ(savedsettings.joybuttons[2][0], -1) << "outside the range";
    // Captured controller 1 is stored as 2 and shown as "ID 2".
    EXPECT_EQ(savedsettings.joysticknum[2], 2);
    EXPECT_EQ(control<QLabel>("LabelJoyStatus")->text(), "configured, ID 2");

    click("ButtonApply");
    // Each key code is written as two hex digits in slot order, so the entry for player 2 starts
    // 41 42 FF.
    EXPECT_NE(filetext(settingspath()).find("\nJoypad2=4142FF4445464748"), std::string::npos);
    EXPECT_EQ(fromfile().joysticknum[2], 2);

    // The capture returns new codes but reports a cancel, so the old codes must stay.
    d.capturecancelled = true;
    d.captured = std::vector<int32_t>(9, 7);
    click("ButtonController");
    EXPECT_EQ(savedsettings.joybuttons[2][8], 3) << "a cancelled capture stores nothing";

    // Clearing sets the controller number to 0, the button slots to 255 and the status text to
    // empty.
    click("ButtonClearController");
    EXPECT_EQ(savedsettings.joysticknum[2], 0);
    EXPECT_EQ(savedsettings.joybuttons[2][8], 255);
    EXPECT_EQ(control<QLabel>("LabelJoyStatus")->text(), "");
}

TEST_F(optionstest, AddedSchemesReplaceTheirNamesakes)
{
    testcontrol& d = showdialog();
    // The count of presets is the baseline that every later count is checked against.
    size_t presets = savedsettings.colorschemes.size();
    ASSERT_GT(presets, 0u) << "an empty list is filled with the presets";
    d.name = "Mine";
    click("ButtonAdd");
    ASSERT_EQ(savedsettings.colorschemes.size(), presets + 1);
    click("ButtonInterpolate");
    // Names are compared without regard to case, so "MINE" replaces "Mine" and the count stays the
    // same.
    d.name = "MINE";
    click("ButtonAdd");
    ASSERT_EQ(savedsettings.colorschemes.size(), presets + 1);
    EXPECT_NE(savedsettings.colorschemes.back().find("MINE"), std::string::npos);
    d.name = "";
    click("ButtonAdd");
    EXPECT_EQ(savedsettings.colorschemes.size(), presets + 1) << "no name, no scheme";
    // Delete brings the list back to the preset count.
    click("ButtonDelete");
    EXPECT_EQ(savedsettings.colorschemes.size(), presets);
}

// --- the capture dialog itself ------------------------------------------------------------

void key(QWidget& to, QEvent::Type type, int qtkey)
{
    // No modifiers, sent at once with sendEvent, so the dialog sees the key before the next line
    // runs.
    QKeyEvent event(type, qtkey, Qt::NoModifier);
    QCoreApplication::sendEvent(&to, &event);
}

TEST(joyconfig, AHeldKeyIsTakenAfterItIsReleasedAndSkipStoresNone)
{
    fakeclock clock;
    // A keyboard capture of three slots from slot 0; the prompts name them right, left and up.
    TFormjoyconfig dialog(clock, false, 0, 3);
    dialog.begin();
    EXPECT_EQ(dialog.prompt(), "press and hold the button for right");
    key(dialog, QEvent::KeyPress, Qt::Key_D);
    dialog.tick();
    clock.t += 0.2;
    // 0.2 s held is too short; by 0.4 s the key counts.
    dialog.tick();
    EXPECT_TRUE(dialog.codes.empty()) << "held too briefly";
    clock.t += 0.2;
    dialog.tick();
    ASSERT_EQ(dialog.codes.size(), 1u);
    // A letter key is stored as its character code.
    EXPECT_EQ(dialog.codes[0], 'D');
    EXPECT_EQ(dialog.prompt(), "release button");
    dialog.tick();
    EXPECT_EQ(dialog.prompt(), "release button") << "still held";
    key(dialog, QEvent::KeyRelease, Qt::Key_D);
    dialog.tick();
    EXPECT_EQ(dialog.prompt(), "press and hold the button for left");

    // skip() stores -1 for the current slot and moves to the next one.
    dialog.skip();
    EXPECT_EQ(dialog.prompt(), "press and hold the button for up");
    key(dialog, QEvent::KeyPress, Qt::Key_Escape);
    dialog.tick();
    // Escape is held long enough, but the dialog finishes only after it is released.
    clock.t += 0.31;
    dialog.tick();
    EXPECT_EQ(dialog.result(), QDialog::Rejected) << "not before the last key is let go";
    key(dialog, QEvent::KeyRelease, Qt::Key_Escape);
    dialog.tick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Escape is stored as 0x1B.
    EXPECT_EQ(dialog.codes, (std::vector<int32_t>{'D', -1, 0x1B}));
    // A keyboard capture names no controller.
    EXPECT_EQ(dialog.controllerid, -1);
}

TEST(joyconfig, AKeyHeldWhenItOpensIsIgnoredUntilLetGo)
{
    fakeclock clock;
    // One slot from slot 8, prompted as rapid A.
    TFormjoyconfig dialog(clock, false, 8, 1);
    // The key is down before begin(), so holding it even for a whole second stores nothing.
    key(dialog, QEvent::KeyPress, Qt::Key_Return);
    dialog.begin();
    EXPECT_EQ(dialog.prompt(), "press and hold the button for rapid A");
    clock.t += 1;
    dialog.tick();
    EXPECT_TRUE(dialog.codes.empty());
    key(dialog, QEvent::KeyRelease, Qt::Key_Return);
    dialog.tick();
    // A fresh press after the release is taken normally, and Return is stored as 0x0D.
    key(dialog, QEvent::KeyPress, Qt::Key_Return);
    dialog.tick();
    clock.t += 0.5;
    dialog.tick();
    EXPECT_EQ(dialog.codes, (std::vector<int32_t>{0x0D}));
}

// A controller, as the capture dialog reads it: button 3 held on id 2.
class heldbutton : public tjoysource {
public:
    // Keeps a reference to the caller's flag, so each read sees the flag's value at that moment;
    // the flag must outlive the source.
    explicit heldbutton(bool& held) : held(held) {}
    bool read(tjoyreading& reading) override
    {
        reading = tjoyreading{};
        // Bit 2 (the third button) is set while the flag is true, and no other button is ever
        // reported.
        reading.buttons = held ? 1u << 2 : 0;
        // Every read succeeds; only the button bits change.
        return true;
    }
    bool& held;
};

TEST(joyconfig, AControllerButtonIsTakenWithItsControllersId)
{
    fakeclock clock;
    bool held = false;
    // Only id 2 opens a source; every other id gets null, so the id stored with the code can only
    // come from this controller.
    auto opener = [&held](int id) -> std::unique_ptr<tjoysource> {
        if (id != 2)
            return nullptr;
        return std::make_unique<heldbutton>(held);
    };
    TFormjoyconfig dialog(clock, true, 4, 1, nullptr, opener);
    dialog.begin();
    held = true;
    // Controllers start in slow polling: a read at most every 0.25 s.
    for (int round = 0; round < 10 && dialog.codes.empty(); ++round) {
        clock.t += 0.3;
        dialog.tick();
    }
    ASSERT_EQ(dialog.codes, (std::vector<int32_t>{8 + 2}));
    EXPECT_EQ(dialog.controllerid, 2);
    // The capture finishes only once the button is released.
    held = false;
    clock.t += 0.3;
    dialog.tick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

}  // namespace
