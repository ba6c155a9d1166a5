#include "platform/qt/debugger/formcallstack.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "debugger/debuggercore.h"
#include "platform/qt/debugger/debuggerlook.h"

TFormcallstack::TFormcallstack(tdebuggercore& core) : core(core)
{
    setWindowTitle(caption);
    resize(480, 200);
    memo = new QPlainTextEdit(this);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setFont(debuggerfont());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(memo);
}

void TFormcallstack::refresh()
{
    QString text;
    for (const std::string& line : core.backtrace())
        text += QString::fromStdString(line) + "\n";
    memo->setPlainText(text);
}
