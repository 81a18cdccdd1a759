#include "platform/web/spell_checking.h"

#include <enchant.h>

#include <memory>

#include "platform/glib/gobject_ptr.h"
#include "policy/spelling_languages.h"

namespace velvane::platform {

std::vector<std::string> user_spelling_languages() {
  std::vector<std::string> names;
  for (const gchar* const* name = g_get_language_names(); *name; ++name) names.emplace_back(*name);

  // The engine checks spelling through enchant and silently drops languages
  // enchant has no dictionary for, so the same broker answers here: it knows
  // every back end (hunspell, aspell, nuspell) and the user's own dictionaries.
  FreeingPtr<EnchantBroker, enchant_broker_free> broker(enchant_broker_init());
  return spelling_languages(names, [&](const std::string& language) {
    return broker && enchant_broker_dict_exists(broker.get(), language.c_str()) != 0;
  });
}

void enable_spell_checking(WebKitWebContext* context) {
  const std::vector<std::string> languages = user_spelling_languages();
  std::vector<const gchar*> list;
  for (const auto& language : languages) list.push_back(language.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, list.data());
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

}  // namespace velvane::platform
