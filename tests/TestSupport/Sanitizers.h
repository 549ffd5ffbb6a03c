#pragma once

// Whether the program is built with ThreadSanitizer (scripts/tsan): g++
// defines the first macro, clang answers the feature test.
#if defined(__SANITIZE_THREAD__)
#define CORVA_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CORVA_THREAD_SANITIZER 1
#endif
#endif

#if defined(CORVA_THREAD_SANITIZER)
constexpr bool kThreadSanitizerBuild = true;
#else
constexpr bool kThreadSanitizerBuild = false;
#endif

// Skips the test in a ThreadSanitizer build, for a reason that is no race
// (the sanitizer cannot follow what the test does).
#define CORVA_SKIP_UNDER_THREAD_SANITIZER(reason)                                                                      \
    do                                                                                                                 \
    {                                                                                                                  \
        if (kThreadSanitizerBuild)                                                                                     \
            GTEST_SKIP() << "not under ThreadSanitizer: " << (reason);                                                 \
    } while (false)
