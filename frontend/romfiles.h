#pragma once
#include <string>

// File kinds the main window tells apart by name, and the filters of its
// open dialogs. Filters are "description|pattern;pattern|description|..."
// pairs, as the settings and dialogs have always written them.

// "GB roms and zip files|*.GB;*.GBC;*.GMB;*.SGB;*.CGB;*.ZIP;*.GZ|All files|*"
std::string romfilter();
// Quick states and the "Load state..." file.
extern const char* const statefilter;

enum class tdropkind { picture, state, rom };

// A dropped file: ".bmp" is a background picture, a name whose last four
// characters begin with ".sn" a save state, anything else a ROM (any case).
tdropkind droppedkind(const std::string& name);
bool isstatefile(const std::string& path);
// The text before the last "/" (empty when there is none): the folder the
// next open dialog starts in.
std::string folderpart(const std::string& path);
