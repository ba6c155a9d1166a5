#include "platform/qt/dialogs/formcheat.h"

#include <QBoxLayout>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <cstdio>

#include "base/files.h"
#include "base/settings.h"
#include "platform/qt/dialogs/namefilter.h"

namespace {

const char* const cheatfilter = "cheat code list|*.cht|All files|*";

std::string hex(int32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
    return text;
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

void showbox(const std::string& text, const std::string& caption, QWidget* parent)
{
    QMessageBox box(QMessageBox::NoIcon, qs(caption), qs(text), QMessageBox::Ok, parent);
    box.exec();
}

QPushButton* button(QBoxLayout* row, const char* caption, QWidget* owner, std::function<void()> action)
{
    auto* b = new QPushButton(caption, owner);
    b->setObjectName(caption);
    QObject::connect(b, &QPushButton::clicked, owner, action);
    row->addWidget(b);
    return b;
}

}  // namespace

// --- the edit dialog ------------------------------------------------------------------

TFormeditcheat::TFormeditcheat(const tcheatlist& list, tcheat& entry, QWidget* parent)
    : QDialog(parent), list(list), entry(entry)
{
    setWindowTitle("rux edit cheat");
    message = [this](const std::string& text, const std::string& caption) { showbox(text, caption, this); };
    auto* layout = new QVBoxLayout(this);

    auto* commentgroup = new QGroupBox("Comment", this);
    comment = new QLineEdit(qs(entry.comment), commentgroup);
    (new QVBoxLayout(commentgroup))->addWidget(comment);

    auto* codegroup = new QGroupBox("Code", this);
    auto* coderow = new QHBoxLayout(codegroup);
    codemode = new QRadioButton(codegroup);
    code = new QLineEdit(qs(entry.code), codegroup);
    coderow->addWidget(codemode);
    coderow->addWidget(code);

    auto* valuegroup = new QGroupBox("Internal values", this);
    auto* valuerow = new QHBoxLayout(valuegroup);
    valuesmode = new QRadioButton(valuegroup);
    valuerow->addWidget(valuesmode);
    auto field = [&](const char* caption, const std::string& text) {
        valuerow->addWidget(new QLabel(caption, valuegroup));
        auto* edit = new QLineEdit(qs(text), valuegroup);
        edit->setMaxLength(4);
        valuerow->addWidget(edit);
        connect(edit, &QLineEdit::textEdited, this, [this] { valuesmode->setChecked(true); });
        edit->installEventFilter(this);
        return edit;
    };
    address = field("Address", hex(entry.address, 4));
    newvalue = field("New value:", hex(entry.value, 2));
    oldvalue = field("Old value:", entry.compare >= 0 ? hex(entry.compare, 2) : "");
    connect(code, &QLineEdit::textEdited, this, [this] { codemode->setChecked(true); });
    code->installEventFilter(this);
    codemode->setChecked(true);
    // The radio buttons of two groups form one choice.
    codemode->setAutoExclusive(false);
    valuesmode->setAutoExclusive(false);
    connect(codemode, &QRadioButton::toggled, this, [this](bool on) { valuesmode->setChecked(!on); });
    connect(valuesmode, &QRadioButton::toggled, this, [this](bool on) { codemode->setChecked(!on); });

    auto* buttons = new QHBoxLayout;
    button(buttons, "OK", this, [this] { accept(); })->setDefault(true);
    button(buttons, "Cancel", this, [this] { reject(); });
    layout->addWidget(commentgroup);
    layout->addWidget(codegroup);
    layout->addWidget(valuegroup);
    layout->addLayout(buttons);
}

void TFormeditcheat::proposevalues(uint16_t at, uint8_t value)
{
    address->setText(qs(hex(at, 4)));
    newvalue->setText(qs(hex(value, 2)));
    oldvalue->clear();
    valuesmode->setChecked(true);
}

// Clicking into a field (or tabbing to it) chooses its mode, as typing does.
bool TFormeditcheat::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == code)
            codemode->setChecked(true);
        else if (watched == address || watched == newvalue || watched == oldvalue)
            valuesmode->setChecked(true);
    }
    return QDialog::eventFilter(watched, event);
}

std::string TFormeditcheat::apply()
{
    std::string text = comment->text().toStdString();
    if (valuesmode->isChecked())
        return list.acceptvalues(entry, address->text().trimmed().toStdString(),
                                 newvalue->text().trimmed().toStdString(),
                                 oldvalue->text().trimmed().toStdString(), text);
    return list.acceptcode(entry, code->text().toStdString(), text);
}

void TFormeditcheat::accept()
{
    std::string problem = apply();
    if (!problem.empty()) {
        message(problem, "error");
        return;
    }
    QDialog::accept();
}

// --- the cheat window ------------------------------------------------------------------

