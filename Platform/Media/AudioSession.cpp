/*
 * Hands out one session, built on first use, and announces output route changes through the
 * default notification centre.
 */
#include "Platform/Media/AudioSession.h"

#include "Platform/UIKit/NotificationCenter.h"

namespace media
{
AudioSession& AudioSession::Shared()
{
    static AudioSession s_Session;
    return s_Session;
}

void AudioSession::NoteRouteChange()
{
    uikit::NotificationCenter::Default().Post(kAudioSessionRouteChangeNotification, nullptr);
}
} // namespace media
