#pragma once
#include <QTimer>
#include <QWidget>
#include <cstdint>

class QPlainTextEdit;
class tgb;

// "SGB packets": the Super Game Boy commands the running program sends, one
// line per 16-byte packet. The SGB object records every command whether or
// not this window exists; the window appends what it has not shown yet, at
// each debugger refresh and a few times a second while it is open.
class TFormsgbpackets : public QWidget {
public:
    explicit TFormsgbpackets(tgb& machine);

    // Appends the commands recorded since the last call.
    void refresh();
    // The "Clear" button: empties the text; later commands still appear.
    void clear();

    QPlainTextEdit* memo;
    static constexpr const char* caption = "SGB packets";

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    tgb& machine;
    uint64_t shown = 0;  // commands of the SGB log taken into the text
    QTimer poll;
};
