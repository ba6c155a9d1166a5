#pragma once
#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "frontend/joycapture.h"
#include "frontend/joywindows.h"
#include "frontend/joywinkb.h"

class QLabel;
class QPushButton;
class tclock;

// "rux joypad config": binds joypad actions one after the other to the key
// or game-controller input the user holds down. Keys are watched through
// this window's own key events (it has the focus while it runs); the
// controllers through SDL, all sixteen ids at once.
//
//   TFormjoyconfig dialog(clock, false, 0, 8, parent);
//   if (dialog.exec() == QDialog::Accepted) use dialog.codes
class TFormjoyconfig : public QDialog {
public:
    static constexpr int controllerids = 16;
    static constexpr int pollms = 10;

    using tcontrolleropener = std::function<std::unique_ptr<tjoysource>(int id)>;

    // controllers: watch game controllers (opened through `opener`, SDL
    // when none is given) instead of the keyboard. Binds actions first to
    // first + count - 1.
    TFormjoyconfig(tclock& clock, bool controllers, int first, int count, QWidget* parent = nullptr,
                   tcontrolleropener opener = {});
    ~TFormjoyconfig() override;

    // Starts capturing without running a modal loop (exec does this too).
    void begin();
    // One polling round, as the 10 ms timer runs it.
    void tick();
    void skip();

    // Results, valid after the dialog was accepted: one code per action of
    // the range (-1 = none), and the controller's id (-1: keyboard).
    std::vector<int32_t> codes;
    int controllerid = -1;

    // The action being asked for and what the dialog says about it.
    int action() const { return first + static_cast<int>(codes.size()); }
    QString prompt() const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void nextaction();
    void finish();

    tclock& clock;
    bool controllers;
    int first, count;
    std::set<int> keysdown;  // virtual-key codes held, from our key events
    std::unique_ptr<tjoywinkb> keyboard;
    std::vector<std::unique_ptr<tjoywindows>> pads;
    tjoycapture capture;
    std::optional<tjoycapture::tcode> waitrelease;
    QTimer timer;
    QLabel* status;
    QPushButton* skipbutton;
    bool started = false;
};
