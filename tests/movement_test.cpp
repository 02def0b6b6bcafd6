#include "movement.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr float dt120 = 1.0f / 120.0f;

// The unit as the game makes it: a fast prefab resting at (16, 16) on its target.
struct Unit {
    Area area{16.0, 16.0, 64.0, 64.0};
    Movement movement{100.0f, 0.0f, 0.0f, 1000.0f};
    MoveTo target{16, 16};
    MoveQueue queue;

    void queueTarget(std::int32_t x, std::int32_t y)
    {
        queue.queuedX.push_back(x);
        queue.queuedY.push_back(y);
    }
    void step(float frameTime) { moveTowardsTarget(frameTime, area, movement, target, queue); }
    float speed() const { return std::hypot(movement.velocityX, movement.velocityY); }
};

// One step exactly as the rule reads: each value in the precision the rule names,
// formed in the order it names, and nothing else (no guard of any kind).
void referenceStep(float dt, Area& area, Movement& movement, MoveTo& target, MoveQueue& queue)
{
    // 1. Distance, the remainders added to the target.
    const double dx = (static_cast<double>(target.x) + static_cast<double>(area.remainderX)) - area.x;
    const double dy = (static_cast<double>(target.y) + static_cast<double>(area.remainderY)) - area.y;
    const auto distance = static_cast<float>(std::sqrt(dx * dx + dy * dy));
    // 2. Speed.
    const auto vx = static_cast<double>(movement.velocityX);
    const auto vy = static_cast<double>(movement.velocityY);
    const auto speed = static_cast<float>(std::sqrt(vx * vx + vy * vy));
    // 3. and 4. Arrival.
    if (target.arrivalRadius >= distance) {
        if (!queue.queuedX.empty()) {
            target.x = queue.queuedX.front();
            queue.queuedX.pop_front();
            target.y = queue.queuedY.front();
            queue.queuedY.pop_front();
        } else if (movement.acceleration * dt > speed) {
            target.x = static_cast<std::int32_t>(area.x);
            target.y = static_cast<std::int32_t>(area.y);
            area.remainderX = 0.0f;
            area.remainderY = 0.0f;
            movement.velocityX = 0.0f;
            movement.velocityY = 0.0f;
            return;
        }
    }
    // 5. Steering.
    const double brakingDistance =
        static_cast<double>(speed) * static_cast<double>(speed) / static_cast<double>(2.0f * movement.acceleration);
    const auto gap = static_cast<double>(distance - target.arrivalRadius);
    if (gap > brakingDistance) {
        const auto dirX =
            static_cast<float>((static_cast<double>(target.x) - area.x) / static_cast<double>(distance));
        const auto dirY =
            static_cast<float>((static_cast<double>(target.y) - area.y) / static_cast<double>(distance));
        movement.velocityX = movement.velocityX + (dirX * movement.acceleration) * dt;
        movement.velocityY = movement.velocityY + (dirY * movement.acceleration) * dt;
        const auto nvx = static_cast<double>(movement.velocityX);
        const auto nvy = static_cast<double>(movement.velocityY);
        const auto newSpeed = static_cast<float>(std::sqrt(nvx * nvx + nvy * nvy));
        if (newSpeed > movement.maxSpeed) {
            movement.velocityX = (movement.velocityX / newSpeed) * movement.maxSpeed;
            movement.velocityY = (movement.velocityY / newSpeed) * movement.maxSpeed;
        }
    } else if (!queue.queuedX.empty()) {
        // The velocity stays.
    } else {
        const float reduced = speed - (movement.acceleration * dt);
        if (reduced < 0.0f) {
            movement.velocityX = 0.0f;
            movement.velocityY = 0.0f;
        } else {
            movement.velocityX = (movement.velocityX / speed) * reduced;
            movement.velocityY = (movement.velocityY / speed) * reduced;
        }
    }
    // 6. Integration.
    const float lx = movement.velocityX * dt + area.remainderX;
    const auto wholeX = static_cast<std::int32_t>(lx);
    area.x = area.x + static_cast<double>(wholeX);
    area.remainderX = lx - static_cast<float>(wholeX);
    const float ly = movement.velocityY * dt + area.remainderY;
    const auto wholeY = static_cast<std::int32_t>(ly);
    area.y = area.y + static_cast<double>(wholeY);
    area.remainderY = ly - static_cast<float>(wholeY);
}

