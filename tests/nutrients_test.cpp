/*
 * Tests two map rules on a MapGrid. applyNutrientChange adds a changer's amount to the one cell
 * under an Area's centre, capped at 100 with no lower bound, and only when the timer has ticked
 * and the grid and centre are usable. spreadNutrients exchanges nutrients between neighbouring
 * cells. Its output is compared bit for bit with referenceSpread, which spells that rule out step
 * by step.
 */
#include "nutrients.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

// Every test passes one of these two timers, or none, to decide whether a tick happened; only the
// third field differs between them.
const TickTimer ticked{0.1, 0.0, true};
const TickTimer notTicked{0.1, 0.0, false};

MapGrid zeroMap()
{
    // A 100 × 100 grid of 32-pixel cells covers 3200 × 3200 pixels and holds 10000 cells in row
    // order, so a cell's index is row * 100 + column.
    return MapGrid{100, 100, 32, std::vector<double>(10000, 0.0)};
}

// The unit's Area placed so that its centre is at (x, y).
Area centredAt(double x, double y)
{
    // A 64 × 64 area has its centre 32 pixels right of and below its corner, so subtracting 32
    // from each coordinate puts the centre at (x, y).
    return Area{x - 32.0, y - 32.0, 64.0, 64.0};
}

TEST(ChangeNutrients, FeedsTheCellUnderTheCentre)
{
    struct Case {
        const char* name;
        Area area;
        std::size_t index;
    };
    // The index comes from the centre: (48, 48) lies in column 48 / 32 = 1 and row 1, so the cell
    // is 1 * 100 + 1 = 101; (3199.5, 3199.5) lies in column 99 and row 99, so the cell is 9999.
    const std::vector<Case> cases{
        {"the unit at its start, centre (48, 48)", Area{16.0, 16.0, 64.0, 64.0}, 101},
        {"a centre on a border belongs to the cell right of it", centredAt(64.0, 10.0), 2},
        {"and to the cell below it", centredAt(10.0, 64.0), 200},
        {"just left of the border", centredAt(63.999, 10.0), 1},
        {"the last cell", centredAt(3199.5, 3199.5), 9999},
        {"the first cell", centredAt(0.0, 0.0), 0},
        // Half the width across, half the height down: centres (64, 16) and (16, 64).
        {"a wide area", Area{0.0, 0.0, 128.0, 32.0}, 2},
        {"a tall area", Area{0.0, 0.0, 32.0, 128.0}, 200},
    };
    for (const Case& c : cases) {
        MapGrid map = zeroMap();
        // Every grid starts at zero and only one cell may change, so the whole vector is compared
        // to catch a write into any other cell.
        applyNutrientChange(&ticked, &map, NutrientChanger{2.0}, c.area);
        std::vector<double> expected(10000, 0.0);
        expected[c.index] = 2.0;
        EXPECT_EQ(map.cells, expected) << c.name;
    }
}

TEST(ChangeNutrients, CapsAtOneHundred)
{
    struct Case {
        double before;
        double after;
    };
    // The cap applies after the addition: 97.5 + 2 stays 99.5, 98 + 2 reaches exactly 100, and 99
    // + 2 = 101 is cut to 100.
    for (const Case& c : {Case{97.5, 99.5}, Case{98.0, 100.0}, Case{99.0, 100.0}, Case{100.0, 100.0},
                          Case{0.0, 2.0}}) {
        MapGrid map = zeroMap();
        map.cells[101] = c.before;
        applyNutrientChange(&ticked, &map, NutrientChanger{2.0}, Area{16.0, 16.0, 64.0, 64.0});
        EXPECT_EQ(map.cells[101], c.after) << "from " << c.before;
    }

    // No lower bound: a negative amount takes a cell below zero.
    MapGrid map = zeroMap();
    applyNutrientChange(&ticked, &map, NutrientChanger{-3.0}, Area{16.0, 16.0, 64.0, 64.0});
    EXPECT_EQ(map.cells[101], -3.0);
}

TEST(ChangeNutrients, TwoEntitiesOverOneCellEachAddAndEachAreCapped)
{
    // Each call is capped on its own and does not wait for the sum of all calls: 95 + 2 + 2 = 99,
    // then 99 + 2 = 101 is cut to 100, and the -1 brings it to 99. Adding +1 first and capping
    // once would give 100 instead.
    MapGrid map = zeroMap();
    map.cells[101] = 95.0;
    const Area area{16.0, 16.0, 64.0, 64.0};
    applyNutrientChange(&ticked, &map, NutrientChanger{2.0}, area);
    applyNutrientChange(&ticked, &map, NutrientChanger{2.0}, area);
    EXPECT_EQ(map.cells[101], 99.0);
    applyNutrientChange(&ticked, &map, NutrientChanger{2.0}, area);
    applyNutrientChange(&ticked, &map, NutrientChanger{-1.0}, area);
    EXPECT_EQ(map.cells[101], 99.0);
}

