#include "texture_cache.h"

#include <SDL_image.h>

#include <utility>

TextureCache::TextureCache(SDL_Renderer* renderer) : renderer(renderer) {}

SDL_Texture* TextureCache::get(std::string name)
{
    auto entry = textures.find(name);
    if (entry == textures.end()) {
        load(name);
        entry = textures.find(name);
    }
    return entry->second;
}

void TextureCache::load(std::string name)
{
    SDL_Texture* texture = nullptr;
    // A name with a NUL byte in it cannot name a file: as a C path it would stop
    // short and load some other file under this name.
    if (name.find('\0') == std::string::npos) {
        const std::string path = "data/sprites/" + name;
        if (SDL_Surface* surface = IMG_Load(path.c_str())) {
            texture = SDL_CreateTextureFromSurface(renderer, surface);
            SDL_FreeSurface(surface);
        }
    }
    textures.emplace(std::move(name), texture);
}
