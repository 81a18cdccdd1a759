/*
 * Keeps a sliding one-second window of admission times.
 */
#include "policy/open_gate.h"

#include <string>

namespace velvane::policy {

Outcome OpenGate::admit(bool user_active, Clock::time_point now) {
  if (!user_active) return Error{std::string(kOpenWithoutActivation)};
  // An entry leaves at exactly one second old. Refused requests are never recorded, so they do not
  // lengthen the wait.
  while (!admitted_.empty() && now - admitted_.front() >= std::chrono::seconds(1)) {
    admitted_.pop_front();
  }
  if (admitted_.size() >= static_cast<std::size_t>(kOpensPerSecond)) {
    return Error{std::string(kTooManyOpens)};
  }
  admitted_.push_back(now);
  return {};
}

}  // namespace velvane::policy
