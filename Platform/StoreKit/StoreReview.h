#pragma once

// The platform's request for an App Store rating. The system alone decides
// whether a prompt shows; where the store-review controller class is absent
// (as on this host) the request does nothing.

inline constexpr const char* kStoreReviewControllerClassName = "SKStoreReviewController";

struct StoreReviewControllerClassMethods
{
    void (*requestReview)();
};

extern "C" void RequestStoreReview();
