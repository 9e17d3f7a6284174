#pragma once
// The media library's handles. The window's own drawing surface belongs to
// the window and is never wrapped here.
#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include "support/c_handle.hpp"

namespace zelvane {

using WindowPtr = CHandle<SDL_Window, SDL_DestroyWindow>;
using SurfacePtr = CHandle<SDL_Surface, SDL_FreeSurface>;
using FontPtr = CHandle<TTF_Font, TTF_CloseFont>;
using ChunkPtr = CHandle<Mix_Chunk, Mix_FreeChunk>;
using MusicPtr = CHandle<Mix_Music, Mix_FreeMusic>;
using RWopsPtr = CHandle<SDL_RWops, SDL_RWclose>;

}  // namespace zelvane
