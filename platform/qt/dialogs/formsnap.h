#pragma once
#include <QDialog>
#include <cstdint>

class QRadioButton;
class QPushButton;

// The save-state slot selector: ten radio buttons "&1" to "&9" and "&0"
// and "OK". However it is closed (OK, Enter or Escape), the checked
// button becomes the quick-save slot.
class TFormsnap : public QDialog {
public:
    explicit TFormsnap(QWidget* parent);
    // Checks the button of `slot` (slot 0 is the tenth button).
    void choose(int32_t slot);
    // The slot of the checked button.
    int32_t slot() const;
    QRadioButton* button(int index) const { return buttons[index]; }
    QPushButton* ok() const { return okbutton; }

private:
    QRadioButton* buttons[10] = {};
    QPushButton* okbutton = nullptr;
};
