#pragma once

namespace velvane::policy {

inline constexpr double kDefaultZoom = 1.0;

// The next zoom step above or below `level`, or the last step when there is
// none beyond it. A level between steps moves to the nearest step in that
// direction.
double zoom_in(double level);
double zoom_out(double level);

}  // namespace velvane::policy
