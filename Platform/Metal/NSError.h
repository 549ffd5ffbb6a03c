#pragma once

// What a failed call of the layer reports: a code and two texts.

#include "Platform/Metal/NSString.h"

namespace metal
{
class NSError final : public NSObject
{
    METAL_DECLARE_CLASS()
public:
    // description and failureReason may be nil; both are retained.
    static StrongRef<NSError> allocInit(NSInteger code, NSString* description, NSString* failureReason);
    // From UTF-8 texts (null for none).
    static StrongRef<NSError> allocInit(NSInteger code, const char* description, const char* failureReason);

    NSInteger code() const { return m_Code; }
    NSString* localizedDescription() const { return m_Description; }
    NSString* localizedFailureReason() const { return m_FailureReason; }

    NSError() = default;

protected:
    ~NSError() override = default;

private:
    NSInteger m_Code = 0;
    StrongRef<NSString> m_Description;
    StrongRef<NSString> m_FailureReason;
};
} // namespace metal
