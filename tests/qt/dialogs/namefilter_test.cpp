/*
 * Checks the Qt filter strings qtnamefilter builds: each extension is listed in upper then lower
 * case, lower-case patterns appear once, and every filter ends with ";;All files (*)".
 */
#include "platform/qt/dialogs/namefilter.h"

#include <gtest/gtest.h>

#include "frontend/romfiles.h"

namespace {

TEST(namefilter, RomFilterListsBothCasesOfEveryExtension)
{
    EXPECT_EQ(qtnamefilter(romfilter()).toStdString(),
              "GB roms and zip files (*.GB *.gb *.GBC *.gbc *.GMB *.gmb *.SGB *.sgb *.CGB *.cgb *.ZIP *.zip "
              "*.GZ *.gz);;All files (*)");
}

TEST(namefilter, LowerCasePatternsAreNotRepeated)
{
    EXPECT_EQ(qtnamefilter(statefilter).toStdString(),
              "save states (*.sna *.sn0 *.sn1 *.sn2 *.sn3 *.sn4 *.sn5 *.sn6 *.sn7 *.sn8 *.sn9);;All files (*)");
}

}  // namespace
