#pragma once
#include <QString>
#include <string>

// A dialog filter as the program writes them ("description|pat;pat|...",
// see romfiles.h) as Qt's name filter ("description (pat pat);;..."). File
// names here are case-sensitive, so each pattern also comes in lower case.
QString qtnamefilter(const std::string& filter);