TFormcheat::TFormcheat(tcheatlist& list, QWidget* parent) : QWidget(parent, Qt::Window), cheats(list)
{
    setObjectName("Formcheat");
    message = [this](const std::string& text, const std::string& caption) { showbox(text, caption, this); };
    auto* layout = new QVBoxLayout(this);
    listbox = new QListWidget(this);
    listbox->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    listbox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listbox->setMinimumWidth(listbox->fontMetrics().horizontalAdvance(QString(48, 'M')));
    layout->addWidget(listbox);
    connect(listbox, &QListWidget::itemDoubleClicked, this, [this] { editcommand(); });

    auto* row1 = new QHBoxLayout;
    button(row1, "Add", this, [this] { addcommand(); });
    button(row1, "Edit", this, [this] { editcommand(); });
    button(row1, "Delete", this, [this] { deletecommand(); });
    button(row1, "Enable", this, [this] { enablecommand(); });
    button(row1, "Disable", this, [this] { disablecommand(); });
    auto* row2 = new QHBoxLayout;
    button(row2, "Enable all", this, [this] { enableallcommand(); });
    button(row2, "Disable all", this, [this] { disableallcommand(); });
    button(row2, "Poke", this, [this] { pokecommand(); });
    button(row2, "Save", this, [this] { savecommand(); });
    button(row2, "Load", this, [this] { loadcommand(); });
    layout->addLayout(row1);
    layout->addLayout(row2);
    redraw();
}

void TFormcheat::redraw()
{
    setWindowTitle(cheats.cheatsdisabled ? "rux cheats (disabled)" : "rux cheats");
    // The selection is kept by position.
    std::vector<int> rows;
    for (QListWidgetItem* item : listbox->selectedItems())
        rows.push_back(listbox->row(item));
    int current = listbox->currentRow();
    listbox->clear();
    for (const tcheat& cheat : cheats.cheats)
        listbox->addItem(qs(tcheatlist::linetext(cheat)));
    if (current >= 0 && current < listbox->count())
        listbox->setCurrentRow(current, QItemSelectionModel::NoUpdate);
    for (int row : rows)
        if (row < listbox->count())
            listbox->item(row)->setSelected(true);
}

std::vector<tcheat*> TFormcheat::selected()
{
    std::vector<tcheat*> entries;
    for (int row = 0; row < listbox->count(); row++)
        if (listbox->item(row)->isSelected())
            entries.push_back(cheats.at(static_cast<size_t>(row)));
    return entries;
}

void TFormcheat::setrom(const std::string& filebase)
{
    tcheatfilereport found = cheats.setrom(filebase, activesettings.CheatAutoSave);
    report(found, cheats.autosavepath());
    redraw();
}

void TFormcheat::toggle()
{
    setdisabled(!cheats.cheatsdisabled);
}

void TFormcheat::setdisabled(bool disabled)
{
    cheats.setdisabled(disabled);
    redraw();
}

void TFormcheat::report(const tcheatfilereport& found, const std::string& path)
{
    std::string problem = found.problem(path);
    if (!problem.empty())
        message(problem, "warning");
}

bool TFormcheat::edit(tcheat& entry, std::function<void(TFormeditcheat&)> prepare)
{
    TFormeditcheat dialog(cheats, entry, this);
    if (prepare)
        prepare(dialog);
    return dialog.exec() == QDialog::Accepted;
}

void TFormcheat::addentry(std::function<void(TFormeditcheat&)> prepare)
{
    tcheat entry;
    if (!edit(entry, std::move(prepare)))
        return;
    cheats.add(entry);
    redraw();
    listbox->clearSelection();
    listbox->setCurrentRow(0);
}

void TFormcheat::addcommand() { addentry(nullptr); }

void TFormcheat::addfound(uint16_t address, uint8_t value)
{
    show();
    raise();
    addentry([&](TFormeditcheat& dialog) { dialog.proposevalues(address, value); });
}

void TFormcheat::editcommand()
{
    std::vector<tcheat*> entries = selected();
    tcheat* entry = entries.size() == 1 ? entries[0] : cheats.at(static_cast<size_t>(listbox->currentRow()));
    if (!entry)
        return;
    cheats.unapplycheat(*entry);
    edit(*entry);
    cheats.applycheat(*entry);
    redraw();
}

void TFormcheat::deletecommand()
{
    for (tcheat* entry : selected())
        cheats.remove(*entry);
    redraw();
}

void TFormcheat::enablecommand()
{
    for (tcheat* entry : selected())
        cheats.enable(*entry);
    redraw();
}

void TFormcheat::disablecommand()
{
    for (tcheat* entry : selected())
        cheats.disable(*entry);
    redraw();
}

void TFormcheat::pokecommand()
{
    for (tcheat* entry : selected())
        cheats.poke(*entry);
    redraw();
}

std::string TFormcheat::filedialog(bool save)
{
    QString folder = qs(absolutepath(activesettings.SaveRamDir));
    QString filter = qtnamefilter(cheatfilter);
    QString chosen = save ? QFileDialog::getSaveFileName(this, "Save", folder, filter)
                          : QFileDialog::getOpenFileName(this, "Load", folder, filter);
    return chosen.toStdString();
}

void TFormcheat::savecommand()
{
    std::string path = filedialog(true);
    if (path.empty())
        return;
    if (!QFileInfo(qs(path)).fileName().contains('.'))
        path += ".cht";
    std::string failure = cheats.savefile(path);
    if (!failure.empty())
        message(failure, "error");
    redraw();
}

void TFormcheat::loadcommand()
{
    std::string path = filedialog(false);
    if (path.empty())
        return;
    tcheatfilereport found = cheats.loadfile(path);
    if (!found.opened)
        message("could not open " + path, "error");
    report(found, path);
    redraw();
}

void TFormcheat::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete && listbox->hasFocus()) {
        deletecommand();
        return;
    }
    QWidget::keyPressEvent(event);
}
