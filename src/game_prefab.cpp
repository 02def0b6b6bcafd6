#include "game_parts.h"

void fillTestPrefab(flecs::entity prefab, TextureCache& textureCache)
{
    // One move to the final table; each component starts from its constructor, so
    // only the fields below replace defaults. Sprite has no constructor: all of it
    // is written.
    prefab.insert([&textureCache](Area& area, Sprite& sprite, Animation& animation, Movement& movement,
                                  MoveTo& target, MoveQueue&) {
        area.x = 16.0;
        area.y = 16.0;
        area.width = 64.0;
        area.height = 64.0;

        sprite.texture = textureCache.get("anim.png");
        sprite.srcRect = SDL_Rect{0, 0, 64, 64};

        animation.columns = 3;
        animation.rows = 2;
        animation.frameTime = 0.1f;

        movement.maxSpeed = 100.0f;
        movement.acceleration = 1000.0f;

        // The unit starts at rest on its own target.
        target.x = 16;
        target.y = 16;
    });
}

void makeUnit(const flecs::world& world, flecs::entity prefab)
{
    const flecs::entity unit = world.entity();
    unit.is_a(prefab);
    unit.add<MoveToMouse>();
    unit.set<NutrientChanger>(NutrientChanger{.amount = 2.0});
}