TEST(ChangeNutrients, ChangesNothingWithoutATickAMapOrACellUnderTheCentre)
{
    // Every comparison with NaN is false, so a NaN centre falls inside no cell's range and must be
    // rejected rather than turned into an index.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        const TickTimer* timer;
        Area area;
    };
    const std::vector<Case> cases{
        {"timer not ticked", &notTicked, Area{16.0, 16.0, 64.0, 64.0}},
        {"timer gone", nullptr, Area{16.0, 16.0, 64.0, 64.0}},
        // By the bare index rule these would name the last cell of the row above,
        // an index before the grid, a cell of the next row, and indices past it.
        {"left of the grid", &ticked, centredAt(-1.0, 40.0)},
        {"left of the grid in the first row", &ticked, centredAt(-1.0, 10.0)},
        {"right of the last column", &ticked, centredAt(3200.0, 40.0)},
        {"above the grid", &ticked, centredAt(40.0, -0.5)},
        {"below the last row", &ticked, centredAt(40.0, 3200.0)},
        {"far beyond any index", &ticked, centredAt(1e300, 1e300)},
        {"no position at all", &ticked, Area{nan, 16.0, 64.0, 64.0}},
    };
    for (const Case& c : cases) {
        MapGrid map = zeroMap();
        applyNutrientChange(c.timer, &map, NutrientChanger{2.0}, c.area);
        EXPECT_EQ(map.cells, zeroMap().cells) << c.name;
    }

    // The "Map" entity or its grid gone: nothing to write to, and no crash.
    applyNutrientChange(&ticked, nullptr, NutrientChanger{2.0}, Area{16.0, 16.0, 64.0, 64.0});

    // A grid whose cells don't match its dimensions is not written.
    MapGrid broken{100, 100, 32, std::vector<double>(50, 0.0)};
    applyNutrientChange(&ticked, &broken, NutrientChanger{2.0}, Area{16.0, 16.0, 64.0, 64.0});
    EXPECT_EQ(broken.cells, std::vector<double>(50, 0.0));
}

// The pass exactly as the rule states it: a full scratch array, every cell in
// ascending order, each exchange applied to both cells of its pair.
std::vector<double> referenceSpread(const MapGrid& grid)
{
    // The loop runs over the real cell count n while the neighbour checks use w and h, so this
    // reference is only sound for grids whose sizes match. All of its callers pass such grids.
    const std::vector<double>& c = grid.cells;
    const std::int32_t w = grid.width;
    const std::int32_t h = grid.height;
    const auto n = static_cast<std::int32_t>(c.size());
    // s[i] collects exchanges with the left and upper neighbours before cell i is reached. out[i]
    // is only overwritten after both of its own exchanges, so every difference is taken from
    // values from before the pass.
    std::vector<double> s(c.size(), 0.0);
    std::vector<double> out = c;
    for (std::int32_t i = 0; i < n; ++i) {
        s[i] = s[i] + out[i];
        // (i + 1) % w is 0 only for the last cell of a row, and that cell has no right neighbour.
        // In a 2 × 2 grid, cell 1 does not exchange with cell 2.
        if ((i + 1) % w > 0) {
            const double d = out[i + 1] - out[i];
            if (d > 5.0 || d < -5.0) {
                // A hundredth of the difference moves toward the lower cell. In {0, 10, 20}, 0.1
                // goes from cell 1 to cell 0 and 0.1 from cell 2 to cell 1, giving {0.1, 10,
                // 19.9}.
                const double q = d / 100.0;
                s[i] = s[i] + q;
                s[i + 1] = s[i + 1] - q;
            }
        }
        // True while a row below exists. Cells of the last row exchange only to the right.
        if (i + w < w * h) {
            const double d = out[i + w] - out[i];
            if (d > 5.0 || d < -5.0) {
                const double q = d / 100.0;
                s[i] = s[i] + q;
                s[i + w] = s[i + w] - q;
            }
        }
        out[i] = s[i];
    }
    return out;
}

// Equal to the last bit, -0.0 and +0.0 told apart.
void expectSameBits(const std::vector<double>& actual, const std::vector<double>& expected,
                    const std::string& what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        // Bit patterns are compared because == treats -0.0 and +0.0 as equal and never matches
        // NaN. An ASSERT failure leaves only this helper, so the calling test carries on.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(actual[i]), std::bit_cast<std::uint64_t>(expected[i]))
            << what << ", cell " << i << ": " << actual[i] << " vs " << expected[i];
    }
}

