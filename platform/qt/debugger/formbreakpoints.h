#pragma once
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "debugger/debuggercore.h"

class QCheckBox;
class QHBoxLayout;
class QLineEdit;
class QListWidget;

// What the two breakpoint windows share: a multi-select list over a panel
// of fields and the buttons "Add", "Delete", "Replace", "Disable" and
// "Enable". The list is rebuilt from the core on show, on activation and
// after every button, so it never shows a breakpoint the core dropped.
class tbreakpointlistform : public QWidget {
public:
    tbreakpointlistform(tdebuggercore& core, const char* caption);

    // Rebuilds the list from the core.
    void refreshlist();

    void addcommand();
    void deletecommand();
    void replacecommand();
    void disablecommand();
    void enablecommand();

    QListWidget* list;

protected:
    // The listed breakpoints' lines, newest first; each derived form keeps
    // its own pointers in the same order.
    virtual std::vector<std::string> buildlines() = 0;
    // Adds from the fields; false (fields kept) when they do not parse.
    virtual bool addfromfields() = 0;
    virtual void removeline(int line) = 0;
    virtual void setdisabled(int line, bool disabled) = 0;
    virtual void fillfields(int line) = 0;
    virtual void changed() = 0;  // the core's maps follow the list
    void setselecteddisabled(bool disabled);

    // The field row above the buttons, for the derived forms to fill.
    QHBoxLayout* fields;
    tdebuggercore& core;

    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<int> selectedlines() const;
};

// "rux breakpoints": execution breakpoints with optional conditions. The
// core's internal stops (temporary ones, LD B,B and OAM markers) are not
// listed; a pending step out is, so the user sees why the machine stops.
class TFormbreakpoints : public tbreakpointlistform {
public:
    // `redrawcode` repaints the code view so its breakpoint colours follow.
    TFormbreakpoints(tdebuggercore& core, std::function<void()> redrawcode);

    // "PC=3:4A21  A=$0003  (disabled)", "PC=1:4012 MainLoop"
    static std::string linetext(tdebuggercore& core, const tbreakpoint& bp);

    QLineEdit* editpc;
    QLineEdit* editcondition;
    static constexpr const char* caption = "rux breakpoints";

protected:
    std::vector<std::string> buildlines() override;
    bool addfromfields() override;
    void removeline(int line) override;
    void setdisabled(int line, bool disabled) override;
    void fillfields(int line) override;
    void changed() override;

private:
    std::function<void()> redrawcode;
    std::vector<tbreakpoint*> shown;
};

// "rux access breakpoints": reads, writes and executions of an address
// range in a bank range, optionally of one value. Exception watches are
// the core's own and are not listed.
class TFormaccessbreakpoints : public tbreakpointlistform {
public:
    explicit TFormaccessbreakpoints(tdebuggercore& core);

    // "1-3:4000-7FFF  3E  r,x", "C00D wSentinel  w"
    static std::string linetext(const tsymbols& symbols, const taccessbreakpoint& bp);

    QLineEdit* editaddr;
    QLineEdit* editvalue;
    QCheckBox* onread;
    QCheckBox* onwrite;
    QCheckBox* onexecute;
    static constexpr const char* caption = "rux access breakpoints";

protected:
    std::vector<std::string> buildlines() override;
    bool addfromfields() override;
    void removeline(int line) override;
    void setdisabled(int line, bool disabled) override;
    void fillfields(int line) override;
    void changed() override;

private:
    std::vector<taccessbreakpoint*> shown;
};
