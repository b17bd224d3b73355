/*
 * Plays wave files through one replaceable function: playSound uses the function held by
 * playerOverride and turns to the system's player while that is empty.
 */
#include "platform/Sound.h"

#include <windows.h>

#include <mmsystem.h>

namespace platform {

namespace {

std::function<bool(const std::string&)>& playerOverride()
{
    // Built on first use, so it exists whenever setSoundPlayer is called.
    static std::function<bool(const std::string&)> player;
    return player;
}

} // namespace

bool playSound(const std::string& path)
{
    if (const auto& player = playerOverride())
        return player(path);
    return sndPlaySoundA(path.c_str(), SND_NODEFAULT) != FALSE;
}

void setSoundPlayer(std::function<bool(const std::string& path)> player)
{
    playerOverride() = std::move(player);
}

} // namespace platform
