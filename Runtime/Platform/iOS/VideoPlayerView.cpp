/*
 * Passes the player straight through to the view's player layer, and clears it there when the view
 * is destroyed.
 */
#include "Runtime/Platform/iOS/VideoPlayerView.h"

#include "Platform/Media/Player.h"

VideoPlayerView::~VideoPlayerView()
{
    SetPlayer(nullptr);
}

std::shared_ptr<media::Player> VideoPlayerView::GetPlayer()
{
    return GetPlayerLayer().GetPlayer();
}

void VideoPlayerView::SetPlayer(const std::shared_ptr<media::Player>& player)
{
    GetPlayerLayer().SetPlayer(player);
}