// Every field the step reads or writes, bit for bit: -0.0 and +0.0 told apart.
std::string bitsOf(const Unit& unit)
{
    std::ostringstream text;
    const auto floatBits = [&text](float value) { text << std::bit_cast<std::uint32_t>(value) << ' '; };
    const auto doubleBits = [&text](double value) { text << std::bit_cast<std::uint64_t>(value) << ' '; };
    doubleBits(unit.area.x);
    doubleBits(unit.area.y);
    floatBits(unit.area.remainderX);
    floatBits(unit.area.remainderY);
    floatBits(unit.movement.velocityX);
    floatBits(unit.movement.velocityY);
    text << unit.target.x << ' ' << unit.target.y << " queue";
    for (std::size_t i = 0; i < unit.queue.queuedX.size(); ++i) {
        text << " (" << unit.queue.queuedX[i] << ", " << unit.queue.queuedY[i] << ")";
    }
    return text.str();
}

// The same unit after one step of the system's body and of the rule as it reads.
void expectStepAsTheRuleReads(const Unit& start, float dt, const std::string& what)
{
    Unit moved = start;
    moved.step(dt);
    Unit reference = start;
    referenceStep(dt, reference.area, reference.movement, reference.target, reference.queue);
    ASSERT_EQ(bitsOf(moved), bitsOf(reference)) << what << ", from " << bitsOf(start) << ", dt " << dt;
}

TEST(Move, MatchesTheRuleToTheLastBitOnRandomTrajectories)
{
    std::mt19937 generator(20240917u);
    const auto uniform = [&generator](float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(generator);
    };
    const auto whole = [&generator](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(generator);
    };
    // Frame times as the clock gives them, and the round ones a test would pick.
    const auto frameTime = [&]() {
        constexpr float roundTimes[] = {1.0f / 120.0f, 1.0f / 60.0f, 1.0f / 128.0f, 0.0025f};
        return whole(0, 3) == 0 ? roundTimes[whole(0, 3)] : uniform(0.0002f, 0.05f);
    };
    for (int trip = 0; trip < 400; ++trip) {
        Unit unit;
        unit.area = Area{static_cast<double>(whole(-40, 640)), static_cast<double>(whole(-40, 480)), 64.0, 64.0,
                         uniform(-0.999f, 0.999f), uniform(-0.999f, 0.999f)};
        // Half the trips with the game's own unit, half with other rates.
        unit.movement = trip % 4 < 2 ? Movement{100.0f, 0.0f, 0.0f, 1000.0f}
                                     : Movement{uniform(5.0f, 400.0f), 0.0f, 0.0f, uniform(20.0f, 4000.0f)};
        if (whole(0, 1) == 1) {
            const float angle = uniform(-3.14159f, 3.14159f);
            const float speed = uniform(0.0f, unit.movement.maxSpeed);
            unit.movement.velocityX = speed * std::cos(angle);
            unit.movement.velocityY = speed * std::sin(angle);
        }
        unit.target = MoveTo{whole(-40, 640), whole(-40, 480), trip % 2 == 0 ? 5.0f : 0.0f};
        for (int frame = 0; frame < 400; ++frame) {
            if (whole(0, 60) == 0) {
                unit.queueTarget(whole(-32, 608), whole(-32, 448));
            }
            const float dt = frameTime();
            expectStepAsTheRuleReads(unit, dt, "trip " + std::to_string(trip) + ", frame " + std::to_string(frame));
            if (HasFatalFailure()) {
                return;
            }
            unit.step(dt);
        }
    }
}

