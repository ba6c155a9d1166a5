#pragma once
#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "base/settings.h"
#include "frontend/coloredit.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class Tfgb;

// "rux control panel": edits the saved copy of the settings on eight pages.
// Most controls are tied to a settings row by the binding table built with
// the pages (a check box to a flag, an edit to a text, a slider or combo
// index to an integer, a group of radio buttons to an integer by their
// ids); the rest is handled by hand. Nothing takes effect before "Apply" or
// "OK", except the volume slider, which the sound follows at once, and the
// editors that write straight into savedsettings (key capture, the colour
// and font pickers).
//
// Not modal; created once by the main window and kept.
class TFormcontrol : public QDialog {
public:
    explicit TFormcontrol(Tfgb& owner);

    // loadsettings, filldialog, stay on top when StayOnTop, show.
    void opendialog();
    void filldialog();
    // The controls into savedsettings. False (with a message, nothing
    // stored) when a number field does not parse.
    bool readdialog();

    // The buttons.
    bool apply();
    void ok();
    void cancel();
    void defaults();

    QTabWidget* tabs = nullptr;
    tcoloredit colours;

protected:
    // The system's small dialogs, answered by the tests themselves.
    virtual std::string askname(const std::string& proposed);
    // Binds actions first..first+count-1; false when cancelled.
    virtual bool capturecodes(bool controller, int first, int count, std::vector<int32_t>& codes,
                              int& controllerid);
    virtual bool pickcolour(int32_t& colour);

    void closeEvent(QCloseEvent* event) override;

private:
    struct tbinding {
        enum tkind { flag, text, integer, combotext, comboindex, radios } kind;
        QWidget* control;
        QButtonGroup* group = nullptr;
        bool settingsblock::*flagvar = nullptr;
        std::string settingsblock::*textvar = nullptr;
        int32_t settingsblock::*intvar = nullptr;
    };

    // Builders: each makes one control, names it after its key and binds it.
    QCheckBox* check(QGridLayout* into, const char* caption, const char* key, bool settingsblock::*var);
    void inert(const char* name, const char* reason);
    QLineEdit* edit(const char* key, std::string settingsblock::*var);
    QSlider* track(const char* key, int32_t settingsblock::*var, int min, int max);
    QComboBox* combo(const char* key, int32_t settingsblock::*var, const std::vector<const char*>& items);
    QComboBox* combotext(const char* key, std::string settingsblock::*var);
    QWidget* radiogroup(const char* title, const char* key, int32_t settingsblock::*var,
                        const std::vector<const char*>& captions, int columns = 1);
    QGridLayout* checks(QGridLayout* into, const std::vector<std::pair<const char*, const char*>>& rows,
                        const std::vector<bool settingsblock::*>& vars, int columns);

    void buildsound();
    void buildcolours();
    void buildjoypad();
    void buildmisc();
    void buildgraphics();
    void buildsystem();
    void builddebug();
    void buildexceptions();
    void buildbuttons(QGridLayout* into);

    void showbound();
    void storebound();
    void showsamplerate();
    void showvolume();

    // "GB Colors"
    uint32_t typedcolour() const;
    void showcolourcontrols();
    void colourtyped();
    void rebuildschemes();
    void choosescheme(int index);
    void addscheme();
    void deletescheme();

    // "Joypad"
    int player() const;
    void showjoystatus();
    void configurejoypad(bool controller);
    void clearcontroller();

    void browse(QLineEdit* target);
    void pickwhitepoint();
    void pickdebugcolour(int item);
    void pickfont();
    void setpdcontrols(bool troubleshooting, bool byclick);

    Tfgb& owner;
    std::vector<tbinding> bindings;
    bool dialogfilled = false;
    bool updating = false;
    bool fivebitmode = false;

    // Sound
    QSlider* volume;
    QLabel* volumelabel;
    QSlider* latency;
    QLabel* latencylabel;
    std::vector<QRadioButton*> rates;
    QRadioButton* customrate;
    QLineEdit* customrateedit;
    // GB Colors
    QPushButton* shadebox[4];
    QPushButton* offbox;
    QComboBox* selectcombo;
    QSlider* channelslider[3];
    QLineEdit* channeledit[3];
    QCheckBox* fivebit;
    QComboBox* schemes;
    QCheckBox* offcolour;
    // Joypad
    QComboBox* players;
    QCheckBox* extrabuttons;
    QLabel* joystatus;
    QLineEdit* mbc7;
    // Misc
    QLineEdit* framerate;
    QString filledframerate;  // as filldialog showed it
    QLineEdit* undelayed;
    // Graphics
    QComboBox* gfxout;
    QComboBox* bpp;
    QSlider* saturation;
    QSlider* gamma;
    QLabel* gammalabel;
    // System
    QCheckBox* rtclegacy;
    QCheckBox* rtcvba;
    // Debug
    QSlider* fontdense;
    QLabel* fontdenselabel;
    // Exceptions
    QButtonGroup* pdmode;
    std::vector<QWidget*> troubleshootingcontrols;
};
