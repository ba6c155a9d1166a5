// Symbol files: any text. Every name the text holds that was read as a
// symbol is found again by its name and at its place.
#include <cstdlib>
#include <sstream>
#include <string>

#include "debugger/symbols.h"
#include "tests/fuzz/fuzzentry.h"

int fuzzsymbols(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    tsymbols symbols;
    symbols.parse(text);
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        const tsymbols::tsymbol* symbol = symbols.find(word);
        if (symbol && (symbol->name != word || !symbols.at(symbol->bank, symbol->addr)))
            std::abort();
    }
    return 0;
}

RUX_FUZZ_ENTRY(fuzzsymbols)
