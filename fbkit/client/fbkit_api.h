// ZV_FBKIT_API: marks what libfbkit exports to applications.
//
// libfbkit is compiled with hidden visibility, so only what carries this
// mark leaves the library: the classes, free functions and variables of its
// installed headers. Everything else (the classes of one source file, the
// codecs of internal/ headers, the helpers of one unit) stays inside, which
// keeps the table of exported symbols to the API and lets calls within the
// library bind directly instead of through the PLT.
//
// Mark every class, struct and class template defined in an installed header
// after its key word (`class ZV_FBKIT_API CZvFoo`), and every free function
// and extern variable that a source file defines in front of its declaration.
// Functions defined inline in the header need no mark.
#ifndef FBKIT_CLIENT_FBKIT_API_H
#define FBKIT_CLIENT_FBKIT_API_H

#define ZV_FBKIT_API __attribute__((visibility("default")))

#endif  // FBKIT_CLIENT_FBKIT_API_H
