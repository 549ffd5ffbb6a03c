/*
 * Passes player and gravity calls through to the layer of its view, which holds that state; the
 * controller itself stores just the two playback options.
 */
#include "Platform/Media/PlayerViewController.h"

#include "Platform/Media/PlayerLayer.h"
#include "Platform/UIKit/Screen.h"

namespace media
{
void PlayerViewController::LoadView()
{
    const std::shared_ptr<uikit::Screen> screen = uikit::Screen::Main();
    // Without a main screen the view starts with a default rectangle.
    SetView(std::make_shared<PlayerLayerView>(screen ? screen->Bounds() : uikit::Rect()));
}

PlayerLayerView& PlayerViewController::GetPlayerView()
{
    // The cast is unchecked and the view is dereferenced directly: it relies on the view being the
    // one LoadView sets, so an override must also supply a PlayerLayerView.
    return static_cast<PlayerLayerView&>(*GetView());
}

void PlayerViewController::SetPlayer(const std::shared_ptr<Player>& player)
{
    GetPlayerView().GetPlayerLayer().SetPlayer(player);
}

std::shared_ptr<Player> PlayerViewController::GetPlayer()
{
    return GetPlayerView().GetPlayerLayer().GetPlayer();
}

void PlayerViewController::SetVideoGravity(const std::string& gravity)
{
    GetPlayerView().GetPlayerLayer().SetVideoGravity(gravity);
}

std::string PlayerViewController::GetVideoGravity()
{
    return GetPlayerView().GetPlayerLayer().GetVideoGravity();
}
} // namespace media
