#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "cheats/cheatcode.h"

class tgb;

// What reading a cheat file found.
struct tcheatfilereport {
    bool opened = false;       // false: the file could not be opened (the list is unchanged)
    bool toolarge = false;     // opened, but too large to be a cheat list: nothing was read
    bool unreadable = false;   // the file is there but could not be opened
    std::vector<int> skipped;  // 1-based numbers of lines that hold no valid code
    std::string unsaved;       // why the old ROM's list could not be written, if it could not
    // A text for the user when something was skipped or refused; empty
    // when the file was read in full.
    std::string problem(const std::string& path) const;

private:
    std::string readproblem(const std::string& path) const;
};

// The cheat list of the loaded ROM and everything done with it that needs
// no window: applying and removing codes, the edit dialog's checks, the
// ".cht" files and the change of ROM. The cheat window shows it and runs
// its commands on it; the main loop applies the RAM codes once per frame;
// save states and the debugger take the ROM patches out while they need
// the unpatched image.
class tcheatlist {
public:
    // Larger files are not cheat lists: they are refused unread.
    static constexpr size_t maxfilesize = 65536;

    explicit tcheatlist(tgb* machine = nullptr) : machine(machine) {}

    tgb* machine;
    std::list<tcheat> cheats;  // newest first
    bool cheatsdisabled = false;
    bool cheatsdebugging = false;
    std::string cheatfilebase;  // the ROM's filebase, empty when there is none
    // Lines of the last file read that hold no code. They are written back
    // after the list, so that saving never loses what the user wrote.
    std::vector<std::string> keptlines;

    // --- applying -----------------------------------------------------------
    void applycheat(tcheat& cheat);
    void unapplycheat(tcheat& cheat);
    void applyall();
    void unapplyall();
    // Once per emulated frame, after the frame: the GameShark writes.
    void applyramcodes();

    void enable(tcheat& cheat);
    void disable(tcheat& cheat);
    // Applies the cheat once whatever its state (a GameShark code writes its
    // value once), leaving it enabled or disabled as it was.
    void poke(tcheat& cheat);
    // "Enable all" (false) and "Disable all" (true).
    void setdisabled(bool disabled);
    // The "toggle cheats" hotkey.
    void toggle() { setdisabled(!cheatsdisabled); }
    // The debugger holds the machine stopped: patches come out until it
    // resumes.
    void setdebugging(bool debugging);

    // --- the list -----------------------------------------------------------
    // Inserts at the top, not enabled.
    tcheat& add(tcheat cheat);
    void remove(tcheat& cheat);
    // Removes every entry; with unapply false the patches are left in the
    // ROM image (which is being replaced anyway).
    void clear(bool unapply);
    bool exists(const std::string& code, const tcheat* except = nullptr) const;
    bool anyenabled() const;
    // The entry at a list position, or null.
    tcheat* at(size_t index);

    // The edit dialog's OK: in code mode the typed code, in values mode the
    // three hexadecimal fields (empty or malformed fields count as -1). On
    // success the entry takes the code and the comment and the result is
    // empty; otherwise it is the message to show and the entry is unchanged.
    std::string acceptcode(tcheat& entry, const std::string& code, const std::string& comment) const;
    std::string acceptvalues(tcheat& entry, const std::string& address, const std::string& newvalue,
                             const std::string& oldvalue, const std::string& comment) const;

    // The list line the cheat window shows for an entry.
    static std::string linetext(const tcheat& cheat);

    // --- files --------------------------------------------------------------
    // Replaces the list with the file's codes (when the file can be opened)
    // and applies them.
    tcheatfilereport loadfile(const std::string& path);
    // Writes the list from the top, then the kept lines, with the line
    // ending of the file last read (CRLF for a new one). Returns why it could
    // not ("cannot write PATH: REASON"), empty on success; the old file then
    // stays whole. A list larger than loadfile takes is never written.
    std::string savefile(const std::string& path) const;
    std::string autosavepath() const { return cheatfilebase + ".cht"; }
    // Another ROM was loaded (or the ROM was closed, with an empty
    // filebase): saves the old list and reads the new ROM's when `autosave`
    // (CheatAutoSave) is on. Returns what reading found, and whether the
    // old list could not be written.
    tcheatfilereport setrom(const std::string& newfilebase, bool autosave);

private:
    bool canpatch() const;
    // A file that exists but was not read (too large, or not readable):
    // never overwritten by the automatic save.
    std::string unreadfile;
    std::string lineending = "\r\n";
};

// Takes the ROM patches out for as long as it lives (for example while the
// ROM image is hashed) and puts them back at the end. Null: no cheat list.
class tromcheatsout {
public:
    explicit tromcheatsout(tcheatlist* list) : list(list)
    {
        if (list)
            list->unapplyall();
    }
    ~tromcheatsout()
    {
        if (list)
            list->applyall();
    }
    tromcheatsout(const tromcheatsout&) = delete;
    tromcheatsout& operator=(const tromcheatsout&) = delete;

private:
    tcheatlist* list;
};
