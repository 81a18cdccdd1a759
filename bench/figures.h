#pragma once

// Statistics over the samples of a benchmark.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <utility>
#include <vector>

namespace velvane::bench {

inline double ms_since(std::chrono::steady_clock::time_point start,
                       std::chrono::steady_clock::time_point end) {
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// The value at share `p` of the sorted values (0.95: the 95th percentile,
// 0.5: the median, the upper one of an even count); 0 when there are none.
inline double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size()));
  return values[std::min(values.size() - 1, at)];
}

inline double median(std::vector<double> values) { return percentile(std::move(values), 0.5); }

// The median of the values and their range; zeros when there are none.
struct Spread {
  double median = 0, low = 0, high = 0;
};

inline Spread spread(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

}  // namespace velvane::bench