TEST(NutrientSpread, SmallGridsExchangeAsTheExamplesShow)
{
    struct Case {
        const char* name;
        std::int32_t width, height;
        std::vector<double> before;
        std::vector<double> after;
    };
    const std::vector<Case> cases{
        {"both exchanges of the middle use its old value", 3, 1, {0, 10, 20}, {0.1, 10, 19.9}},
        {"a peak loses to both sides", 3, 1, {0, 10, 0}, {0.1, 9.8, 0.1}},
        {"a difference of exactly 5 moves nothing", 3, 1, {0, 5, 10.5}, {0, 5.055, 10.445}},
        {"no exchange across the end of a row", 2, 2, {0, 0, 100, 0}, {1, 0, 98, 1}},
        {"a single column exchanges downward only", 1, 3, {0, 10, 20}, {0.1, 10, 19.9}},
        {"a difference of exactly -5 moves nothing", 2, 1, {5, 0}, {5, 0}},
        {"equal cells stay", 3, 2, {7, 7, 7, 7, 7, 7}, {7, 7, 7, 7, 7, 7}},
        {"one cell", 1, 1, {42}, {42}},
    };
    for (const Case& c : cases) {
        MapGrid grid{c.width, c.height, 32, c.before};
        spreadNutrients(&ticked, grid);
        for (std::size_t i = 0; i < c.after.size(); ++i) {
            EXPECT_NEAR(grid.cells[i], c.after[i], 1e-12) << c.name << ", cell " << i;
        }
        // Matching within 1e-12 is not enough: the same sums must be taken in the same order, or
        // the last bits differ.
        expectSameBits(grid.cells, referenceSpread(MapGrid{c.width, c.height, 32, c.before}), c.name);
    }
}

TEST(NutrientSpread, MatchesTheRuleToTheLastBitOnRandomGrids)
{
    std::mt19937 generator(20240611u);
    std::uniform_int_distribution<int> wholeValue(0, 100);
    // These values run below 0 and above 100 so that the spread is checked on values that are
    // neither whole nor between the cap's limits.
    std::uniform_real_distribution<double> anyValue(-20.0, 120.0);
    struct Shape {
        std::int32_t width, height;
    };
    // The map itself, thin strips, and a row wider than the pass keeps on the stack.
    for (const Shape shape : {Shape{100, 100}, Shape{1, 40}, Shape{40, 1}, Shape{7, 3}, Shape{700, 3}}) {
        for (const bool whole : {true, false}) {
            std::vector<double> cells(static_cast<std::size_t>(shape.width * shape.height));
            for (double& cell : cells) {
                cell = whole ? static_cast<double>(wholeValue(generator)) : anyValue(generator);
            }
            MapGrid grid{shape.width, shape.height, 32, cells};
            std::vector<double> expected = cells;
            // The grids are compared only after five passes, so a difference from any pass carries
            // into the compared result.
            for (int pass = 0; pass < 5; ++pass) {
                expected = referenceSpread(MapGrid{shape.width, shape.height, 32, expected});
                spreadNutrients(&ticked, grid);
            }
            expectSameBits(grid.cells, expected,
                           std::to_string(shape.width) + " x " + std::to_string(shape.height));
        }
    }
}

TEST(NutrientSpread, ConservesTheSum)
{
    std::mt19937 generator(7u);
    // Each exchange adds q to one cell and takes the same q from the other, so only rounding can
    // change the total. The tolerance is relative to the starting sum.
    std::uniform_int_distribution<int> value(0, 100);
    MapGrid map = zeroMap();
    for (double& cell : map.cells) {
        cell = value(generator);
    }
    const double before = std::accumulate(map.cells.begin(), map.cells.end(), 0.0);
    for (int pass = 0; pass < 20; ++pass) {
        spreadNutrients(&ticked, map);
    }
    const double after = std::accumulate(map.cells.begin(), map.cells.end(), 0.0);
    EXPECT_NEAR(after, before, before * 1e-12);
}

TEST(NutrientSpread, ChangesNothingWithoutATickOrWithAnUnusableGrid)
{
    const std::vector<double> cells{0, 100, 0, 100};
    for (const TickTimer* timer : {&notTicked, static_cast<const TickTimer*>(nullptr)}) {
        MapGrid grid{2, 2, 32, cells};
        spreadNutrients(timer, grid);
        EXPECT_EQ(grid.cells, cells);
    }

    MapGrid empty;
    spreadNutrients(&ticked, empty);
    EXPECT_TRUE(empty.cells.empty());

    // Dimensions that promise more cells than there are: no neighbour is read past
    // the end, the grid is left as it is.
    MapGrid broken{3, 3, 32, cells};
    spreadNutrients(&ticked, broken);
    EXPECT_EQ(broken.cells, cells);
}

} // namespace
