#include "platform/qt/debugger/formsgbpackets.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "base/settings.h"
#include "platform/qt/debugger/debuggerlook.h"
#include "core/gb.h"

TFormsgbpackets::TFormsgbpackets(tgb& gb) : QWidget(nullptr, Qt::Window), machine(gb)
{
    setObjectName("Formsgbpackets");
    setWindowTitle(caption);
    memo = new QPlainTextEdit(this);
    memo->setObjectName("Memo1");
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* button = new QPushButton("Clear", this);
    button->setObjectName("Clear");
    connect(button, &QPushButton::clicked, this, [this] { clear(); });
    auto* panel = new QHBoxLayout;
    panel->addWidget(button);
    panel->addStretch();
    auto* whole = new QVBoxLayout(this);
    whole->addWidget(memo, 1);
    whole->addLayout(panel);
    resize(560, 300);

    poll.setInterval(100);
    connect(&poll, &QTimer::timeout, this, [this] { refresh(); });
    // What the program sent before the window was opened is shown too: the
    // first packets (the border, the palettes) are usually the interesting ones.
    if (machine.sgb)
        shown = machine.sgb->packetlog.total() - machine.sgb->packetlog.entries().size();
}

void TFormsgbpackets::refresh()
{
    if (!machine.sgb)
        return;
    const tsgbpacketlog& log = machine.sgb->packetlog;
    const auto& entries = log.entries();
    // Commands the log has already let go of are lost to the text as well.
    const uint64_t fresh = std::min<uint64_t>(log.total() - shown, entries.size());
    for (size_t i = entries.size() - fresh; i < entries.size(); ++i)
        for (const std::string& line : tsgbpacketlog::lines(entries[i]))
            memo->appendPlainText(QString::fromStdString(line));
    shown = log.total();
}

void TFormsgbpackets::clear()
{
    refresh();
    memo->clear();
}

// The text takes the debugger's colours and font.
void TFormsgbpackets::showEvent(QShowEvent* event)
{
    memo->setFont(debuggerfont());
    QPalette colours = memo->palette();
    colours.setColor(QPalette::Base, settingcolour(static_cast<uint32_t>(activesettings.DebugBgColor)));
    colours.setColor(QPalette::Text, settingcolour(static_cast<uint32_t>(activesettings.DebugTextColor)));
    memo->setPalette(colours);
    refresh();
    poll.start();
    QWidget::showEvent(event);
}

void TFormsgbpackets::hideEvent(QHideEvent* event)
{
    poll.stop();
    QWidget::hideEvent(event);
}
