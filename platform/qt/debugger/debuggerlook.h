#pragma once
#include <QColor>
#include <QFont>
#include <cstdint>

// Colours as the settings keep them: 0x00BBGGRR.
QColor settingcolour(uint32_t value);

// DebugFont when it is installed, else the system's fixed-pitch font, at
// DebugFontSize points: the debugger's windows all use it.
QFont debuggerfont();
