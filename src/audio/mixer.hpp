#pragma once
// What the sound bank and the music player ask of the mixer as a whole.

namespace zelvane {

// True while the mixer has an audio device open. Without one, the game runs
// silent: nothing is decoded, played or streamed, and nothing is reported.
bool mixer_is_open();

}  // namespace zelvane
