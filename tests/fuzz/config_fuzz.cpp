// libFuzzer entry point: every input goes through the settings reader and,
// when accepted, through the round-trip check.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/config_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto checked =
      velvane::check_config_round_trip({reinterpret_cast<const char*>(data), size});
  if (!checked) {
    std::fprintf(stderr, "%s\n", checked.error().message.c_str());
    std::abort();
  }
  return 0;
}
