/*
 * Tests the defaults the components' constructors write, brace initialisation of the plain
 * components, the value behaviour of MapGrid and MoveQueue, and hasConsistentCells. OverGarbage
 * builds each value over a buffer of leftover bytes, so a default that only value-initialisation
 * would supply shows up as a wrong field. The MapGrid and MoveQueue tests require copies to be
 * independent, moves to hand the storage over, and self-assignment to change nothing.
 */
#include "components.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>

namespace {

// Builds a value the way the world's constructor hook does: default-initialised
// (no value-initialisation) in storage full of leftover bytes, so only what the
// type's own constructor writes can show.
template <typename T>
class OverGarbage {
public:
    // Fills the buffer before building T in it, so any field the constructor skips reads the fill
    // instead of a lucky zero.
    OverGarbage()
    {
        std::memset(storage_, 0xA5, sizeof storage_);
        // With no parentheses or braces after T this is default-initialisation, which leaves
        // members without initialisers untouched; T() would zero them and hide a missing default.
        // The leading :: selects the global placement form over any operator new of T.
        value_ = ::new (static_cast<void*>(storage_)) T;
    }
    // The object came from placement new, so it is ended by a direct destructor call; the buffer
    // is a member and needs no freeing.
    ~OverGarbage() { std::destroy_at(value_); }
    OverGarbage(const OverGarbage&) = delete;
    OverGarbage& operator=(const OverGarbage&) = delete;

