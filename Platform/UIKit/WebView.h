#pragma once

// A view that loads a page: a request through the network layer's URL
// connection, or an HTML string. It keeps the page as text and draws no
// HTML. The delegate hears of each load's start at once and of its finish or
// failure on a later turn of the main run loop. Main thread only.

#include "Platform/Network/URLError.h"
#include "Platform/UIKit/View.h"

#include <memory>
#include <string>

namespace network
{
class MutableURLRequest;
class URLConnection;
} // namespace network

namespace uikit
{
class WebView;

class WebViewDelegate
{
public:
    virtual ~WebViewDelegate() = default;
    virtual void WebViewDidStartLoad(WebView& webView) = 0;
    virtual void WebViewDidFinishLoad(WebView& webView) = 0;
    virtual void WebViewDidFailLoadWithError(WebView& webView, const network::URLError& error) = 0;
};

// Whether a page asked for by URL also goes to the desktop's browser: only
// in a window, that is under an SDL video driver other than the offscreen
// one (null: no video, as headless).
bool WebViewHandsPagesToBrowser(const char* videoDriver);

class WebView : public View
{
public:
    explicit WebView(const Rect& frame = Rect());
    ~WebView() override;

    // Not owned; null for none.
    void SetDelegate(WebViewDelegate* delegate) { m_Delegate = delegate; }
    WebViewDelegate* GetDelegate() const { return m_Delegate; }
    bool ScalesPageToFit() const { return m_ScalesPageToFit; }
    void SetScalesPageToFit(bool scales) { m_ScalesPageToFit = scales; }

    // Ends the load under way (its delegate calls never come) and starts
    // this one. A URL that does not parse fails with kURLErrorBadURL; a
    // response with an HTTP error status is still a page.
    void LoadRequest(const network::MutableURLRequest& request);
    void LoadHTMLString(std::string html);
    void StopLoading();
    bool IsLoading() const { return m_Loading != nullptr; }

    // The last page that finished loading, as received.
    const std::string& PageText() const { return m_Text; }
    // The URL of that page; empty for an HTML string.
    const std::string& PageURL() const { return m_PageURL; }

    struct Load;

private:
    friend struct Load;
    void Finish(Load& load, std::string text);
    void Fail(Load& load, const network::URLError& error);

    WebViewDelegate* m_Delegate = nullptr;
    bool m_ScalesPageToFit = false;
    std::string m_Text;
    std::string m_PageURL;
    std::shared_ptr<Load> m_Loading;
};
} // namespace uikit
