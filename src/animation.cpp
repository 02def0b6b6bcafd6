#include "animation.h"

#include "numeric_conversions.h"

#include <cstdint>

namespace {

bool withinLimits(const Animation& animation)
{
    if (!(animation.frameTime > 0.0f) || animation.columns < 1 || animation.rows < 1) {
        return false;
    }
    const std::int64_t frames = std::int64_t{animation.columns} * animation.rows;
    return animation.frame >= 0 && animation.frame < frames;
}

} // namespace

void animateSprite(float deltaTime, Sprite& sprite, Animation& animation)
{
    if (!withinLimits(animation)) {
        return;
    }
    // 64-bit so that neither the frame count nor the next index can overflow.
    const std::int64_t frames = std::int64_t{animation.columns} * animation.rows;
    std::int64_t frame = animation.frame;
    float elapsed = animation.elapsed + deltaTime;

    // Equal does not advance. Every whole frame time gathered is caught up; once the
    // gathered time is so large that taking one frame time off no longer changes it,
    // the loop could never end, so the rest of that time is dropped.
    while (elapsed > animation.frameTime) {
        frame = (frame + 1) % frames;
        const float rest = elapsed - animation.frameTime;
        if (rest == elapsed) {
            elapsed = 0.0f;
            break;
        }
        elapsed = rest;
    }
    animation.elapsed = elapsed;
    animation.frame = static_cast<std::int32_t>(frame);

    // Rewritten on every run, so a change of the cell size shows at once.
    const std::int64_t column = frame % animation.columns;
    const std::int64_t row = frame / animation.columns;
    sprite.srcRect.x = wrapToInt32(column * sprite.srcRect.w);
    sprite.srcRect.y = wrapToInt32(row * sprite.srcRect.h);
}
