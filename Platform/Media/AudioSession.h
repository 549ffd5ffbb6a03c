#pragma once

// The process's audio session: whether the app's audio is active, and the
// notice that the output route changed (a device came or went).
namespace media
{
// Posted through the UIKit layer's default notification centre, with no
// object, on the thread that noticed the change.
constexpr const char* kAudioSessionRouteChangeNotification = "MediaAudioSessionRouteChangeNotification";

class AudioSession
{
public:
    static AudioSession& Shared();

    void SetActive(bool active) { m_Active = active; }
    bool IsActive() const { return m_Active; }
    // An output device was added or removed.
    void NoteRouteChange();

private:
    bool m_Active = false;
};
} // namespace media
