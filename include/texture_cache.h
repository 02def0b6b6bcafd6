#pragma once

#include <SDL.h>

#include <map>
#include <string>

// Sprite sheets by file name, loaded from data/sprites/ under the working directory
// into textures of one renderer. Each name is loaded at most once; a name that failed
// keeps its null texture and is never retried. Textures are never destroyed, so every
// handle given out stays valid for the rest of the process. A copy shares the
// textures loaded so far but keeps its own entries from then on.
class TextureCache {
public:
    explicit TextureCache(SDL_Renderer* renderer);

    // The texture stored under the name, loading the file on the name's first
    // request; null when that load failed.
    SDL_Texture* get(std::string name);

private:
    // Private so that nothing can replace an entry: only get() calls it, and only for
    // a name with no entry yet.
    void load(std::string name);

    SDL_Renderer* renderer;
    std::map<std::string, SDL_Texture*> textures;
};
