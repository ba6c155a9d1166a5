#include "sound/soundoutputnull.h"

void tsoundoutputnull::writepage(const uint8_t*)
{
    if (active)
        ++pageswritten;
}

const char* tsoundoutputnull::classname() const { return "tsoundoutputnull"; }
