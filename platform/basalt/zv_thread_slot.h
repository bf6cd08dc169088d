// ZvThreadSlot<T>: one T per thread, made on first use and deleted when the
// thread ends, for storage a hot path keeps from one call to the next.
#ifndef PLATFORM_BASALT_ZV_THREAD_SLOT_H
#define PLATFORM_BASALT_ZV_THREAD_SLOT_H

// On a thread_local of a library that programs link (not one opened later
// with dlopen(), whose variables would have to fit the little static
// thread storage the loader keeps spare): each use is one load from the
// thread pointer instead of a call into the dynamic loader
// (__tls_get_addr), which hot paths that reach several of them per
// message feel.
#define ZV_HOT_TLS __attribute__((tls_model("initial-exec")))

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
  static thread_local T* sObject ZV_HOT_TLS;
  static thread_local ZvThreadSlotInternal::Owner<T> sOwner ZV_HOT_TLS;
};

template <typename T>
thread_local T* ZvThreadSlot<T>::sObject ZV_HOT_TLS = nullptr;
template <typename T>
thread_local ZvThreadSlotInternal::Owner<T> ZvThreadSlot<T>::sOwner ZV_HOT_TLS;

#endif  // PLATFORM_BASALT_ZV_THREAD_SLOT_H
