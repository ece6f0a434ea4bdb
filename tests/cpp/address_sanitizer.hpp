// VORN_ADDRESS_SANITIZER is defined when AddressSanitizer instruments this
// build: g++ says so with __SANITIZE_ADDRESS__, clang through __has_feature.
// A few checks differ there, because the sanitizer's allocator stops the
// process on a request it cannot meet and sizes blocks exactly.
#ifndef VORN_TESTS_ADDRESS_SANITIZER_HPP
#define VORN_TESTS_ADDRESS_SANITIZER_HPP

#if defined(__SANITIZE_ADDRESS__)
#define VORN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_ADDRESS_SANITIZER 1
#endif
#endif

#endif
