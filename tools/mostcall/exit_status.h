// The exit statuses of mostcall, one named value each, so that the help
// text, the programs and their tests say the same.
#ifndef TOOLS_MOSTCALL_EXIT_STATUS_H
#define TOOLS_MOSTCALL_EXIT_STATUS_H

namespace ZvMostCallExit {

constexpr int kAnswered = 0;
// No server serves the role, nothing came back in time (a subscription:
// no Status arrived).
constexpr int kFailed = 1;
constexpr int kUsage = 2;
// The FBlock answered Error or ErrorAck (a subscription: Notification
// refused).
constexpr int kErrorAnswer = 3;
// The command (or a report mostcall sent) came back undelivered.
constexpr int kNotDelivered = 4;

}  // namespace ZvMostCallExit

#endif  // TOOLS_MOSTCALL_EXIT_STATUS_H
