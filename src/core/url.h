#pragma once

#include <string>

namespace velvane {

// A parsed address: its serialised text plus the two parts the program reads.
// `host` is empty for addresses without one (about:blank, data:, blob:).
struct Url {
  std::string text;
  std::string scheme;
  std::string host;
};

}  // namespace velvane
