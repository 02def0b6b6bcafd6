#include "nutrients.h"

#include "tick_timers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {

constexpr double nutrientCap = 100.0;
constexpr double spreadThreshold = 5.0;
constexpr double spreadDivisor = 100.0;

// The share a pair with this difference exchanges, or +0.0 when it exchanges
// nothing. Adding that +0.0 instead of skipping the addition changes no bit: the
// partial sums it is added to are never -0.0 (see spreadNutrients). The division is
// made either way, which keeps the choice a select the compiler can pack.
double shareOf(double difference)
{
    // Divided, not multiplied by 0.01: the two differ in the low bits.
    const double share = difference / spreadDivisor;
    // |d| > 5 is d > 5 or d < -5, NaN included (neither).
    return std::abs(difference) > spreadThreshold ? share : 0.0;
}

} // namespace

void applyNutrientChange(const TickTimer* nutrientTimer, MapGrid* map,
                         const NutrientChanger& changer, const Area& area)
{
    if (!timerTicked(nutrientTimer) || map == nullptr || !hasConsistentCells(*map)) {
        return;
    }
    const double centreX = area.x + area.width * 0.5;
    const double centreY = area.y + area.height * 0.5;
    const auto tileSize = static_cast<double>(map->tileSize);
    const double column = std::floor(centreX / tileSize);
    const double row = std::floor(centreY / tileSize);
    // Off the grid on either axis means no cell: without this a centre right of the
    // last column would feed the next row, and one left or above would write
    // outside the cells. The negated form also turns NaN away.
    if (!(column >= 0.0 && column < static_cast<double>(map->width) && row >= 0.0 &&
          row < static_cast<double>(map->height))) {
        return;
    }
    const auto index = static_cast<std::size_t>(row) * static_cast<std::size_t>(map->width) +
                       static_cast<std::size_t>(column);
    double& cell = map->cells[index];
    cell = cell + changer.amount;
    if (cell - nutrientCap > 0.0) {
        cell = nutrientCap;
    }
}

// The pass is a simultaneous update: every pair is judged on the values before the
// pass. A cell is overwritten only once every pair that involves it has been judged
// (its own right and lower pairs in its step, the others earlier), so the grid can
// be rewritten in place, row by row. All a later row still needs from this one is
// the share each of its cells was sent from above: one value per column. That row,
// and the row's horizontal shares, are the only scratch, on the stack for maps up
// to a few hundred columns wide, so a pass allocates nothing.
//
// Each cell's new value is formed in exactly this order, the order of a plain
// sweep with a full-size scratch array: 0.0, minus the share sent down to it from
// above, minus the share sent right to it from the left, plus its old value, plus
// the share from its own right pair, plus the share from its own lower pair.
// Adding a +0.0 share for a pair that exchanges nothing leaves the bits unchanged:
// after the old value is added the partial sum is never -0.0 (0.0 + v is +0.0 for
// v = -0.0, and an exact cancellation rounds to +0.0).
void spreadNutrients(const TickTimer* nutrientTimer, MapGrid& grid)
{
    if (!timerTicked(nutrientTimer) || !hasConsistentCells(grid) || grid.cells.empty()) {
        return;
    }
    const auto width = static_cast<std::size_t>(grid.width);
    const auto height = static_cast<std::size_t>(grid.height);

    constexpr std::size_t stackColumns = 512;
    std::array<double, stackColumns> stackFromAbove;
    std::array<double, stackColumns + 1> stackSentRight;
    std::vector<double> heapScratch;
    double* fromAbove = stackFromAbove.data();
    double* sentRight = stackSentRight.data();
    if (width > stackColumns) {
        heapScratch.resize(2 * width + 1);
        fromAbove = heapScratch.data();
        sentRight = fromAbove + width;
    }
    std::fill(fromAbove, fromAbove + width, 0.0);
    // sentRight[c] is what cell c - 1 sends to cell c; nothing crosses the edges.
    sentRight[0] = 0.0;
    sentRight[width] = 0.0;

    double* cells = grid.cells.data();
    for (std::size_t row = 0; row < height; ++row) {
        double* current = cells + row * width;
        for (std::size_t column = 0; column + 1 < width; ++column) {
            sentRight[column + 1] = shareOf(current[column + 1] - current[column]);
        }
        if (row + 1 < height) {
            const double* below = current + width;
            for (std::size_t column = 0; column < width; ++column) {
                const double old = current[column];
                const double sentDown = shareOf(below[column] - old);
                current[column] = (((fromAbove[column] - sentRight[column]) + old) + sentRight[column + 1]) + sentDown;
                fromAbove[column] = 0.0 - sentDown;
            }
        } else {
            for (std::size_t column = 0; column < width; ++column) {
                current[column] = ((fromAbove[column] - sentRight[column]) + current[column]) + sentRight[column + 1];
            }
        }
    }
}
