/*
 * Display names indexed by tjoyaction, so their order must follow the enum's.
 */
#include "frontend/joyactions.h"

const char* const joyactionnames[joyactioncount] = {
    "right",   "left",         "up",          "down",       "A",
    "B",       "select",       "start",       "rapid A",    "rapid B",
    "fast forward", "quick load", "quick save", "reset GB",   "toggle cheats",
    "pause",   "save screenshot"};
