/*
 * Lays out ten radio buttons in two rows of five, captioned 1 to 9 then 0, and maps each button's
 * index to and from a slot number the same way in every method.
 */
#include "platform/qt/dialogs/formsnap.h"

#include <QGridLayout>
#include <QPushButton>
#include <QRadioButton>

TFormsnap::TFormsnap(QWidget* parent) : QDialog(parent)
{
    setObjectName("Formsnap");
    setWindowTitle("rux select save state");
    auto* layout = new QGridLayout(this);
    for (int i = 0; i < 10; i++) {
        // Index 9 gets (9+1)%10 = 0, so the tenth button is slot 0.
        int slot = (i + 1) % 10;
        buttons[i] = new QRadioButton(QString("&%1").arg(slot), this);
        layout->addWidget(buttons[i], i / 5, i % 5);
    }
    okbutton = new QPushButton("OK", this);
    okbutton->setDefault(true);
    layout->addWidget(okbutton, 2, 0, 1, 5);
    connect(okbutton, &QPushButton::clicked, this, &QDialog::accept);
}

void TFormsnap::choose(int32_t slot)
{
    // Inverse mapping: slot 0 gives index 9, slot 1 gives index 0; slot must be 0..9.
    int index = (slot + 9) % 10;
    buttons[index]->setChecked(true);
    buttons[index]->setFocus();
}

int32_t TFormsnap::slot() const
{
    for (int i = 0; i < 10; i++)
        if (buttons[i]->isChecked())
            return (i + 1) % 10;
    // With no button checked, slot 1 is reported.
    return 1;
}
