// Whether this code is built with AddressSanitizer or ThreadSanitizer. Tests
// ask: those allocators hold freed memory back (resident memory says nothing
// of what a program keeps), and the instrumented code runs several times
// slower.
#ifndef PLATFORM_BASALT_ZV_SANITIZED_H
#define PLATFORM_BASALT_ZV_SANITIZED_H

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kZvSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kZvSanitized = true;
#else
constexpr bool kZvSanitized = false;
#endif
#else
constexpr bool kZvSanitized = false;
#endif

#endif  // PLATFORM_BASALT_ZV_SANITIZED_H
