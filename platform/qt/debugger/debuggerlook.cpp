#include "platform/qt/debugger/debuggerlook.h"

#include <QFontDatabase>

#include "base/settings.h"

QColor settingcolour(uint32_t value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

QFont debuggerfont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QString wanted = QString::fromStdString(activesettings.DebugFont);
    for (const QString& family : QFontDatabase::families())
        if (family.compare(wanted, Qt::CaseInsensitive) == 0) {
            font.setFamily(family);
            break;
        }
    if (activesettings.DebugFontSize > 0)
        font.setPointSize(activesettings.DebugFontSize);
    return font;
}
