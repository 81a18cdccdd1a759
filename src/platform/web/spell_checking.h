#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace velvane::platform {

// The user's spell-checking languages (see spelling_languages): from
// g_get_language_names(), with enchant answering which have a dictionary.
std::vector<std::string> user_spelling_languages();

// Turns spell checking on in `context` with the user's languages.
void enable_spell_checking(WebKitWebContext* context);

}  // namespace velvane::platform
