/*
 * Tests parseQuery and formatTerm. Every parsed term is formatted back to text and compared as a
 * canonical form. Other checks cover term fields such as operator, source, traversal and offsets,
 * the explorer's long tree query, error messages with their offsets, and large hostile inputs. A
 * successful parse carries no error, and a failed one carries no terms.
 */
#include "rest/query_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ecs::rest;

// Joins the formatted terms with ", ". An empty result gives "", and a single term gives its text
// alone.
std::string formatAll(const QueryParseResult &result) {
    std::string out;
    for (const QueryTerm &term : result.terms) {
        if (!out.empty()) out += ", ";
        out += formatTerm(term);
    }
    return out;
}

TEST(QueryParser, ParsesEveryFormOfTheLanguage) {
    struct Case {
        const char *expression;
        const char *terms;
    };
    // Formatting fills in what the expression left out. A term without a source gets $this, a pair
    // (A,B) becomes A($this, B), and a bare traversal such as up applies to $this. Trailing commas
    // and whitespace are dropped. Words like self and up are names at the top level and only act
    // as traversal inside a source, so Area(selfish) names a source.
    const Case cases[] = {
        {"Area", "Area($this)"},
        {"MoveToMouse,MoveQueue", "MoveToMouse($this), MoveQueue($this)"},
        {"Sprite,?Area", "Sprite($this), ?Area($this)"},
        {"!flecs.core.Disabled", "!flecs.core.Disabled($this)"},
        {"[in] A, [out] B, [inout] C, [none] D", "[in] A($this), [out] B($this), [inout] C($this), [none] D($this)"},
        {"[ none ]?flecs.core.Module", "[none] ?flecs.core.Module($this)"},
        {"  Area ,\tSprite\n", "Area($this), Sprite($this)"},
        {"Area,", "Area($this)"},
        {" Area , Sprite ,\n", "Area($this), Sprite($this)"},
        {"", ""},
        {" \t", ""},
        {"(flecs.core.ChildOf,#0)", "flecs.core.ChildOf($this, #0)"},
        {"( ChildOf , flecs.core )", "ChildOf($this, flecs.core)"},
        {"(Likes, *), (*, _)", "Likes($this, *), *($this, _)"},
        {"Area(Camera)", "Area(Camera)"},
        {"Area($cam)", "Area($cam)"},
        {"Area(#563)", "Area(#563)"},
        {"flecs.core.ChildOf(_, $this)", "flecs.core.ChildOf(_, $this)"},
        {"flecs.core.IsA($this,$base|self)", "flecs.core.IsA($this, $base|self)"},
        {"Area(self|up)", "Area($this|self|up)"},
        {"Area(up)", "Area($this|up)"},
        {"Area($this | up(flecs.core.ChildOf))", "Area($this|up flecs.core.ChildOf)"},
        {"Area(self|up(IsA), Target)", "Area($this|self|up IsA, Target)"},
        {"MoveToMouse(up ChildOf)", "MoveToMouse($this|up ChildOf)"},
        {"Area(self|up flecs.core.ChildOf)", "Area($this|self|up flecs.core.ChildOf)"},
        {"A($x | up  R , B)", "A($x|up R, B)"},
        {"$Rel($this, Bob)", "$Rel($this, Bob)"},
        {"Pre-tick, _Hidden, self, up", "Pre-tick($this), _Hidden($this), self($this), up($this)"},
        {"Area(selfish)", "Area(selfish)"},
        {R"($this ~= "Nutr")", R"($this ~= "Nutr")"},
        {R"($this == "#560")", R"($this == "#560")"},
        {R"($this=="Nutrient Spread")", R"($this == "Nutrient Spread")"},
        {R"(Area, $this ~= "say \"hi\" \\o/")", R"(Area($this), $this ~= "say \"hi\" \\o/")"},
    };
    for (const Case &c : cases) {
        const QueryParseResult result = parseQuery(c.expression);
        // The text after ASSERT_TRUE is only built when the assertion fails, so error is read only
        // for a failed parse.
        ASSERT_TRUE(result.ok()) << c.expression << "\n" << result.error->text();
        EXPECT_EQ(formatAll(result), c.terms) << c.expression;
    }
}

TEST(QueryParser, KeepsKindsTraversalAndPositionsApart) {
    // Positions are byte offsets into the expression: A is at 1 after the '?', the $x reference at
    // 6 where its '$' stands, and the second term at 22, its opening parenthesis.
    const QueryParseResult result = parseQuery(R"(?A(_, $x|self|up(R)), (B,#0), $this ~= "t")");
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(result.terms.size(), 3u);

    const QueryTerm &a = result.terms[0];
    EXPECT_EQ(a.oper, TermOperator::Optional);
    EXPECT_EQ(a.first, (QueryRef{.kind = RefKind::Name, .name = "A", .position = 1}));
    // sourceWritten marks an explicit source, here _ of kind Any. The pair (B,#0) below gets an
    // implied source, Variable "this", with sourceWritten false.
    EXPECT_TRUE(a.sourceWritten);
    EXPECT_EQ(a.source.kind, RefKind::Any);
    ASSERT_TRUE(a.second);
    EXPECT_EQ(
        *a.second,
        (QueryRef{.kind = RefKind::Variable, .name = "x", .self = true, .up = true, .upRelation = "R", .position = 6}));

    const QueryTerm &b = result.terms[1];
    EXPECT_EQ(b.position, 22u);
    EXPECT_FALSE(b.sourceWritten);
    EXPECT_EQ(b.source, (QueryRef{.kind = RefKind::Variable, .name = "this"}));
    // #0 is parsed as a Number reference with value 0, not as a name.
    EXPECT_EQ(b.second->kind, RefKind::Number);
    EXPECT_EQ(b.second->number, 0u);

    const QueryTerm &match = result.terms[2];
    // ~= gives the Match predicate, with the variable in source.name and the quoted text unescaped
    // in text.
    EXPECT_EQ(match.predicate, Predicate::Match);
    EXPECT_EQ(match.source.name, "this");
    EXPECT_EQ(match.text, "t");
}

// The explorer's entity tree sends exactly this, then variants of its last term.
TEST(QueryParser, ParsesTheExplorersTreeQueryAndItsVariants) {
    // The ten [none] optional terms the tree sends first. Each case appends a ChildOf pair as term
    // 11, and the search cases add a twelfth.
    const std::string tree =
        "[none] ?flecs.core.Module,[none] ?flecs.core.Component,[none] ?flecs.core.Relationship,"
        "[none] ?flecs.core.Trait,[none] ?flecs.core.Target,[none] ?flecs.core.Query,"
        "[none] ?flecs.core.Prefab,[none] ?flecs.core.Disabled,[none] ?flecs.core.ChildOf(_,$this),"
        "[none] ?flecs.core.IsA($this,$base|self)";
    const QueryParseResult root = parseQuery(tree + ",(flecs.core.ChildOf,#0)");
    ASSERT_TRUE(root.ok()) << root.error->text();
    ASSERT_EQ(root.terms.size(), 11u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(root.terms[i].access, TermAccess::None) << i;
        EXPECT_EQ(root.terms[i].oper, TermOperator::Optional) << i;
    }
    EXPECT_EQ(root.terms[0].first.name, "flecs.core.Module");
    // Inside the long list, an explicit _ source and a $base|self target must both survive.
    EXPECT_EQ(formatTerm(root.terms[8]), "[none] ?flecs.core.ChildOf(_, $this)");
    EXPECT_EQ(formatTerm(root.terms[9]), "[none] ?flecs.core.IsA($this, $base|self)");
    EXPECT_EQ(formatTerm(root.terms[10]), "flecs.core.ChildOf($this, #0)");

    const QueryParseResult child = parseQuery(tree + ",(flecs.core.ChildOf,flecs.core)");
    ASSERT_TRUE(child.ok());
    EXPECT_EQ(child.terms[10].second->name, "flecs.core");

    // Both predicate forms, ~= and ==, each appended as a twelfth term that must carry some
    // predicate.
    for (const char *search : {R"( $this ~= "Nutr")", R"( $this == "#563")"}) {
        const QueryParseResult searched = parseQuery(tree + ",(flecs.core.ChildOf,#0)," + search);
        ASSERT_TRUE(searched.ok()) << search;
        ASSERT_EQ(searched.terms.size(), 12u);
        EXPECT_NE(searched.terms[11].predicate, Predicate::None);
    }
}

TEST(QueryParser, ReportsSyntaxErrorsWithTheirPosition) {
    struct Case {
        const char *expression;
        const char *message;
        std::size_t position;
    };
    // Positions are 0-based byte offsets of the offending spot. In "Area,," the second comma at 5
    // is where a term was expected. "A(B, C, D)" fails at 6, the second comma, because a term
    // takes at most a source and a target. A number too large is reported at the start of its
    // digits (3), while bad digits are reported at the first non-digit.
    const Case cases[] = {
        {",", "expected a term", 0},
        {",Area", "expected a term", 0},
        {"Area,,", "expected a term", 5},
        {"Area Sprite", "expected ',' or the end of the expression", 5},
        {"Area)", "expected ',' or the end of the expression", 4},
        {"[foo] Area", "unknown access modifier 'foo'", 1},
        {"[in Area", "expected ']'", 4},
        {"(A B)", "expected ','", 3},
        {"(A, B", "expected ')'", 5},
        {"A(B", "expected ')'", 3},
        {"A(B, C, D)", "expected ')'", 6},
        {"A()", "unexpected ')'", 2},
        {"!", "expected an identifier", 1},
        {"&", "unexpected '&'", 0},
        {"#abc", "expected a number after '#'", 1},
        {"A(#12ab)", "expected a number after '#'", 5},
        {"A(#99999999999999999999999)", "number out of range", 3},
        {"A($)", "expected a variable name", 3},
        {"A|self", "traversal is only allowed for a source or target", 1},
        {"A(self|down)", "unknown traversal 'down'", 7},
        {"A(up())", "expected a relationship", 5},
        {"A(up R S)", "expected ')'", 7},
        {"A($x|)", "expected 'self' or 'up'", 5},
        {R"($this ~= text)", "expected a quoted string", 9},
        {R"($this == "open)", "unterminated string", 9},
    };
    for (const Case &c : cases) {
        const QueryParseResult result = parseQuery(c.expression);
        ASSERT_FALSE(result.ok()) << c.expression;
        // A failed parse keeps no partial terms, even when earlier terms were valid, as in
        // "Area,,".
        EXPECT_TRUE(result.terms.empty());
        EXPECT_EQ(result.error->message, c.message) << c.expression;
        EXPECT_EQ(result.error->position, c.position) << c.expression;
    }
}

TEST(QueryParser, ErrorTextShowsTheExpressionWithAMarker) {
    // text() gives a 1-based column and puts the caret under it. Offset 5 is column 6, so the
    // caret sits eleven places in: six for "expr: " plus five more.
    EXPECT_EQ(parseQuery("Area,,Sprite").error->text(), "expected a term at column 6\n"
                                                        "expr: Area,,Sprite\n"
                                                        "           ^\n");
    // Columns count characters, and line breaks are shown as spaces.
    EXPECT_EQ(parseQuery("Caf\xc3\xa9\n)").error->text(), "expected ',' or the end of the expression at column 6\n"
                                                          "expr: Caf\xc3\xa9 )\n"
                                                          "           ^\n");
}

TEST(QueryParser, HostileExpressionsCostLinearTimeAndNoStack) {
    // Each fragment is repeated up to 1 MiB and opens brackets, operators or terms without closing
    // them. The test only requires that parsing returns, and that any error offset lies within the
    // expression.
    constexpr std::size_t size = 1 << 20;
    for (const char *unit : {"(", "!", "[", "$", "A(", "A,", "A(self|", "(A,"}) {
        std::string expression;
        while (expression.size() < size) expression += unit;
        const QueryParseResult result = parseQuery(expression);
        // These inputs may or may not parse, so only a reported position is checked.
        if (!result.ok()) {
            EXPECT_LE(result.error->position, expression.size()) << unit;
        }
    }
    // 100001 terms in all: "A" followed by 100000 copies of ",A".
    std::string terms = "A";
    for (int i = 0; i < 100000; ++i) terms += ",A";
    const QueryParseResult many = parseQuery(terms);
    ASSERT_TRUE(many.ok());
    EXPECT_EQ(many.terms.size(), 100001u);
}

} // namespace
