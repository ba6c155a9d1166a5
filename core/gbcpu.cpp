#include "core/gbcpu.h"
