#include "policy/zoom_steps.h"

#include <array>

namespace velvane::policy {

namespace {

constexpr std::array kSteps{0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
// The engine hands a level back as a float-rounded double.
constexpr double kSlack = 1e-3;

}  // namespace

double zoom_in(double level) {
  for (double step : kSteps) {
    if (step > level + kSlack) return step;
  }
  return kSteps.back();
}

double zoom_out(double level) {
  for (auto it = kSteps.rbegin(); it != kSteps.rend(); ++it) {
    if (*it < level - kSlack) return *it;
  }
  return kSteps.front();
}

}  // namespace velvane::policy
