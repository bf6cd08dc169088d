// StaticArray: N slots in place and a count of the slots in use from the
// front. A plain value; its owner serialises access.
#ifndef FRAMESENTRY_SUPPORT_STATIC_ARRAY_H
#define FRAMESENTRY_SUPPORT_STATIC_ARRAY_H

#include <cstddef>

#include "framesentry/support/support_namespace.h"

FSN_SUPPORT_BEGIN

template <typename T, size_t N>
class StaticArray {
 public:
  static constexpr size_t kCapacity = N;

  size_t count() const { return count_; }
  bool full() const { return count_ == N; }
  T& operator[](size_t index) { return slots_[index]; }
  const T& operator[](size_t index) const { return slots_[index]; }

  // Copies |value| into the next slot; null when all N slots are used.
  T* pushIfPossible(const T& value) {
    if (count_ == N) return nullptr;
    slots_[count_] = value;
    return &slots_[count_++];
  }

  // Takes the next slot as it stands (for elements that cannot be copied);
  // null when all N slots are used.
  T* appendIfPossible() {
    if (count_ == N) return nullptr;
    return &slots_[count_++];
  }

 private:
  T slots_[N];
  size_t count_ = 0;
};

FSN_SUPPORT_END

#endif  // FRAMESENTRY_SUPPORT_STATIC_ARRAY_H