TEST(Move, AtEachBoundaryTheStrictSideHolds)
{
    struct Case {
        const char* name;
        Unit start;
        float dt;
        Unit expected;
    };
    // acceleration × dt = 1000 / 128 = 7.8125 exactly.
    constexpr float dt128 = 1.0f / 128.0f;
    const auto unitAt = [](Area area, Movement movement, MoveTo target) {
        Unit unit;
        unit.area = area;
        unit.movement = movement;
        unit.target = target;
        return unit;
    };
    // From rest toward (101, 105): one frame's gain gives this velocity, whose
    // length rounds to this speed; dividing by it and multiplying back does not
    // give the velocity again.
    constexpr float gainedX = 1.63430119f;
    constexpr float gainedY = 8.17150593f;
    constexpr float gainedSpeed = 8.33333397f;
    const std::vector<Case> cases{
        {"arrived at a speed of exactly acceleration x dt: brakes to zero and moves on, no stop",
         unitAt(Area{100, 100, 64, 64, 0.25f, -0.5f}, Movement{100, -7.8125f, 0, 1000}, MoveTo{102, 101}), dt128,
         unitAt(Area{100, 100, 64, 64, 0.25f, -0.5f}, Movement{100, -0.0f, 0, 1000}, MoveTo{102, 101})},
        {"arrived just below that speed: stops",
         unitAt(Area{100, 100, 64, 64, 0.25f, -0.5f}, Movement{100, -std::nextafter(7.8125f, 0.0f), 0, 1000},
                MoveTo{102, 101}),
         dt128, unitAt(Area{100, 100, 64, 64, 0, 0}, Movement{100, 0, 0, 1000}, MoveTo{100, 100})},
        {"a speed reaching the cap exactly is not capped",
         unitAt(Area{100, 100, 64, 64}, Movement{gainedSpeed, 0, 0, 1000}, MoveTo{101, 105, 0}), dt120,
         unitAt(Area{100, 100, 64, 64, gainedX * dt120, gainedY * dt120}, Movement{gainedSpeed, gainedX, gainedY, 1000},
                MoveTo{101, 105, 0})},
        {"a speed beyond the cap is capped",
         unitAt(Area{100, 100, 64, 64}, Movement{8.0f, 0, 0, 1000}, MoveTo{101, 105, 0}), dt120,
         unitAt(Area{100, 100, 64, 64, (gainedX / gainedSpeed * 8.0f) * dt120, (gainedY / gainedSpeed * 8.0f) * dt120},
                Movement{8.0f, gainedX / gainedSpeed * 8.0f, gainedY / gainedSpeed * 8.0f, 1000}, MoveTo{101, 105, 0})},
        // Speed 100, acceleration 1000: a braking distance of exactly 5.
        {"a gap of exactly the braking distance brakes",
         unitAt(Area{100, 100, 64, 64}, Movement{100, 100, 0, 1000}, MoveTo{110, 100}), dt128,
         unitAt(Area{100, 100, 64, 64, 92.1875f * dt128, 0}, Movement{100, 92.1875f, 0, 1000}, MoveTo{110, 100})},
    };
    for (const Case& c : cases) {
        expectStepAsTheRuleReads(c.start, c.dt, c.name);
        Unit moved = c.start;
        moved.step(c.dt);
        EXPECT_EQ(bitsOf(moved), bitsOf(c.expected)) << c.name;
    }
}

TEST(Move, AUnitRestingOnItsTargetStaysPut)
{
    Unit unit;
    for (int frame = 0; frame < 10; ++frame) {
        unit.step(dt120);
    }
    EXPECT_EQ(unit.area.x, 16.0);
    EXPECT_EQ(unit.area.y, 16.0);
    EXPECT_EQ(unit.target.x, 16);
    EXPECT_EQ(unit.target.y, 16);
    EXPECT_EQ(unit.movement.velocityX, 0.0f);
    EXPECT_EQ(unit.area.remainderX, 0.0f);
}

