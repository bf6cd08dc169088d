// StaticQueue: a ring of 32 slots in place, oldest first.
//
// Three guard words holding the capacity frame the indices and the slots, so
// that a stray write into the queue shows up in check() instead of silently
// corrupting the ring. A plain value; its owner serialises access.
#ifndef FRAMESENTRY_SUPPORT_STATIC_QUEUE_H
#define FRAMESENTRY_SUPPORT_STATIC_QUEUE_H

#include <cstddef>

#include "framesentry/support/support_namespace.h"
#include "platform/communication/comm_log.h"

FSN_SUPPORT_BEGIN

template <typename T, unsigned long N = 32>
class StaticQueue {
 public:
  static constexpr unsigned long kCapacity = N;

  bool empty() const { return !full_ && begin_ == end_; }
  bool full() const { return full_; }
  unsigned long size() const { return full_ ? N : (end_ + N - begin_) % N; }

  // The |index|-th entry counted from the oldest; index < size().
  const T& at(unsigned long index) const { return slots_[(begin_ + index) % N]; }

  // Stores |value| as the newest entry; false (nothing stored) when full or
  // when the guard words show the queue was overwritten.
  bool push(const T& value) {
    if (full_ || !check(__LINE__)) return false;
    slots_[end_] = value;
    end_ = end_ + 1 == N ? 0 : end_ + 1;
    if (end_ == begin_) full_ = true;
    return check(__LINE__);
  }

  // Removes the oldest entry and returns it (valid until the next push);
  // null when empty.
  const T* pop() {
    if (empty() || !check(__LINE__)) return nullptr;
    const T* oldest = &slots_[begin_];
    full_ = false;
    begin_ = begin_ + 1 == N ? 0 : begin_ + 1;
    if (begin_ == end_) begin_ = end_ = 0;
    check(__LINE__);
    return oldest;
  }

  // True when the guard words are intact and the indices in range.
  bool check(int line) const {
    if (border0_ == N && border1_ == N && border2_ == N && end_ < N && begin_ < N) return true;
    COMM_ERROR(
        "[communication::StaticQueue:%d] ERROR: @ 0x%p border0 = %lu, border1 = %lu, border2 = "
        "%lu,capa = %d, begin = %lu, end = %lu",
        line, static_cast<const void*>(this), border0_, border1_, border2_, static_cast<int>(N),
        begin_, end_);
    return false;
  }

 private:
  unsigned long border0_ = N;
  unsigned long begin_ = 0;
  unsigned long end_ = 0;
  bool full_ = false;
  unsigned long border1_ = N;
  T slots_[N];
  unsigned long border2_ = N;
};

FSN_SUPPORT_END

#endif  // FRAMESENTRY_SUPPORT_STATIC_QUEUE_H
