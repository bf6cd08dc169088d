// The small classes below are compiled into this library rather than taken
// from the communication library's binary. They keep the communication
// library's names; the inline namespace gives this library's copies their own
// link names, so a program that also loads another library with its own
// copies of these classes never mixes the two.
#ifndef FRAMESENTRY_SUPPORT_SUPPORT_NAMESPACE_H
#define FRAMESENTRY_SUPPORT_SUPPORT_NAMESPACE_H

#define FSN_SUPPORT_BEGIN   \
  namespace communication { \
  inline namespace framesentry_copy {
#define FSN_SUPPORT_END \
  }                     \
  }

#endif  // FRAMESENTRY_SUPPORT_SUPPORT_NAMESPACE_H
