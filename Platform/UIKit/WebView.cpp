/*
 * Loads a page as text, either over a URL connection or from a string already in hand, and reports
 * to a delegate. Each load has its own shared Load record; connection callbacks gather the bytes,
 * then post the outcome to the main run loop, where the record passes it to the view if it still
 * points to one. StopLoading cuts that pointer, so a superseded load's outcome is dropped when it
 * arrives. Starting a load and ending one, by success or failure, both go through StopLoading
 * first.
 */
#include "Platform/UIKit/WebView.h"

#include "Platform/Network/OperationQueue.h"
#include "Platform/Network/URL.h"
#include "Platform/Network/URLConnection.h"
#include "Platform/Network/URLRequest.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/SystemLog.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace uikit
{
// One load: the view it reports to (main thread only; null once the load
// was superseded or the view went away) and its connection.
struct WebView::Load
{
    WebView* view = nullptr;
    std::string url;
    // Holds a reference until StopLoading cancels and releases it; stays null for HTML strings and
    // for URLs rejected as invalid.
    network::URLConnection* connection = nullptr;

    void Finished(std::string text)
    {
        if (view != nullptr)
            view->Finish(*this, std::move(text));
    }
    void Failed(const network::URLError& error)
    {
        if (view != nullptr)
            view->Fail(*this, error);
    }
};

namespace
{
network::OperationQueue& WebViewQueue()
{
    static network::OperationQueue queue{"Corva web view loads", "WebViewLoad", 1};
    return queue;
}

// Collects the page on the queue's thread and hands the outcome to the main
// run loop; the main thread alone looks at the load's view.
class WebViewLoadDelegate : public network::URLConnectionDelegate
{
public:
    explicit WebViewLoadDelegate(std::shared_ptr<WebView::Load> load) : m_Load(std::move(load)) {}

    bool WillSendRequest(network::URLConnection&, const network::MutableURLRequest&,
                         const network::URLResponse&) override
    {
        return true;
    }
    // A new response starts the body over, so bytes that followed an earlier response do not end
    // up in front of the page.
    void DidReceiveResponse(network::URLConnection&, const network::URLResponse&) override { m_Body.clear(); }
    void DidReceiveData(network::URLConnection&, const uint8_t* bytes, size_t length) override
    {
        m_Body.append(reinterpret_cast<const char*>(bytes), length);
    }
    void DidSendBodyData(network::URLConnection&, int64_t, int64_t, int64_t) override {}
    void DidFailWithError(network::URLConnection&, const network::URLError& error) override
    {
        std::shared_ptr<WebView::Load> load = m_Load;
        RunLoop::Main().DispatchAsync([load, error] { load->Failed(error); });
    }
    void DidFinishLoading(network::URLConnection&) override
    {
        // The lambda captures the record, not this delegate, so the record lives until the main
        // loop has run it, even if the view is gone by then.
        std::shared_ptr<WebView::Load> load = m_Load;
        RunLoop::Main().DispatchAsync([load, body = std::move(m_Body)]() mutable { load->Finished(std::move(body)); });
    }
    void WillSendRequestForAuthenticationChallenge(network::URLConnection&,
                                                   network::AuthenticationChallenge& challenge) override
    {
        challenge.PerformDefaultHandling();
    }

private:
    std::shared_ptr<WebView::Load> m_Load;
    std::string m_Body;
};
} // namespace

// Null and empty both count as no video driver; "x11" gives true and "offscreen" gives false.
bool WebViewHandsPagesToBrowser(const char* videoDriver)
{
    return videoDriver != nullptr && videoDriver[0] != '\0' && std::strcmp(videoDriver, "offscreen") != 0;
}

WebView::WebView(const Rect& frame) : View(frame) {}

WebView::~WebView()
{
    StopLoading();
}

void WebView::StopLoading()
{
    if (m_Loading == nullptr)
        return;
    // Moving the member out first makes IsLoading false before the connection is cancelled.
    std::shared_ptr<Load> load = std::move(m_Loading);
    load->view = nullptr;
    if (load->connection != nullptr)
    {
        load->connection->Cancel();
        load->connection->Release();
        load->connection = nullptr;
    }
}

void WebView::LoadRequest(const network::MutableURLRequest& request)
{
    StopLoading();
    auto load = std::make_shared<Load>();
    load->view = this;
    load->url = request.GetURL().GetAbsoluteString();
    m_Loading = load;
    if (m_Delegate != nullptr)
        m_Delegate->WebViewDidStartLoad(*this);
    // The delegate may stop this load or start another from its callback; m_Loading then differs,
    // and this load must not go on to open a connection.
    if (m_Loading != load)
        return;
    if (!request.GetURL().IsValid())
    {
        const network::URLError error{network::kURLErrorBadURL, "The URL is not valid."};
        // Posted rather than called, so the failure reaches the delegate after LoadRequest has
        // returned, as a network failure does.
        RunLoop::Main().DispatchAsync([load, error] { load->Failed(error); });
        return;
    }
    if (WebViewHandsPagesToBrowser(SDL_GetCurrentVideoDriver()))
    {
        SystemLog("Web view: opening %s in the desktop's browser", load->url.c_str());
        if (SDL_OpenURL(load->url.c_str()) != 0)
            SystemLog("Web view: the desktop's browser could not be started: %s", SDL_GetError());
    }
    auto* delegate = new WebViewLoadDelegate(load);
    load->connection = new network::URLConnection(request, delegate);
    delegate->Release();
    // Set before Start, so no callback can come ahead of the choice of queue.
    load->connection->SetDelegateQueue(&WebViewQueue());
    load->connection->Start();
}

void WebView::LoadHTMLString(std::string html)
{
    StopLoading();
    auto load = std::make_shared<Load>();
    load->view = this;
    m_Loading = load;
    if (m_Delegate != nullptr)
        m_Delegate->WebViewDidStartLoad(*this);
    if (m_Loading != load)
        return;
    RunLoop::Main().DispatchAsync([load, text = std::move(html)]() mutable { load->Finished(std::move(text)); });
}

void WebView::Finish(Load& load, std::string text)
{
    // StopLoading drops the view's own reference; this copy keeps the record valid for the URL
    // read below.
    const std::shared_ptr<Load> keep = m_Loading;
    // Runs before the delegate is told, so a new load started from its callback is not the one
    // that gets cancelled.
    StopLoading();
    m_Text = std::move(text);
    m_PageURL = load.url;
    if (m_Delegate != nullptr)
        m_Delegate->WebViewDidFinishLoad(*this);
}

void WebView::Fail(Load& load, const network::URLError& error)
{
    const std::shared_ptr<Load> keep = m_Loading;
    (void)load;
    // The text and URL of the last finished page stay in place after a failure.
    StopLoading();
    if (m_Delegate != nullptr)
        m_Delegate->WebViewDidFailLoadWithError(*this, error);
}
} // namespace uikit
