#pragma once

#include "Platform/Media/MoviePlayerController.h"
#include "Platform/UIKit/ViewController.h"

#include <memory>
#include <string>

namespace media
{
class Player;

// A controller whose view shows a player's frames (through its player
// layer), with the platform's playback options. Main thread only.
class PlayerViewController : public uikit::ViewController
{
public:
    void SetPlayer(const std::shared_ptr<Player>& player);
    std::shared_ptr<Player> GetPlayer();
    bool ShowsPlaybackControls() const { return m_ShowsPlaybackControls; }
    void SetShowsPlaybackControls(bool shows) { m_ShowsPlaybackControls = shows; }
    void SetVideoGravity(const std::string& gravity);
    std::string GetVideoGravity();
    bool AllowsPictureInPicturePlayback() const { return m_AllowsPictureInPicture; }
    void SetAllowsPictureInPicturePlayback(bool allows) { m_AllowsPictureInPicture = allows; }
    PlayerLayerView& GetPlayerView();

    // The view: a player layer view of the main screen's bounds.
    void LoadView() override;

private:
    bool m_ShowsPlaybackControls = true;
    bool m_AllowsPictureInPicture = true;
};
} // namespace media
