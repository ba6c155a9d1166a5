#include "debugger/debuggercore.h"

int tdebuggercore::checkinstruction() { return 0; }
std::string tdebuggercore::reasontext(int) { return {}; }
void tdebuggercore::rebuildwatches() {}

void tdebugger::enterbreak(const std::string&, int) {}
void tdebugger::stackpushed() {}
