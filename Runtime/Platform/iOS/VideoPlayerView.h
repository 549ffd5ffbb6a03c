#pragma once

#include "Platform/Media/PlayerLayer.h"
#include "Platform/UIKit/View.h"

#include <memory>

namespace media
{
class Player;
}

// A view whose layer is a player layer: it shows its player's frames.
class VideoPlayerView : public uikit::View
{
public:
    explicit VideoPlayerView(const uikit::Rect& frame = uikit::Rect()) : uikit::View(frame) {}
    // Lets go of the player.
    ~VideoPlayerView() override;

    std::shared_ptr<media::Player> GetPlayer();
    void SetPlayer(const std::shared_ptr<media::Player>& player);
    media::PlayerLayer& GetPlayerLayer() { return static_cast<media::PlayerLayer&>(GetLayer()); }

protected:
    std::shared_ptr<uikit::Layer> MakeLayer() override { return media::PlayerLayer::Create(); }
};
