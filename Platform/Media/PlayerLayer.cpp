/*
 * Shows a player's video by scaling the due frame on the CPU and presenting it as an OpenGL ES
 * texture. SetPlayer registers the layer with the main run loop, whose Fire calls
 * DisplayCurrentFrame; that pulls a frame from the item's video output and calls Present when the
 * picture, size or gravity has changed. The output lives as long as its item stays current, while
 * the context and texture are made on first use and kept across players. The run loop is given a
 * bare pointer, so the layer is registered exactly while m_Player is set.
 */
#include "Platform/Media/PlayerLayer.h"

#include "Platform/Media/Player.h"
#include "Platform/UIKit/GLContext.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace media
{
PlayerLayerRect PlayerLayerVideoRect(const std::string& gravity, int videoWidth, int videoHeight, int drawableWidth,
                                     int drawableHeight)
{
    PlayerLayerRect rect;
    // Without a positive size on both sides the rectangle stays empty, which also avoids dividing
    // by zero.
    if (videoWidth <= 0 || videoHeight <= 0 || drawableWidth <= 0 || drawableHeight <= 0)
        return rect;
    if (gravity == kLayerVideoGravityResize)
    {
        rect.width = drawableWidth;
        rect.height = drawableHeight;
        return rect;
    }
    const double sx = double(drawableWidth) / double(videoWidth);
    const double sy = double(drawableHeight) / double(videoHeight);
    // For 1920 x 1080 in 1024 x 768 the ratios are 0.533 and 0.711. Aspect takes the smaller: 1024
    // x 576 at y = 96. Fill takes the larger: about 1365 x 768 at x = -171, so the sides fall
    // outside the drawable.
    const double scale = gravity == kLayerVideoGravityResizeAspectFill ? std::max(sx, sy) : std::min(sx, sy);
    rect.width = videoWidth * scale;
    rect.height = videoHeight * scale;
    rect.x = (drawableWidth - rect.width) * 0.5;
    rect.y = (drawableHeight - rect.height) * 0.5;
    return rect;
}

std::shared_ptr<PlayerLayer> PlayerLayer::Create()
{
    std::shared_ptr<PlayerLayer> layer(new PlayerLayer());
    // Present hands the layer itself to the context as a shared pointer, and gives up if this is
    // not set.
    layer->m_Self = layer;
    return layer;
}

PlayerLayer::~PlayerLayer()
{
    if (m_Player)
        uikit::RunLoop::Main().RemoveTimedSource(this);
    if (m_Texture != 0 && m_Context)
    {
        // A texture can be deleted only with its context current; the caller's context is put back
        // afterwards.
        const std::shared_ptr<uikit::GLContext> previous = uikit::GLContext::Current();
        if (uikit::GLContext::SetCurrent(m_Context))
        {
            const GLuint texture = m_Texture;
            glDeleteTextures(1, &texture);
        }
        uikit::GLContext::SetCurrent(previous);
    }
}

void PlayerLayer::SetPlayer(const std::shared_ptr<Player>& player)
{
    // Setting the same player again must not register the source twice or discard the frame.
    if (player == m_Player)
        return;
    if (m_Player)
        uikit::RunLoop::Main().RemoveTimedSource(this);
    m_Player = player;
    m_Item.reset();
    m_Output.reset();
    m_Frame.reset();
    m_Shown = false;
    if (m_Player)
    {
        // Due at once, and set before registering so that the source already has a valid time.
        m_NextFire = uikit::RunLoop::Main().GetClock().Now();
        uikit::RunLoop::Main().AddTimedSource(this);
    }
}

void PlayerLayer::SetVideoGravity(const std::string& gravity)
{
    if (gravity != kLayerVideoGravityResizeAspect && gravity != kLayerVideoGravityResizeAspectFill &&
        gravity != kLayerVideoGravityResize)
    {
        std::fprintf(stderr, "Player layer: unknown video gravity \"%s\" ignored\n", gravity.c_str());
        return;
    }
    m_Gravity = gravity;
}

void PlayerLayer::Fire(double now)
{
    // Counted from now, not from the missed due time, so a late turn is not followed by a burst of
    // catch-up turns.
    m_NextFire = now + kFrameInterval;
    DisplayCurrentFrame();
}

bool PlayerLayer::DisplayCurrentFrame()
{
    if (!m_Player)
        return false;
    const std::shared_ptr<PlayerItem> item = m_Player->GetCurrentItem();
    // The output holds a reader and a position for one item, so another item needs a new output,
    // and the old item's frame must not be shown for it.
    if (item != m_Item)
    {
        m_Item = item;
        m_Output = item ? std::make_unique<PlayerItemVideoOutput>() : nullptr;
        m_Frame.reset();
    }
    if (!m_Item || m_Item->GetStatus() != kPlayerItemStatusReadyToPlay)
        return false;
    bool changed = false;
    if (std::shared_ptr<PixelBuffer> frame = m_Output->CopyPixelBufferForItemTime(*m_Item, m_Player->GetCurrentTime()))
    {
        m_Frame = std::move(frame);
        changed = true;
    }
    if (!m_Frame)
        return false;
    // The output returns null while the same frame is due; the kept frame is then drawn again only
    // for a new size or gravity.
    if (!changed && DrawableWidth() == m_ShownWidth && DrawableHeight() == m_ShownHeight && m_Gravity == m_ShownGravity)
        return false;
    return Present();
}

bool PlayerLayer::Present()
{
    const int width = DrawableWidth();
    const int height = DrawableHeight();
    const std::shared_ptr<PlayerLayer> self = m_Self.lock();
    if (width <= 0 || height <= 0 || !self || m_ContextFailed)
        return false;
    // Drawables are small next to what a texture may hold, but the bounds are
    // the caller's: keep the scaled copy to what 32 bits can count.
    if (PixelBuffer::ByteCountFor(width, height) == 0)
    {
        std::fprintf(stderr, "Player layer: a drawable of %d x %d is too large\n", width, height);
        return false;
    }
    const std::shared_ptr<uikit::GLContext> previous = uikit::GLContext::Current();
    if (!m_Context)
    {
        m_Context = uikit::GLContext::Create(uikit::kGLAPIOpenGLES3, nullptr, width, height);
        if (!m_Context)
        {
            std::fprintf(stderr, "Player layer: no OpenGL ES context: %s\n", uikit::GLContext::LastError().c_str());
            // Remembered so that later turns return early instead of trying and logging again
            // thirty times a second.
            m_ContextFailed = true;
            uikit::GLContext::SetCurrent(previous);
            return false;
        }
    }
    if (!uikit::GLContext::SetCurrent(m_Context))
    {
        uikit::GLContext::SetCurrent(previous);
        return false;
    }

    // Scaled on the way into RGBA: nearest source pixel, black outside it.
    const int videoWidth = m_Frame->GetWidth();
    const int videoHeight = m_Frame->GetHeight();
    const PlayerLayerRect rect = PlayerLayerVideoRect(m_Gravity, videoWidth, videoHeight, width, height);
    m_Scaled.assign(size_t(width) * size_t(height) * 4, 0);
    const uint8_t* source = m_Frame->GetBaseAddress();
    std::vector<int> columns(size_t(width), -1);
    for (int x = 0; x < width; ++x)
    {
        // Samples at pixel centres. With 1920 columns shown across 1024, x = 1 gives 1.5 * 1.875 =
        // 2.81, column 2. Columns are worked out once and reused for every row; -1 marks a bar.
        const double u = (x + 0.5 - rect.x) / rect.width * videoWidth;
        if (u >= 0.0 && u < videoWidth)
            columns[size_t(x)] = int(u);
    }
    for (int y = 0; y < height; ++y)
    {
        uint8_t* out = m_Scaled.data() + size_t(y) * size_t(width) * 4;
        // In the aspect example above, y = 95 gives a negative v and is black, y = 96 reads row 0,
        // and y = 672 passes the last row and is black again.
        const double v = (y + 0.5 - rect.y) / rect.height * videoHeight;
        const bool inside = v >= 0.0 && v < videoHeight;
        // Steps by the buffer's own row length, which need not equal width * 4.
        const uint8_t* row = inside ? source + size_t(int(v)) * m_Frame->GetBytesPerRow() : nullptr;
        for (int x = 0; x < width; ++x, out += 4)
        {
            // Set before the skip below, so that bars are opaque black rather than transparent.
            out[3] = 255;
            if (row == nullptr || columns[size_t(x)] < 0)
                continue;
            const uint8_t* pixel = row + size_t(columns[size_t(x)]) * 4;
            // The source is BGRA and the texture RGBA, so red and blue trade places.
            out[0] = pixel[2];
            out[1] = pixel[1];
            out[2] = pixel[0];
        }
    }

    GLint previousTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    if (m_Texture == 0)
    {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        m_Texture = texture;
    }
    glBindTexture(GL_TEXTURE_2D, m_Texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Storage is allocated again only when the size changes; otherwise the pixels are replaced in
    // place.
    if (width != m_TextureWidth || height != m_TextureHeight)
    {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, m_Scaled.data());
        m_TextureWidth = width;
        m_TextureHeight = height;
    }
    else
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, m_Scaled.data());
    glBindTexture(GL_TEXTURE_2D, GLuint(previousTexture));
    const bool presented = m_Context->PresentTexture(m_Texture, width, height, self);
    if (!presented)
        std::fprintf(stderr, "Player layer: the frame could not be presented: %s\n",
                     uikit::GLContext::LastError().c_str());
    uikit::GLContext::SetCurrent(previous);
    // Recorded even if presenting failed, so the next attempt comes with a new frame, size or
    // gravity.
    m_ShownWidth = width;
    m_ShownHeight = height;
    m_ShownGravity = m_Gravity;
    m_Shown = m_Shown || presented;
    return presented;
}
} // namespace media
