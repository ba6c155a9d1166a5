#pragma once
#include <QWidget>

class QPlainTextEdit;
class tdebuggercore;

// "call stack": the calls, RSTs and interrupts that led to the current
// instruction, innermost first, from the debugger core's shadow stack.
class TFormcallstack : public QWidget {
public:
    explicit TFormcallstack(tdebuggercore& core);

    void refresh();

    QPlainTextEdit* memo;
    static constexpr const char* caption = "call stack";

private:
    tdebuggercore& core;
};
