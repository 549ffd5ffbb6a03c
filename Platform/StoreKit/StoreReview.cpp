/*
 * Looks the class up by name and calls its requestReview entry; without a class, method table or
 * entry it returns silently.
 */
#include "Platform/StoreKit/StoreReview.h"

#include "Classes/Corva/ShellClassRegistry.h"

void RequestStoreReview()
{
    const shell::ShellClass* found = shell::ShellClassFromName(kStoreReviewControllerClassName);
    const auto* methods =
        found != nullptr ? static_cast<const StoreReviewControllerClassMethods*>(found->methods) : nullptr;
    if (methods != nullptr && methods->requestReview != nullptr)
        methods->requestReview();
}
