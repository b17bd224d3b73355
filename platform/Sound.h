#pragma once

#include <functional>
#include <string>

namespace platform {

// Plays a wave file to its end before returning, and plays nothing at all (not even the system's
// default sound) when the file is missing or cannot be played: sndPlaySoundA with SND_NODEFAULT alone.
// True when the sound was played.
bool playSound(const std::string& path);

// Replaces what playSound does with `player`; an empty function restores the system's player. For tests,
// which have no sound device and want to see when and what is played.
void setSoundPlayer(std::function<bool(const std::string& path)> player);

} // namespace platform
