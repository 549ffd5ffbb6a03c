/*
 * Builds error objects from a code and two texts, with the UTF-8 overload converting its texts and
 * passing them on.
 */
#include "Platform/Metal/NSError.h"

namespace metal
{
METAL_DEFINE_CLASS(NSError, NSObject, false, nullptr)

StrongRef<NSError> NSError::allocInit(NSInteger code, NSString* description, NSString* failureReason)
{
    StrongRef<NSError> error = StrongRef<NSError>::Adopt(detail::NewObject<NSError>());
    error->m_Code = code;
    error->m_Description.reset(description);
    error->m_FailureReason.reset(failureReason);
    return error;
}

StrongRef<NSError> NSError::allocInit(NSInteger code, const char* description, const char* failureReason)
{
    // The temporary strings live until the end of this full expression, by which time the error
    // holds its own references.
    return allocInit(code, NSString::allocInitWithUTF8String(description).get(),
                     NSString::allocInitWithUTF8String(failureReason).get());
}
} // namespace metal
