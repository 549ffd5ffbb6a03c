/*
 * Builds a web view and a close button once, puts them on the key window in Load and takes them
 * off again in Action. The controller is the web view's delegate, so a failed load comes back to
 * it and is answered with an error page in the same view.
 */
#include "Runtime/Platform/iOS/WebViewController.h"

#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Player/PlayerPause.h"

#include "Platform/Network/URL.h"
#include "Platform/Network/URLRequest.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/Button.h"
#include "Platform/UIKit/SystemLog.h"
#include "Platform/UIKit/Window.h"

namespace
{
void SetWebViewStatusBarHidden(bool hidden)
{
    if (uikit::Application* application = uikit::Application::Shared())
        application->SetStatusBarHidden(hidden);
}
} // namespace

std::string WebViewErrorPage(const std::string& description)
{
    return "<html><center><font size=+5 color='red'>An error occurred:<br>" + EscapeMarkupText(description) +
           "</font></center></html>";
}

// Neither view is on screen yet; Load attaches them. The web view ends at 16 + 432 = 448, which is
// where the button begins.
WebViewController::WebViewController()
{
    m_webView = std::make_shared<uikit::WebView>(kWebViewFrame);
    m_webView->SetBackgroundColor(uikit::Color::White());
    m_webView->SetScalesPageToFit(true);
    m_webView->SetDelegate(this);

    m_closeButton = uikit::Button::WithType(uikit::kButtonTypeSystem);
    m_closeButton->SetFrame(kCloseButtonFrame);
    m_closeButton->SetTitle("Close", uikit::kControlStateNormal);
    m_closeButton->SetBackgroundColor(uikit::Color::Clear());
    m_closeButton->AddTarget([this](uikit::View* sender) { Action(sender); }, uikit::kControlEventTouchUpInside);
}

WebViewController::~WebViewController()
{
    // GetWebView shares the view, so it can outlive the controller. The raw delegate pointer is
    // cleared before loading stops, so that no callback reaches a controller being destroyed.
    m_webView->SetDelegate(nullptr);
    m_webView->StopLoading();
    m_webView->RemoveFromSuperview();
    m_closeButton->RemoveFromSuperview();
}

void WebViewController::Load(const char* url)
{
    uikit::Window* window = uikit::Window::KeyWindow();
    // Returning here leaves the views and the status bar as they were.
    if (window == nullptr)
    {
        uikit::SystemLog("WebViewController: there is no key window to show the page on");
        return;
    }
    window->AddSubview(m_webView);
    window->AddSubview(m_closeButton);
    SetWebViewStatusBarHidden(false);
    m_webView->LoadRequest(network::MutableURLRequest(network::URL(url != nullptr ? url : "")));
}

void WebViewController::Action(uikit::View*)
{
    // The members keep both views alive, so a later Load can add them again.
    m_webView->RemoveFromSuperview();
    m_closeButton->RemoveFromSuperview();
    SetWebViewStatusBarHidden(true);
    SetPlayerPause(kPlayerRunning, true);
}

void WebViewController::WebViewDidFailLoadWithError(uikit::WebView&, const network::URLError& error)
{
    m_webView->LoadHTMLString(WebViewErrorPage(error.description));
}
