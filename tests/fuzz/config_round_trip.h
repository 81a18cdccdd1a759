#pragma once

#include <string_view>

#include "core/result.h"

namespace velvane {

// What must hold for any bytes read as a settings file: when the reader
// accepts them, the rendered record is valid UTF-8, reads back as the same
// record (numbers bit for bit), and renders again to the same text. Shared by
// the fuzz target and the replay of its regression corpus.
Outcome check_config_round_trip(std::string_view input);

}  // namespace velvane
