// ZvThreadSlot<T>: one T per thread, made on first use and deleted when the
// thread ends, for storage a hot path keeps from one call to the next.
#ifndef PLATFORM_BASALT_ZV_THREAD_SLOT_H
#define PLATFORM_BASALT_ZV_THREAD_SLOT_H

namespace ZvThreadSlotInternal {
template <typename T>
struct Owner {
  T** object = nullptr;
  ~Owner() {
    if (object == nullptr) return;
    delete *object;
    *object = nullptr;
  }
};
}  // namespace ZvThreadSlotInternal

// Reached through a plain thread_local pointer: a thread_local with a
// constructor or destructor is checked for its initialisation at every use
// (in a shared library, one more TLS lookup each time). Only the first use
// on a thread touches the owner that deletes the object at thread exit.
// T is normally a type private to one source file, so each slot is that
// file's own.
template <typename T>
class ZvThreadSlot {
 public:
  static T& get() {
    T* object = sObject;
    return object != nullptr ? *object : make();
  }

 private:
  static T& make() {
    sOwner.object = &sObject;
    sObject = new T();
    return *sObject;
  }
  static thread_local T* sObject;
  static thread_local ZvThreadSlotInternal::Owner<T> sOwner;
};

template <typename T>
thread_local T* ZvThreadSlot<T>::sObject = nullptr;
template <typename T>
thread_local ZvThreadSlotInternal::Owner<T> ZvThreadSlot<T>::sOwner;

#endif  // PLATFORM_BASALT_ZV_THREAD_SLOT_H
