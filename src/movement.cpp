#include "movement.h"

#include "numeric_conversions.h"

#include <cmath>

// The precision of every intermediate below is deliberate: positions are double,
// motion state is float, and each value is rounded where it is formed so that a
// step gives the same bits on every build.

namespace {

float lengthOf(double x, double y)
{
    return static_cast<float>(std::sqrt(x * x + y * y));
}

// Moves one axis by the whole pixels of this frame's displacement and keeps the rest.
// A displacement beyond int32 (one frame of many hours) moves by the clamped whole
// and drops the excess: kept, it would carry the unit off by as much every frame.
void integrateAxis(float velocity, float deltaTime, double& position, float& remainder)
{
    const float displacement = velocity * deltaTime + remainder;
    const std::int32_t whole = truncateToInt32(displacement);
    position = position + static_cast<double>(whole);
    const float rest = displacement - static_cast<float>(whole);
    remainder = std::abs(rest) < 1.0f ? rest : 0.0f;
}

void takeNextTarget(MoveTo& target, MoveQueue& queue)
{
    target.x = queue.queuedX.front();
    queue.queuedX.pop_front();
    // Both queues grow and shrink together; the guard only keeps a queue that was
    // broken from outside from being read past its end.
    if (!queue.queuedY.empty()) {
        target.y = queue.queuedY.front();
        queue.queuedY.pop_front();
    }
}

void stopAt(Area& area, Movement& movement, MoveTo& target)
{
    target.x = truncateToInt32(area.x);
    target.y = truncateToInt32(area.y);
    area.remainderX = 0.0f;
    area.remainderY = 0.0f;
    movement.velocityX = 0.0f;
    movement.velocityY = 0.0f;
}

// Within the model's limits (acceleration > 0, radius and cap >= 0) none of the
// divisions below can meet a zero divisor; the guards only keep values set outside
// those limits from turning the motion into NaN.
void accelerateTowards(float deltaTime, float distance, const Area& area, Movement& movement,
                       const MoveTo& target)
{
    if (!(distance > 0.0f)) {
        return;
    }
    // The remainders steer the distance but not the direction.
    const auto dirX = static_cast<float>((static_cast<double>(target.x) - area.x) / static_cast<double>(distance));
    const auto dirY = static_cast<float>((static_cast<double>(target.y) - area.y) / static_cast<double>(distance));
    movement.velocityX = movement.velocityX + (dirX * movement.acceleration) * deltaTime;
    movement.velocityY = movement.velocityY + (dirY * movement.acceleration) * deltaTime;

    const float newSpeed = lengthOf(movement.velocityX, movement.velocityY);
    if (newSpeed > movement.maxSpeed && newSpeed > 0.0f) {
        movement.velocityX = (movement.velocityX / newSpeed) * movement.maxSpeed;
        movement.velocityY = (movement.velocityY / newSpeed) * movement.maxSpeed;
    }
}

void brake(float deltaTime, float speed, Movement& movement)
{
    const float reduced = speed - (movement.acceleration * deltaTime);
    if (reduced < 0.0f || !(speed > 0.0f)) {
        movement.velocityX = 0.0f;
        movement.velocityY = 0.0f;
        return;
    }
    movement.velocityX = (movement.velocityX / speed) * reduced;
    movement.velocityY = (movement.velocityY / speed) * reduced;
}

} // namespace

void moveTowardsTarget(float deltaTime, Area& area, Movement& movement, MoveTo& target,
                       MoveQueue& queue)
{
    const double dx = (static_cast<double>(target.x) + static_cast<double>(area.remainderX)) - area.x;
    const double dy = (static_cast<double>(target.y) + static_cast<double>(area.remainderY)) - area.y;
    const float distance = lengthOf(dx, dy);
    const float speed = lengthOf(movement.velocityX, movement.velocityY);

    // Distance and speed stay those measured against the target current at the
    // start of the step, even when a queued target is taken below.
    if (target.arrivalRadius >= distance) {
        if (!queue.queuedX.empty()) {
            takeNextTarget(target, queue);
        } else if (movement.acceleration * deltaTime > speed) {
            stopAt(area, movement, target);
            return;
        }
    }

    const double brakingDistance =
        (static_cast<double>(speed) * static_cast<double>(speed)) /
        static_cast<double>(2.0f * movement.acceleration);
    const auto gap = static_cast<double>(distance - target.arrivalRadius);

    if (gap > brakingDistance) {
        accelerateTowards(deltaTime, distance, area, movement, target);
    } else if (queue.queuedX.empty()) {
        brake(deltaTime, speed, movement);
    }
    // Otherwise more targets wait behind this one: keep the velocity and coast on.

    integrateAxis(movement.velocityX, deltaTime, area.x, area.remainderX);
    integrateAxis(movement.velocityY, deltaTime, area.y, area.remainderY);
}
