#include "platform/qt/dialogs/formcheatsearch.h"

#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "base/settings.h"
#include "platform/qt/debugger/debuggerlook.h"
#include "core/gb.h"

namespace {

QPushButton* button(QBoxLayout* row, const char* caption, QWidget* owner, std::function<void()> action)
{
    auto* b = new QPushButton(caption, owner);
    b->setObjectName(caption);
    QObject::connect(b, &QPushButton::clicked, owner, action);
    row->addWidget(b);
    return b;
}

QRadioButton* radio(QBoxLayout* row, const char* caption, QWidget* parent)
{
    auto* r = new QRadioButton(caption, parent);
    r->setObjectName(caption);
    row->addWidget(r);
    return r;
}

}  // namespace

TFormcheatsearch::TFormcheatsearch(tgb& machine, QWidget* parent) : QWidget(parent, Qt::Window), machine(machine)
{
    setObjectName("Formcheatsearch");
    setWindowTitle("rux cheat searcher");
    auto* layout = new QVBoxLayout(this);

    auto* typegroup = new QGroupBox("search value type", this);
    auto* typerow = new QHBoxLayout(typegroup);
    bits8 = radio(typerow, "8 bits", typegroup);
    bits16 = radio(typerow, "16 bits", typegroup);
    button(typerow, "Start", this, [this] { startcommand(); });
    bits8->setChecked(true);

    auto* keepgroup = new QGroupBox("keep values which are", this);
    auto* keeprow = new QHBoxLayout(keepgroup);
    negate = new QCheckBox("not", keepgroup);
    keeprow->addWidget(negate);
    equalto = radio(keeprow, "equal to", keepgroup);
    above = radio(keeprow, "above", keepgroup);
    below = radio(keeprow, "below", keepgroup);
    equalto->setChecked(true);

    auto* refgroup = new QGroupBox(this);
    auto* refrow = new QHBoxLayout(refgroup);
    previous = radio(refrow, "the previous value", refgroup);
    thisvalue = radio(refrow, "this value:", refgroup);
    value = new QLineEdit(refgroup);
    value->setMaxLength(4);
    refrow->addWidget(value);
    previous->setChecked(true);
    connect(value, &QLineEdit::textEdited, this, [this] { thisvalue->setChecked(true); });

    auto* commands = new QHBoxLayout;
    button(commands, "Search", this, [this] { searchcommand(); });
    button(commands, "Copy", this, [this] { copycommand(); });
    button(commands, "Add cheat", this, [this] { addcheatcommand(); });
    known = new QLabel("known: 0", this);
    commands->addWidget(known);

    listbox = new QListWidget(this);
    listbox->setFlow(QListView::LeftToRight);
    listbox->setWrapping(true);
    listbox->setResizeMode(QListView::Adjust);
    listbox->setUniformItemSizes(true);
    listbox->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(listbox, &QListWidget::itemDoubleClicked, this, [this] { addcheatcommand(); });
    applydebugstyle();

    layout->addWidget(typegroup);
    layout->addWidget(keepgroup);
    layout->addWidget(refgroup);
    layout->addLayout(commands);
    layout->addWidget(listbox, 1);
}

// The list is drawn like the debugger's views.
void TFormcheatsearch::applydebugstyle()
{
    QFont font(QString::fromStdString(activesettings.DebugFont), activesettings.DebugFontSize);
    font.setStyleHint(QFont::Monospace);
    listbox->setFont(font);
    QPalette colours = listbox->palette();
    colours.setColor(QPalette::Base, settingcolour(static_cast<uint32_t>(activesettings.DebugBgColor)));
    colours.setColor(QPalette::Text, settingcolour(static_cast<uint32_t>(activesettings.DebugTextColor)));
    colours.setColor(QPalette::Highlight, settingcolour(static_cast<uint32_t>(activesettings.DebugHilightColor)));
    colours.setColor(QPalette::HighlightedText, settingcolour(static_cast<uint32_t>(activesettings.DebugHLTextColor)));
    listbox->setPalette(colours);
    QFontMetrics metrics(font);
    listbox->setGridSize(QSize(metrics.horizontalAdvance("0:A000=12 "), metrics.height() + activesettings.DebugFontDense));
}

void TFormcheatsearch::startcommand()
{
    search.start(machine, bits16->isChecked());
    redraw();
}

void TFormcheatsearch::searchcommand()
{
    std::optional<int32_t> reference;
    if (thisvalue->isChecked()) {
        bool ok = false;
        reference = static_cast<int32_t>(value->text().trimmed().toUInt(&ok, 16));
        if (!ok)
            reference = 0;
    }
    tcheatsearch::tcomparison how = above->isChecked()   ? tcheatsearch::above
                                    : below->isChecked() ? tcheatsearch::below
                                                         : tcheatsearch::equalto;
    search.search(machine, how, negate->isChecked(), reference);
    redraw();
}

void TFormcheatsearch::copycommand()
{
    QApplication::clipboard()->setText(QString::fromStdString(search.copytext()));
}

void TFormcheatsearch::addcheatcommand()
{
    QListWidgetItem* item = listbox->currentItem();
    if (!item || !addcheat)
        return;
    int32_t index = item->data(Qt::UserRole).toInt();
    addcheat(search.address(index), search.snapshotvalue(index));
}

void TFormcheatsearch::redraw()
{
    known->setText("known: " + QString::number(search.known()));
    listbox->setUpdatesEnabled(false);
    listbox->clear();
    for (int32_t index : search.candidates()) {
        auto* item = new QListWidgetItem(QString::fromStdString(search.entrytext(index)));
        item->setData(Qt::UserRole, index);
        listbox->addItem(item);
    }
    listbox->setUpdatesEnabled(true);
}
