#pragma once

#include "Platform/Media/PixelBuffer.h"
#include "Platform/Media/PlayerItemVideoOutput.h"
#include "Platform/UIKit/GLLayer.h"
#include "Platform/UIKit/RunLoop.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace uikit
{
class GLContext;
}

namespace media
{
class Player;
class PlayerItem;

// How a frame fills a layer of another shape.
constexpr const char* kLayerVideoGravityResizeAspect = "AVLayerVideoGravityResizeAspect";
constexpr const char* kLayerVideoGravityResizeAspectFill = "AVLayerVideoGravityResizeAspectFill";
constexpr const char* kLayerVideoGravityResize = "AVLayerVideoGravityResize";

// A layer that shows its player's frames: while it has a player, the main
// run loop turns it at the video's pace, and the frame due at the player's
// time is scaled by the gravity (aspect: whole, black bars; aspect fill:
// cropped; resize: stretched) and presented on the layer's drawable through
// an OpenGL ES context of its own. Main thread only.
class PlayerLayer : public uikit::GLLayer, public uikit::TimedSource
{
public:
    static std::shared_ptr<PlayerLayer> Create();
    ~PlayerLayer() override;

    void SetPlayer(const std::shared_ptr<Player>& player);
    const std::shared_ptr<Player>& GetPlayer() const { return m_Player; }
    void SetVideoGravity(const std::string& gravity);
    const std::string& GetVideoGravity() const { return m_Gravity; }
    // A frame has been shown since the player was set.
    bool IsReadyForDisplay() const { return m_Shown; }

    // Presents the frame due now when it is new or the layer changed size;
    // false when nothing was presented.
    bool DisplayCurrentFrame();

    double NextFireTime() const override { return m_Player ? m_NextFire : kNever; }
    void Fire(double now) override;

    static constexpr double kFrameInterval = 1.0 / 30.0;

private:
    PlayerLayer() = default;
    bool Present();

    static constexpr double kNever = 1e300;

    std::weak_ptr<PlayerLayer> m_Self;
    std::shared_ptr<Player> m_Player;
    std::shared_ptr<PlayerItem> m_Item;
    std::unique_ptr<PlayerItemVideoOutput> m_Output;
    std::shared_ptr<PixelBuffer> m_Frame;
    std::string m_Gravity = kLayerVideoGravityResizeAspect;
    std::shared_ptr<uikit::GLContext> m_Context;
    uint32_t m_Texture = 0;
    int m_TextureWidth = 0;
    int m_TextureHeight = 0;
    // The drawable in RGBA, top row first.
    std::vector<uint8_t> m_Scaled;
    int m_ShownWidth = 0;
    int m_ShownHeight = 0;
    std::string m_ShownGravity;
    bool m_Shown = false;
    bool m_ContextFailed = false;
    double m_NextFire = 0.0;
};

// The rectangle (in drawable pixels, top left origin) a video of that size
// covers in a drawable of that size under the gravity.
struct PlayerLayerRect
{
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};
PlayerLayerRect PlayerLayerVideoRect(const std::string& gravity, int videoWidth, int videoHeight, int drawableWidth,
                                     int drawableHeight);
} // namespace media
