#pragma once

#include "texture_cache.h"

#include <SDL_render.h>
#include <flecs.h>

// The root of the game world. Its constructor builds the whole world in one fixed
// order: the REST interface, the two explicit component registrations, the unit
// prefab, the timer, map and camera entities, the named camera query, the random
// nutrient map, one unit and the ten systems. After that all behaviour comes from
// the systems, one frame per progress call on `world`.
//
// The members are public because the application shell drives `world` directly;
// they are declared in this order so that destruction finalises the world first
// and only then frees the texture cache copy (whose textures live on regardless).
class Game {
public:
    Game(TextureCache textureCache, SDL_Renderer* renderer);

    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;
    Game(Game&&) = delete;
    Game& operator=(Game&&) = delete;

    ~Game() = default;

    flecs::entity testPrefab;
    TextureCache textureCache;
    flecs::world world;

private:
    // MoveToMouse, then MapGrid: these two always become component entities; every
    // other type is registered by the world when it is first used.
    void registerComponents();
};
