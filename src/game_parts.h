#pragma once

// The steps of the game object's construction that live in their own files.

#include "components.h"
#include "texture_cache.h"

#include <SDL_render.h>
#include <flecs.h>

// Gives the prefab its six components in one structural change and writes their
// values; the unit's sprite sheet is loaded here, the first image the game reads.
void fillTestPrefab(flecs::entity prefab, TextureCache& textureCache);

// The one unit: an unnamed instance of the prefab that follows the mouse and feeds
// the map. It owns copies of the prefab's components from the start.
void makeUnit(const flecs::world& world, flecs::entity prefab);

// Every cell a whole number from 0 to 100, from a generator started with the
// current second.
void fillMapAtRandom(flecs::entity map);

// The entities the systems reach besides their own terms. Handles only: between two
// frames an outside tool can move or delete components, so nothing points into
// component storage.
struct SystemCaptures {
    SDL_Renderer* renderer;
    flecs::entity nutrientTimer;
    flecs::entity frameTimer;
    flecs::entity map;
};

// The ten systems, created in the order one frame runs them.
void registerSystems(const flecs::world& world, const SystemCaptures& captures);

// The builder of "Move" with its four terms, all read and written by the body.
flecs::system_builder<Area, Movement, MoveTo, MoveQueue> moveSystemBuilder(const flecs::world& world);
