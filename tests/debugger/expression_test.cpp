// The expression and condition languages, from tables of cases.
#include "debugfixture.h"

namespace {

class Expressions : public tdebugtest {
protected:
    void SetUp() override
    {
        tdebugtest::SetUp();
        startdebug(op::spin);
        write(0xC000, 0x3E);
        gb->cpu.A = 0x3E;
        gb->cpu.setbc(0x1244);
        gb->cpu.sethl(0xC000);
        gb->cpu.zf = 1;
        gb->cpu.nf = gb->cpu.hf = gb->cpu.cf = 0;
        dbg().symbols.add(1, 0x4567, "Player.x");
    }
};

TEST_F(Expressions, Evaluate)
{
    const std::pair<const char*, const char*> cases[] = {
        {"(C000)", "$3E"},       {"(C000)+1", "$3F"},   {"FF00+C", "$FF44"},  {"FF00+BC", "$FFBC"},
        {"ff00+bc", "$FFBC"},    {"$FF00+DE", "$FFDE"}, {"A=3E", "1"},        {"A=3F", "0"},
        {"AF", "$AF"},           {"F", "$F"},           {"Z", "$1"},          {"FFFF+1", "$10000"},
        {"$00ff", "$FF"},        {"HL", "$C000"},       {"(HL)", "$3E"},      {"BC&FF", "$44"},
        {"1+2+3", "$6"},         {"((HL)+C000)", "$5A"},      {"Player.x", "$4567"}, {"Player.x+1", "$4568"},
        {"carry", "$0"},         {"PC", "$100"},
    };
    write(0xC03E, 0x5A);
    for (const auto& [text, result] : cases) {
        try {
            EXPECT_EQ(dbg().evaluate(text), result) << text;
        } catch (const std::exception& error) {
            ADD_FAILURE() << text << ": " << error.what();
        }
    }
}

TEST_F(Expressions, EvaluateErrors)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "empty"},
        {"(HL", "no closing bracket"},
        {"(", "no closing bracket"},
        {"()", "empty"},
        {"(10000)", "address out of range"},
        {"A = 3E", "'$A ' is not a valid integer value"},
        {"XYZ", "'$XYZ' is not a valid integer value"},
    };
    for (const auto& [text, message] : cases) {
        try {
            dbg().evaluate(text);
            ADD_FAILURE() << text << " was accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), message) << text;
        }
    }
}

TEST_F(Expressions, Conditions)
{
    const struct {
        const char* text;
        bool ok;
        int op, opkind1, opkind2;
        const char* back;  // conditiontext
    } cases[] = {
        {"A>=$10", true, 5, 2, 0, "A>=$0010"},
        {"A !< $10", true, 5, 2, 0, "A>=$0010"},
        {"A<>5", false, 0, 0, 0, ""},
        {"A<>$5", true, 3, 2, 0, "A!=$0005"},
        {"A==$5", true, 0, 2, 0, "A=$0005"},
        {"A=10", false, 0, 0, 0, ""},
        {"A=0010", true, 0, 2, 0, "A=$0010"},
        {"(hl) != $3e", true, 3, 5, 0, "(HL)!=$003E"},
        {"carry=$0001", true, 0, 2, 0, "CARRY=$0001"},
        {"(C000)", true, 0, 1, 6, "($C000)"},
        {"(A)=$1", false, 0, 0, 0, ""},
        {"SP<(Player.x)", true, 2, 4, 1, "SP<($4567)"},
        {"", false, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        tbreakpoint bp;
        EXPECT_EQ(dbg().parsecondition(c.text, bp), c.ok) << c.text;
        EXPECT_EQ(bp.kind, c.ok ? 1 : 0) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(bp.op, c.op) << c.text;
        EXPECT_EQ(bp.opkind1, c.opkind1) << c.text;
        EXPECT_EQ(bp.opkind2, c.opkind2) << c.text;
        EXPECT_EQ(dbg().conditiontext(bp), c.back) << c.text;
    }
}

// Operands are read live, compared as signed numbers.
TEST_F(Expressions, ConditionValues)
{
    const std::pair<const char*, bool> cases[] = {
        {"A=$3E", true},  {"(HL)=$3E", true}, {"($C000)>$3D", true}, {"BC<$1244", false},
        {"ZERO=$1", true}, {"CARRY=$1", false}, {"HL>=$C000", true}, {"AF=$3E80", true},
    };
    for (const auto& [text, holds] : cases) {
        tbreakpoint bp;
        ASSERT_TRUE(dbg().parsecondition(text, bp)) << text;
        EXPECT_EQ(dbg().conditionvalue(bp), holds) << text;
    }
}

}  // namespace
