// The system calls of the message path, without the C library's
// cancellation points.
//
// The C library's recv, send, sendmsg and epoll_wait are cancellation points:
// around each call they switch the thread to asynchronous cancellation and
// back, two atomic operations and some forty instructions a call, on every
// message of every hop. No thread of ours is ever cancelled, so the message
// path asks the kernel directly. Results and errors are those of the
// wrappers: the count, or -1 with errno set.
//
// Under ThreadSanitizer the wrappers stay: its interceptors of these calls
// are how it sees that a socket orders one thread's writes before another
// thread's reads.
#ifndef PLATFORM_BASALT_ZV_PLAIN_SYSCALL_H
#define PLATFORM_BASALT_ZV_PLAIN_SYSCALL_H

#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>

#if defined(__SANITIZE_THREAD__)
#define ZV_PLAIN_SYSCALL_WRAPPED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZV_PLAIN_SYSCALL_WRAPPED 1
#endif
#endif
#if !defined(ZV_PLAIN_SYSCALL_WRAPPED) && !(defined(SYS_recvfrom) && defined(SYS_sendto) && \
                                            defined(SYS_sendmsg) && defined(SYS_epoll_pwait))
#define ZV_PLAIN_SYSCALL_WRAPPED 1
#endif

namespace ZvPlainSyscall {

inline ssize_t recv(int fd, void* buffer, size_t size, int flags) {
#ifdef ZV_PLAIN_SYSCALL_WRAPPED
  return ::recv(fd, buffer, size, flags);
#else
  return static_cast<ssize_t>(::syscall(SYS_recvfrom, fd, buffer, size, flags, nullptr, nullptr));
#endif
}

inline ssize_t send(int fd, const void* data, size_t size, int flags) {
#ifdef ZV_PLAIN_SYSCALL_WRAPPED
  return ::send(fd, data, size, flags);
#else
  return static_cast<ssize_t>(::syscall(SYS_sendto, fd, data, size, flags, nullptr, 0));
#endif
}

inline ssize_t sendmsg(int fd, const msghdr* message, int flags) {
#ifdef ZV_PLAIN_SYSCALL_WRAPPED
  return ::sendmsg(fd, message, flags);
#else
  return static_cast<ssize_t>(::syscall(SYS_sendmsg, fd, message, flags));
#endif
}

inline int epollWait(int epollFd, epoll_event* events, int maxEvents, int timeoutMs) {
#ifdef ZV_PLAIN_SYSCALL_WRAPPED
  return ::epoll_wait(epollFd, events, maxEvents, timeoutMs);
#else
  // epoll_pwait without a signal mask is epoll_wait; some architectures
  // have only the former.
  return static_cast<int>(
      ::syscall(SYS_epoll_pwait, epollFd, events, maxEvents, timeoutMs, nullptr, _NSIG / 8));
#endif
}

}  // namespace ZvPlainSyscall

#endif  // PLATFORM_BASALT_ZV_PLAIN_SYSCALL_H
