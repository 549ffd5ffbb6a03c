#pragma once

// Native rendering plugins hook into the shell through one render delegate
// of the application delegate. Each call beyond mainDisplayInited is an
// optional interface: the shell (and the array delegate) makes a call only
// to an object that implements it. Main thread only.

#include <memory>
#include <vector>

struct CorvaDisplaySurfaceBase;
struct RenderingSurfaceParams;

namespace uikit
{
struct Notification;
}

// The optional calls.
struct RenderPluginBeforeSurfaceRecreate
{
    virtual ~RenderPluginBeforeSurfaceRecreate() = default;
    virtual void OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) = 0;
};
struct RenderPluginAfterSurfaceRecreate
{
    virtual ~RenderPluginAfterSurfaceRecreate() = default;
    virtual void OnAfterMainDisplaySurfaceRecreate() = 0;
};
struct RenderPluginFrameResolved
{
    virtual ~RenderPluginFrameResolved() = default;
    virtual void OnFrameResolved() = 0;
};
// The six application notifications.
struct RenderPluginDidFinishLaunching
{
    virtual ~RenderPluginDidFinishLaunching() = default;
    virtual void DidFinishLaunching(const uikit::Notification& notification) = 0;
};
struct RenderPluginDidBecomeActive
{
    virtual ~RenderPluginDidBecomeActive() = default;
    virtual void DidBecomeActive(const uikit::Notification& notification) = 0;
};
struct RenderPluginWillResignActive
{
    virtual ~RenderPluginWillResignActive() = default;
    virtual void WillResignActive(const uikit::Notification& notification) = 0;
};
struct RenderPluginDidEnterBackground
{
    virtual ~RenderPluginDidEnterBackground() = default;
    virtual void DidEnterBackground(const uikit::Notification& notification) = 0;
};
struct RenderPluginWillEnterForeground
{
    virtual ~RenderPluginWillEnterForeground() = default;
    virtual void WillEnterForeground(const uikit::Notification& notification) = 0;
};
struct RenderPluginWillTerminate
{
    virtual ~RenderPluginWillTerminate() = default;
    virtual void WillTerminate(const uikit::Notification& notification) = 0;
};

class RenderPluginDelegate
{
public:
    RenderPluginDelegate() = default;
    // Its notification registrations go with it.
    virtual ~RenderPluginDelegate();
    RenderPluginDelegate(const RenderPluginDelegate&) = delete;
    RenderPluginDelegate& operator=(const RenderPluginDelegate&) = delete;

    // Keeps the surface, then registers for each application notification
    // whose handler this object implements (any sender).
    virtual void MainDisplayInited(CorvaDisplaySurfaceBase* surface);
    CorvaDisplaySurfaceBase* MainDisplaySurface() const { return m_MainDisplaySurface; }

private:
    CorvaDisplaySurfaceBase* m_MainDisplaySurface = nullptr;
};

// Forwards every call to the elements that implement it, in array order;
// the array must not change during a call.
class RenderPluginArrayDelegate : public RenderPluginDelegate,
                                  public RenderPluginBeforeSurfaceRecreate,
                                  public RenderPluginAfterSurfaceRecreate,
                                  public RenderPluginFrameResolved,
                                  public RenderPluginDidFinishLaunching,
                                  public RenderPluginDidBecomeActive,
                                  public RenderPluginWillResignActive,
                                  public RenderPluginDidEnterBackground,
                                  public RenderPluginWillEnterForeground,
                                  public RenderPluginWillTerminate
{
public:
    typedef std::vector<std::shared_ptr<RenderPluginDelegate>> DelegateArray;

    const DelegateArray& GetDelegateArray() const { return m_DelegateArray; }
    void SetDelegateArray(DelegateArray delegates) { m_DelegateArray = std::move(delegates); }

    void MainDisplayInited(CorvaDisplaySurfaceBase* surface) override;
    void OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) override;
    void OnAfterMainDisplaySurfaceRecreate() override;
    void OnFrameResolved() override;
    void DidFinishLaunching(const uikit::Notification& notification) override;
    void DidBecomeActive(const uikit::Notification& notification) override;
    void WillResignActive(const uikit::Notification& notification) override;
    void DidEnterBackground(const uikit::Notification& notification) override;
    void WillEnterForeground(const uikit::Notification& notification) override;
    void WillTerminate(const uikit::Notification& notification) override;

private:
    template <class Interface, class Call> void Forward(Call call) const
    {
        for (const std::shared_ptr<RenderPluginDelegate>& element : m_DelegateArray)
            if (Interface* target = dynamic_cast<Interface*>(element.get()))
                call(*target);
    }

    DelegateArray m_DelegateArray;
};

// The application delegate's render delegate, told when the frame has been
// resolved and is about to be shown (the surfaces' present preparation).
void CorvaNotifyFrameResolved();