TEST(Move, ArrivalIncludesTheRadiusAndAddsTheRemainder)
{
    struct Case {
        const char* name;
        std::int32_t targetX, targetY;
        float remainderX;
        float radius;
        bool arrives;
    };
    // An arrival with an empty queue at rest is a stop, which sets the target to
    // the unit's own position; a unit that has not arrived keeps its target.
    const std::vector<Case> cases{
        {"distance 5 equals the radius", 19, 20, 0.0f, 5.0f, true},
        {"distance 5 just outside", 19, 20, 0.0f, 4.99f, false},
        {"the remainder makes it 2.75, not 1.25", 18, 16, 0.75f, 2.75f, true},
        {"so 2.74 is not reached", 18, 16, 0.75f, 2.74f, false},
    };
    for (const Case& c : cases) {
        Unit unit;
        unit.target = MoveTo{c.targetX, c.targetY, c.radius};
        unit.area.remainderX = c.remainderX;
        unit.step(dt120);
        EXPECT_EQ(unit.target.x == 16 && unit.target.y == 16, c.arrives) << c.name;
    }
}

TEST(Move, TakingAQueuedTargetFromRestThenAccelerating)
{
    Unit unit;
    unit.queueTarget(268, 168);

    unit.step(dt120);
    EXPECT_EQ(unit.target.x, 268);
    EXPECT_EQ(unit.target.y, 168);
    EXPECT_TRUE(unit.queue.queuedX.empty());
    EXPECT_TRUE(unit.queue.queuedY.empty());
    EXPECT_EQ(unit.movement.velocityX, 0.0f);
    EXPECT_EQ(unit.movement.velocityY, 0.0f);
    EXPECT_EQ(unit.area.x, 16.0);
    EXPECT_EQ(unit.area.y, 16.0);

    unit.step(dt120);
    EXPECT_NEAR(unit.movement.velocityX, 7.136, 0.001);
    EXPECT_NEAR(unit.movement.velocityY, 4.304, 0.001);
    EXPECT_NEAR(unit.speed(), 1000.0f * dt120, 1e-4);
    EXPECT_NEAR(unit.area.remainderX, 0.0595, 0.0001);
    EXPECT_NEAR(unit.area.remainderY, 0.0359, 0.0001);
    EXPECT_EQ(unit.area.x, 16.0);
    EXPECT_EQ(unit.area.y, 16.0);
}

TEST(Move, AQueuedTargetWithinTheRadiusIsReplacedByTheStop)
{
    Unit unit;
    unit.queueTarget(18, 17);
    unit.step(dt120);
    EXPECT_EQ(unit.target.x, 18);
    unit.step(dt120);
    EXPECT_EQ(unit.target.x, 16);
    EXPECT_EQ(unit.target.y, 16);
    EXPECT_EQ(unit.area.x, 16.0);
    EXPECT_EQ(unit.area.y, 16.0);
}

TEST(Move, OnArrivalWithMoreQueuedTheNextIsTakenAndTheVelocityKept)
{
    Unit unit;
    unit.area = Area{100.0, 100.0, 64.0, 64.0};
    unit.movement.velocityX = 60.0f;
    unit.target = MoveTo{102, 100};
    unit.queueTarget(200, 100);
    unit.queueTarget(300, 100);
    unit.step(dt120);
    EXPECT_EQ(unit.target.x, 200);
    EXPECT_EQ(unit.queue.queuedX.size(), 1u);
    EXPECT_EQ(unit.queue.queuedY.size(), 1u);
    EXPECT_EQ(unit.movement.velocityX, 60.0f);
    EXPECT_EQ(unit.movement.velocityY, 0.0f);
    // 60 × 1/120 = 0.5 pixel: gathered, not yet applied.
    EXPECT_EQ(unit.area.x, 100.0);
    EXPECT_NEAR(unit.area.remainderX, 0.5f, 1e-6);
}

TEST(Move, WithinBrakingDistanceOnlyTheLastTargetBrakes)
{
    // Speed 100, acceleration 1000: braking distance 5; the target 10 away leaves a
    // gap of 5, which is not more than 5.
    for (const bool moreQueued : {true, false}) {
        Unit unit;
        unit.area = Area{100.0, 100.0, 64.0, 64.0};
        unit.movement.velocityX = 100.0f;
        unit.target = MoveTo{110, 100};
        if (moreQueued) {
            unit.queueTarget(500, 100);
        }
        unit.step(dt120);
        const float expected = moreQueued ? 100.0f : 100.0f - 1000.0f * dt120;
        EXPECT_EQ(unit.movement.velocityX, expected) << (moreQueued ? "more queued" : "last target");
        EXPECT_EQ(unit.movement.velocityY, 0.0f);
        EXPECT_EQ(unit.target.x, 110);
    }
}

