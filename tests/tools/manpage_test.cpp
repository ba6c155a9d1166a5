// The man page of rux-headless stays true to the program: it lists exactly
// the options --help prints.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

#include "tests/tools/headlessfixture.h"

namespace {

// Every long option named in a text ("--model", "--link-listen").
std::set<std::string> optionsin(const std::string& text)
{
    std::set<std::string> options;
    static const std::regex option("--[a-z][a-z-]*[a-z]");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
        options.insert(it->str());
    return options;
}

// The options the man page gives an entry of their own in OPTIONS (a line
// starting ".B" or ".BI" or ".BR" right after ".TP"), with roff's "\-" read
// as "-".
std::set<std::string> manpageoptions(const std::string& path)
{
    std::ifstream in(path);
    std::string line, previous, entries;
    bool inoptions = false;
    while (std::getline(in, line)) {
        if (line.starts_with(".SH"))
            inoptions = line == ".SH OPTIONS";
        else if (inoptions && previous == ".TP")
            entries += std::regex_replace(line, std::regex(R"(\\-)"), "-") + "\n";
        previous = line;
    }
    return optionsin(entries);
}

std::string joined(const std::set<std::string>& options)
{
    std::ostringstream out;
    for (const std::string& option : options)
        out << option << " ";
    return out.str();
}

TEST(ManPage, ListsTheOptionsHelpPrints)
{
    tranresult help = runheadless("--help");
    ASSERT_EQ(help.status, 0);
    std::set<std::string> printed = optionsin(help.output);
    std::set<std::string> documented = manpageoptions(std::string(RUX_SOURCE_DIR) + "/data/man/rux-headless.1");
    ASSERT_FALSE(printed.empty());
    std::set<std::string> undocumented, stale;
    std::ranges::set_difference(printed, documented, std::inserter(undocumented, undocumented.end()));
    std::ranges::set_difference(documented, printed, std::inserter(stale, stale.end()));
    EXPECT_TRUE(undocumented.empty()) << "printed by --help, missing from the man page: " << joined(undocumented);
    EXPECT_TRUE(stale.empty()) << "in the man page, unknown to --help: " << joined(stale);
}

}  // namespace
