// CRef: a shared pointer whose use count lives in a heap word of its own;
// the object is deleted with the last reference. Copies may live on
// different threads only when their owner serialises the copying, as the
// watchdog server does under its mutex.
#ifndef FRAMESENTRY_SUPPORT_CREF_H
#define FRAMESENTRY_SUPPORT_CREF_H

#include "framesentry/support/support_namespace.h"

FSN_SUPPORT_BEGIN

template <typename T>
class CRef {
 public:
  CRef() = default;
  // Takes ownership of |object| (may be null).
  explicit CRef(T* object) : object_(object), count_(object ? new unsigned long(1) : nullptr) {}
  CRef(const CRef& other) : object_(other.object_), count_(other.count_) {
    if (count_) ++*count_;
  }
  CRef& operator=(const CRef& other) {
    if (this != &other) {
      CRef copy(other);
      swap(copy);
    }
    return *this;
  }
  ~CRef() { release(); }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  unsigned long useCount() const { return count_ ? *count_ : 0; }

 private:
  void swap(CRef& other) {
    T* object = object_;
    unsigned long* count = count_;
    object_ = other.object_;
    count_ = other.count_;
    other.object_ = object;
    other.count_ = count;
  }
  void release() {
    if (count_ && --*count_ == 0) {
      delete object_;
      delete count_;
    }
    object_ = nullptr;
    count_ = nullptr;
  }

  T* object_ = nullptr;
  unsigned long* count_ = nullptr;
};

FSN_SUPPORT_END

#endif  // FRAMESENTRY_SUPPORT_CREF_H