TEST(Move, TakingTheLastQueuedTargetBrakesHoweverFarItIs)
{
    Unit unit;
    unit.area = Area{100.0, 100.0, 64.0, 64.0};
    unit.movement.velocityX = 60.0f;
    unit.movement.velocityY = 80.0f;
    unit.target = MoveTo{100, 100};
    unit.queueTarget(3000, 3000);
    unit.step(dt120);
    EXPECT_EQ(unit.target.x, 3000);
    // Speed 100 less 1000/120, along the same direction of motion.
    EXPECT_NEAR(unit.speed(), 100.0f - 1000.0f * dt120, 1e-4);
    EXPECT_NEAR(unit.movement.velocityY / unit.movement.velocityX, 80.0f / 60.0f, 1e-6);
}

TEST(Move, AcceleratesUpToTheCapAndHoldsIt)
{
    // Far enough that the remainder, which enters the distance but not the
    // direction, shortens the gain by no more than float rounding.
    Unit unit;
    unit.target = MoveTo{300000, 16};
    const float gain = 1000.0f * dt120;
    for (int frame = 1; frame <= 20; ++frame) {
        unit.step(dt120);
        const float expected = std::min(frame * gain, 100.0f);
        EXPECT_NEAR(unit.speed(), expected, 1e-3) << "frame " << frame;
        EXPECT_LE(unit.speed(), 100.0f * (1.0f + 1e-6f));
        EXPECT_EQ(unit.movement.velocityY, 0.0f);
    }
}

TEST(Move, BrakingTakesAccelerationTimesDtOffUntilZero)
{
    struct Case {
        float speed;
        float expected;
    };
    for (const Case& c : {Case{20.0f, 20.0f - 1000.0f * dt120}, Case{5.0f, 0.0f}}) {
        // Not arrived (5 pixels from a target with a radius just under 5), but the
        // gap is well inside the braking distance; the queue is empty.
        Unit unit;
        unit.area = Area{100.0, 100.0, 64.0, 64.0};
        unit.movement.velocityX = c.speed * 0.6f;
        unit.movement.velocityY = c.speed * 0.8f;
        unit.target = MoveTo{100, 105, 4.999f};
        unit.step(dt120);
        EXPECT_NEAR(unit.speed(), c.expected, 1e-4) << "from speed " << c.speed;
        if (c.expected > 0.0f) {
            EXPECT_NEAR(unit.movement.velocityY / unit.movement.velocityX, 0.8f / 0.6f, 1e-5);
        } else {
            EXPECT_EQ(unit.movement.velocityX, 0.0f);
            EXPECT_EQ(unit.movement.velocityY, 0.0f);
        }
    }
}

TEST(Move, IntegrationTruncatesTowardZero)
{
    struct Case {
        float velocity;
        double expectedX;
        float expectedRemainder;
    };
    for (const Case& c : {Case{-0.7f, 100.0, -0.7f}, Case{1.3f, 101.0, 1.3f - 1.0f},
                          Case{-1.3f, 99.0, -1.3f + 1.0f}}) {
        // Coasting toward a queued-behind target keeps the velocity as set, and with
        // dt 1 the displacement is the velocity itself.
        Unit unit;
        unit.area = Area{100.0, 100.0, 64.0, 64.0};
        unit.movement = Movement{100.0f, c.velocity, 0.0f, 0.0001f};
        unit.target = MoveTo{110, 100};
        unit.queueTarget(500, 500);
        unit.step(1.0f);
        EXPECT_EQ(unit.movement.velocityX, c.velocity);
        EXPECT_EQ(unit.area.x, c.expectedX) << "velocity " << c.velocity;
        EXPECT_EQ(unit.area.remainderX, c.expectedRemainder) << "velocity " << c.velocity;
        EXPECT_EQ(unit.area.y, 100.0);
    }
}

