#pragma once

// Shows a web page over the game: a web view and a "Close" button laid
// directly on the application's key window, with fixed frames for a
// 320 x 480-point screen. Closing takes both off and lets the engine run
// again. The controller never shows a view of its own. Main thread only.

#include "Platform/UIKit/ViewController.h"
#include "Platform/UIKit/WebView.h"

#include <memory>
#include <string>

namespace uikit
{
class Button;
}

class WebViewController : public uikit::ViewController, public uikit::WebViewDelegate
{
public:
    static constexpr uikit::Rect kWebViewFrame{{0.0, 16.0}, {320.0, 432.0}};
    static constexpr uikit::Rect kCloseButtonFrame{{0.0, 448.0}, {320.0, 32.0}};

    WebViewController();
    ~WebViewController() override;

    // Puts the web view, then the button, on the key window, shows the
    // status bar and loads the page. Does not pause the engine.
    void Load(const char* url);
    // The button's action: both views off, the status bar hidden, the
    // engine asked to run (pause state 0, with its callbacks).
    void Action(uikit::View* sender);

    void WebViewDidStartLoad(uikit::WebView&) override {}
    void WebViewDidFinishLoad(uikit::WebView&) override {}
    // Replaces the content with the error page.
    void WebViewDidFailLoadWithError(uikit::WebView& webView, const network::URLError& error) override;

    const std::shared_ptr<uikit::WebView>& GetWebView() const { return m_webView; }
    const std::shared_ptr<uikit::Button>& GetCloseButton() const { return m_closeButton; }

private:
    std::shared_ptr<uikit::WebView> m_webView;
    std::shared_ptr<uikit::Button> m_closeButton;
};

// The error page for a failed load; the description is escaped as HTML text.
std::string WebViewErrorPage(const std::string& description);