    T& operator*() { return *value_; }
    T* operator->() { return value_; }

private:
    // Sized and aligned for exactly one T, which is all the placement new needs.
    alignas(T) unsigned char storage_[sizeof(T)];
    T* value_;
};

TEST(ComponentDefaults, ConstructorsWriteTheDefaults)
{
    OverGarbage<TickTimer> timer;
    EXPECT_EQ(timer->interval, 0.1);
    EXPECT_EQ(timer->elapsed, 0.0);
    EXPECT_FALSE(timer->ticked);

    OverGarbage<NutrientChanger> changer;
    EXPECT_EQ(changer->amount, 3.0);

    OverGarbage<MoveTo> moveTo;
    EXPECT_EQ(moveTo->x, 0);
    EXPECT_EQ(moveTo->y, 0);
    EXPECT_EQ(moveTo->arrivalRadius, 5.0f);

    OverGarbage<Movement> movement;
    EXPECT_EQ(movement->maxSpeed, 50.0f);
    EXPECT_EQ(movement->velocityX, 0.0f);
    EXPECT_EQ(movement->velocityY, 0.0f);
    EXPECT_EQ(movement->acceleration, 200.0f);

    OverGarbage<MapGrid> grid;
    EXPECT_EQ(grid->width, 0);
    EXPECT_EQ(grid->height, 0);
    EXPECT_EQ(grid->tileSize, 64);
    EXPECT_TRUE(grid->cells.empty());

    OverGarbage<MoveQueue> queue;
    EXPECT_TRUE(queue->queuedX.empty());
    EXPECT_TRUE(queue->queuedY.empty());
}

TEST(ComponentDefaults, FieldsWrittenLaterLeaveTheOthersAtTheirDefaults)
{
    // As the prefab's fill does: construct, then write only some fields.
    OverGarbage<Area> area;
    // Only position and size are written, so the remainders must read zero from Area's own
    // constructor, not from the fill.
    area->x = 16.0;
    area->y = 16.0;
    area->width = 64.0;
    area->height = 64.0;
    EXPECT_EQ(area->remainderX, 0.0f);
    EXPECT_EQ(area->remainderY, 0.0f);

    // Frame and elapsed are left unwritten, so they depend on Animation's defaults alone.
    OverGarbage<Animation> animation;
    animation->columns = 3;
    animation->rows = 2;
    animation->frameTime = 0.1f;
    EXPECT_EQ(animation->frame, 0);
    EXPECT_EQ(animation->elapsed, 0.0f);

    OverGarbage<MoveTo> moveTo;
    moveTo->x = 16;
    moveTo->y = 16;
    EXPECT_EQ(moveTo->arrivalRadius, 5.0f);
}

TEST(ComponentDefaults, PlainComponentsTakeBraceInitialisation)
{
    // Braces follow field order, here interval, elapsed and ticked. Fields left off the end take
    // their defaults, such as Area's remainders or MoveTo's 5.0 arrival radius.
    const TickTimer frameTimer{1.0 / 120.0, 0.0, false};
    EXPECT_EQ(frameTimer.interval, 1.0 / 120.0);
    const NutrientChanger changer{2.0};
    EXPECT_EQ(changer.amount, 2.0);
    const Area area{16.0, 16.0, 64.0, 64.0};
    EXPECT_EQ(area.height, 64.0);
    EXPECT_EQ(area.remainderY, 0.0f);
    const Animation animation{3, 2, 0, 0.1f};
    EXPECT_EQ(animation.elapsed, 0.0f);
    const Movement movement{100.0f, 0.0f, 0.0f, 1000.0f};
    EXPECT_EQ(movement.acceleration, 1000.0f);
    const MoveTo moveTo{16, 16};
    EXPECT_EQ(moveTo.arrivalRadius, 5.0f);
    const Sprite sprite{nullptr, {0, 0, 64, 64}};
    EXPECT_EQ(sprite.srcRect.w, 64);
    // MapGrid's braces are width, height, tile size and cells; a 100 × 100 grid takes 10000 cells.
    const MapGrid grid{100, 100, 32, std::vector<double>(10000, 0.0)};
    EXPECT_EQ(grid.cells.size(), 10000u);
}

MapGrid sampleGrid()
{
    return MapGrid{2, 3, 32, {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}};
}

TEST(MapGridValues, CopiesAreDeep)
{
    MapGrid source = sampleGrid();
    MapGrid constructed(source);
    MapGrid assigned;
    assigned = source;
    // Writing to each copy must leave source as sampleGrid built it, which shows the cells were
    // duplicated, not shared.
    constructed.cells[0] = 99.0;
    assigned.cells[1] = 99.0;
    EXPECT_EQ(source.cells, sampleGrid().cells);
    EXPECT_EQ(assigned.width, 2);
    EXPECT_EQ(assigned.height, 3);
    EXPECT_EQ(assigned.tileSize, 32);
}

TEST(MapGridValues, MovesHandOverTheCellsAndLeaveTheDimensions)
{
    MapGrid source = sampleGrid();
    const double* storage = source.cells.data();
    MapGrid constructed(std::move(source));
    // The same data pointer shows the move took the vector's buffer without copying it.
    EXPECT_EQ(constructed.cells.data(), storage);
    EXPECT_EQ(constructed.cells, sampleGrid().cells);
    EXPECT_TRUE(source.cells.empty());
    // The moved-from cells are empty, while width, height and tile size keep their values.
    EXPECT_EQ(source.width, 2);
    EXPECT_EQ(source.height, 3);
    EXPECT_EQ(source.tileSize, 32);

    // The target's own 7 × 7 grid of 8-pixel tiles is replaced entirely, buffer and dimensions
    // alike.
    MapGrid target{7, 7, 8, std::vector<double>(49, 1.0)};
    target = std::move(constructed);
    EXPECT_EQ(target.cells.data(), storage);
    EXPECT_EQ(target.width, 2);
    EXPECT_EQ(target.tileSize, 32);
    EXPECT_TRUE(constructed.cells.empty());
    EXPECT_EQ(constructed.height, 3);
}

TEST(MapGridValues, AssigningOntoItselfChangesNothing)
{
    MapGrid grid = sampleGrid();
    MapGrid& same = grid;
    // Assigns through a reference to the same object, first by copy and then by move; cells and
    // dimensions must survive both.
    grid = same;
    EXPECT_EQ(grid.cells, sampleGrid().cells);
    grid = std::move(same);
    EXPECT_EQ(grid.cells, sampleGrid().cells);
    EXPECT_EQ(grid.width, 2);
    EXPECT_EQ(grid.height, 3);
    EXPECT_EQ(grid.tileSize, 32);
}

MoveQueue sampleQueue()
{
    MoveQueue queue;
    for (std::int32_t i = 1; i <= 3; ++i) {
        queue.queuedX.push_back(i * 10);
        queue.queuedY.push_back(-i);
    }
    return queue;
}

TEST(MoveQueueValues, CopiesAreIndependentAndKeepTheOrder)
{
    MoveQueue source = sampleQueue();
    MoveQueue constructed(source);
    MoveQueue assigned;
    // Assigned starts with one entry in each deque, which the copy must replace rather than add
    // to.
    assigned.queuedX.push_back(5);
    assigned.queuedY.push_back(5);
    assigned = source;
    EXPECT_EQ(constructed.queuedX, (std::deque<std::int32_t>{10, 20, 30}));
    EXPECT_EQ(assigned.queuedY, (std::deque<std::int32_t>{-1, -2, -3}));

    // Changing both copies afterwards must leave source untouched.
    constructed.queuedX.push_back(40);
    assigned.queuedY.pop_front();
    EXPECT_EQ(source.queuedX, sampleQueue().queuedX);
    EXPECT_EQ(source.queuedY, sampleQueue().queuedY);
}

TEST(MoveQueueValues, MovesLeaveTheSourceEmpty)
{
    MoveQueue source = sampleQueue();
    MoveQueue constructed(std::move(source));
    EXPECT_EQ(constructed.queuedX, sampleQueue().queuedX);
    // Both of the source's deques must be empty after the move, which the test requires as a fixed
    // outcome.
    EXPECT_TRUE(source.queuedX.empty());
    EXPECT_TRUE(source.queuedY.empty());

    MoveQueue target = sampleQueue();
    target.queuedX.push_back(1);
    target.queuedY.push_back(1);
    target = std::move(constructed);
    EXPECT_EQ(target.queuedX, sampleQueue().queuedX);
    EXPECT_EQ(target.queuedY, sampleQueue().queuedY);
    EXPECT_TRUE(constructed.queuedX.empty());
    EXPECT_TRUE(constructed.queuedY.empty());
}

TEST(MoveQueueValues, AssigningOntoItselfChangesNothing)
{
    MoveQueue queue = sampleQueue();
    MoveQueue& same = queue;
    queue = same;
    // Move-assigning onto itself must not clear the queue.
    queue = std::move(same);
    EXPECT_EQ(queue.queuedX, sampleQueue().queuedX);
    EXPECT_EQ(queue.queuedY, sampleQueue().queuedY);
}

TEST(MapGridInvariant, CellsMustMatchTheDimensions)
{
    struct Case {
        std::int32_t width, height;
        std::size_t cells;
        bool consistent;
    };
    // The cases require width × height to equal the cell count, with neither side negative. −2 ×
    // −2 matches 4 cells yet is rejected, and −1 × 0 is rejected even though 0 cells match. A zero
    // side with no cells is consistent.
    for (const Case& c : {Case{0, 0, 0, true}, Case{100, 100, 10000, true}, Case{3, 1, 3, true},
                          Case{3, 2, 5, false}, Case{3, 2, 7, false}, Case{0, 5, 0, true},
                          Case{-2, -2, 4, false}, Case{-1, 0, 0, false}}) {
        const MapGrid grid{c.width, c.height, 32, std::vector<double>(c.cells, 0.0)};
        EXPECT_EQ(hasConsistentCells(grid), c.consistent) << c.width << " x " << c.height << ", " << c.cells;
    }
}

} // namespace