TEST(Move, AWholeTripEndsAtRestOnWholePixelsNearTheClick)
{
    Unit unit;
    unit.queueTarget(268, 168);
    // About 300 pixels at up to 100 pixels per second: well within five seconds.
    for (int frame = 0; frame < 600; ++frame) {
        unit.step(dt120);
        ASSERT_EQ(unit.area.x, std::trunc(unit.area.x));
        ASSERT_EQ(unit.area.y, std::trunc(unit.area.y));
        ASSERT_LT(std::abs(unit.area.remainderX), 1.0f);
        ASSERT_LT(std::abs(unit.area.remainderY), 1.0f);
        ASSERT_LE(unit.speed(), 100.0f * (1.0f + 1e-6f));
    }
    // The stop drops the remainders and targets the position reached, which lies
    // within the arrival radius of the click but in general short of it.
    EXPECT_EQ(unit.target.x, static_cast<std::int32_t>(unit.area.x));
    EXPECT_EQ(unit.target.y, static_cast<std::int32_t>(unit.area.y));
    EXPECT_EQ(unit.area.remainderX, 0.0f);
    EXPECT_EQ(unit.area.remainderY, 0.0f);
    EXPECT_EQ(unit.speed(), 0.0f);
    EXPECT_LE(std::hypot(unit.area.x - 268.0, unit.area.y - 168.0), 5.0 + 1.0);

    const Area rest = unit.area;
    unit.step(dt120);
    EXPECT_EQ(unit.area.x, rest.x);
    EXPECT_EQ(unit.area.y, rest.y);
}

TEST(Move, AnOverflowingMoveDropsWhatDoesNotFitAndTheUnitMovesOnNormally)
{
    // One frame of about three years (a stopped process, a suspended laptop) at the
    // unit's top speed: displacements of 6e9 and -8e9 pixels, beyond int32 both.
    Unit unit;
    unit.area = Area{100.0, 100.0, 64.0, 64.0};
    unit.movement.velocityX = 60.0f;
    unit.movement.velocityY = -80.0f;
    unit.target = MoveTo{100 + 300000, 100 - 400000};
    unit.step(1e8f);
    EXPECT_EQ(unit.area.x, 100.0 + std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(unit.area.y, 100.0 + std::numeric_limits<std::int32_t>::min());
    EXPECT_GT(unit.area.remainderX, -1.0f);
    EXPECT_LT(unit.area.remainderX, 1.0f);
    EXPECT_GT(unit.area.remainderY, -1.0f);
    EXPECT_LT(unit.area.remainderY, 1.0f);

    // From there on, frames of 1/120 s move it by at most its top speed's share.
    for (int frame = 0; frame < 10; ++frame) {
        const Area before = unit.area;
        unit.step(dt120);
        EXPECT_LE(std::abs(unit.area.x - before.x), 1.0) << "frame " << frame;
        EXPECT_LE(std::abs(unit.area.y - before.y), 1.0) << "frame " << frame;
    }
}

TEST(Move, ValuesOutsideTheModelStayDefined)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();

    // Stopping far beyond the int32 range clamps the target instead of converting
    // an out-of-range value.
    Unit far;
    far.area = Area{1e12, -1e12, 64.0, 64.0};
    far.target = MoveTo{0, 0, inf};
    far.step(dt120);
    EXPECT_EQ(far.target.x, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(far.target.y, std::numeric_limits<std::int32_t>::min());

    // Displacements too large or not a number move by a clamped or zero amount.
    for (const float velocity : {1e30f, -inf, nan}) {
        Unit unit;
        unit.movement = Movement{inf, velocity, 0.0f, 1000.0f};
        unit.target = MoveTo{20000, 16};
        unit.queueTarget(0, 0);
        unit.step(dt120);
        EXPECT_FALSE(std::isnan(unit.area.x)) << "velocity " << velocity;
    }

    // No acceleration and a negative radius: no division by a zero speed or distance.
    Unit still;
    still.movement.acceleration = 0.0f;
    still.target.arrivalRadius = -1.0f;
    still.step(dt120);
    EXPECT_EQ(still.movement.velocityX, 0.0f);
    EXPECT_EQ(still.movement.velocityY, 0.0f);
    EXPECT_EQ(still.area.x, 16.0);
}

} // namespace
