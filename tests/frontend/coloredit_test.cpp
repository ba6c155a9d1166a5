#include "frontend/coloredit.h"

#include <gtest/gtest.h>

#include "base/settings.h"
#include "video/colorscheme.h"

namespace {

// Sixteen distinct shades, so that a colour stored in the wrong place shows.
tcoloredit distinct()
{
    tcoloredit e;
    for (int i = 0; i < 16; ++i)
        e.editcolours[i] = 0x010101 * i;
    e.editcolours[tcoloredit::offindex] = -1;
    return e;
}

struct tpropagation {
    int selectitem;           // "all", "BG", "WIN", "OBP0", "OBP1"
    std::vector<int> changed;  // indices that take the edited shade 2
};

class coloreditpropagation : public ::testing::TestWithParam<tpropagation> {};

TEST_P(coloreditpropagation, AnEditedShadeReachesTheSelectedGroupsOnly)
{
    tcoloredit e = distinct();
    e.selectgroups(GetParam().selectitem);
    e.showcolour(2, e.editgroup);
    e.selectcolour(0x123456, -1, e.editgroup);
    for (int i = 0; i < 16; ++i) {
        bool expected = std::find(GetParam().changed.begin(), GetParam().changed.end(), i) != GetParam().changed.end();
        EXPECT_EQ(e.editcolours[i], expected ? 0x123456 : 0x010101 * i) << "colour " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Groups, coloreditpropagation,
                         ::testing::Values(tpropagation{0, {2, 6, 10, 14}}, tpropagation{1, {2}},
                                           tpropagation{4, {14}}));

TEST(coloredit, InterpolateFillsTheMiddleShadesOfEveryFlaggedGroup)
{
    tcoloredit e = distinct();
    e.editcolours[0] = 0xFFFFFF;
    e.editcolours[3] = 0x000000;
    e.selectgroups(0);
    e.interpolate();
    for (int g = 0; g < 4; ++g) {
        EXPECT_EQ(e.editcolours[4 * g + 1], 0xAAAAAA) << "group " << g;
        EXPECT_EQ(e.editcolours[4 * g + 2], 0x555555) << "group " << g;
    }
    EXPECT_EQ(e.editcolours[4], 4 * 0x010101) << "shades 0 and 3 stay";
}

TEST(coloredit, FiveBitValuesSpreadOverTheWholeRange)
{
    struct {
        int typed;
        bool fivebit;
        int stored;
    } cases[] = {{31, true, 255}, {16, true, 132}, {0, true, 0}, {200, false, 200}, {300, false, 255}};
    for (auto c : cases)
        EXPECT_EQ(tcoloredit::taken(c.typed, c.fivebit), c.stored) << c.typed;
    EXPECT_EQ(tcoloredit::shown(255, true), 31);
}

TEST(coloredit, TheLcdOffColourIsEditedOnItsOwnAndSavedAsHex)
{
    settingsblock s;
    setdefaults(s);
    s.ReflectorColor = "not hex";
    tcoloredit e;
    e.load(s);
    EXPECT_EQ(e.editcolours[tcoloredit::offindex], -1);

    e.setoffcolour(true);
    EXPECT_EQ(e.editcolours[tcoloredit::offindex], e.editcolours[0]);
    e.showcolour(tcoloredit::offshade, 0);
    e.selectcolour(0x0000FF, -1, 0);
    EXPECT_EQ(e.editcolours[tcoloredit::offindex], 0x0000FF);
    EXPECT_EQ(e.editcolours[0], static_cast<int32_t>(s.colors[0])) << "the off colour never propagates";
    e.save(s);
    EXPECT_EQ(s.ReflectorColor, "0000FF");

    e.showcolour(tcoloredit::offshade, 0);
    e.setoffcolour(false);
    EXPECT_EQ(e.editshade, 0) << "editing moves off the colour that is gone";
    e.save(s);
    EXPECT_EQ(s.ReflectorColor, "");
}

TEST(coloredit, SchemesRoundTripAndFillOnlyTheFlaggedGroups)
{
    tcoloredit e = distinct();
    e.editcolours[tcoloredit::offindex] = 0x112233;
    std::string text = e.makescheme("mine");
    tcolorscheme parsed;
    ASSERT_TRUE(parsecolorscheme(text, parsed));
    EXPECT_EQ(parsed.name, "mine");
    EXPECT_TRUE(parsed.hasoffcolor);

    tcoloredit other;
    other.selectgroups(3);  // OBP0 only
    EXPECT_TRUE(other.applyscheme(text));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(other.editcolours[i], i >= 8 && i < 12 ? 0x010101 * i : 0) << i;
    EXPECT_EQ(other.editcolours[tcoloredit::offindex], 0) << "the off colour comes with the BG group only";
    EXPECT_FALSE(other.applyscheme("-"));
}

}  // namespace
