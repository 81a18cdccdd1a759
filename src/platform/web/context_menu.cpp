/*
 * Edits WebKit's proposed context menu in place before it is shown. One pass over the items drops
 * Inspect Element and swaps Paste and Open Link in New Window for items bound to this object's two
 * actions. Choosing one of those later runs paste() or hands the link to the desktop. The link
 * travels as the action's parameter, so no state about the click is kept here.
 */
#include "platform/web/context_menu.h"

#include "platform/session/url_opener.h"
#include "policy/open_scope.h"

namespace velvane::platform {

// The actions are declared before the connections, so they exist when the handlers are attached
// and are released after them.
ContextMenu::ContextMenu(WebKitWebView* view, ClipboardPaste& paste)
    : paste_(paste),
      open_in_browser_(GObjectPtr<GSimpleAction>::adopt(
          g_simple_action_new("open-link-in-browser", G_VARIANT_TYPE_STRING))),
      paste_files_(GObjectPtr<GSimpleAction>::adopt(g_simple_action_new("paste-files", nullptr))),
      menu_(connect_signal(view, "context-menu", G_CALLBACK(on_context_menu), this)),
      activate_(connect_signal(open_in_browser_.get(), "activate", G_CALLBACK(on_open_in_browser),
                               this)),
      activate_paste_(
          connect_signal(paste_files_.get(), "activate", G_CALLBACK(on_paste), this)) {}

gboolean ContextMenu::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                      WebKitHitTestResult* hit, gpointer data) {
  auto* self = static_cast<ContextMenu*>(data);
  const char* link = webkit_hit_test_result_context_is_link(hit)
                         ? webkit_hit_test_result_get_link_uri(hit)
                         : nullptr;
  // Index at which a replacement goes, counting the items kept so far. For Back, Paste, Inspect
  // Element, a replaced Paste goes in at 1 and the count becomes 2; removing Inspect Element
  // leaves it at 2.
  guint position = 0;
  for (GList* l = webkit_context_menu_get_items(menu); l;) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    l = l->next;  // before the item may be removed
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    if (action == WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT) {
      webkit_context_menu_remove(menu, item);
      continue;
    }
    if (action == WEBKIT_CONTEXT_MENU_ACTION_PASTE && self->paste_.offers_files()) {
      webkit_context_menu_remove(menu, item);
      // The new item lands before the node `l` already points to, so the loop does not visit it.
      webkit_context_menu_insert(menu,
                                 webkit_context_menu_item_new_from_gaction(
                                     G_ACTION(self->paste_files_.get()), "_Paste", nullptr),
                                 static_cast<gint>(position));
      ++position;
      continue;
    }
    if (action == WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW) {
      webkit_context_menu_remove(menu, item);
      // A link outside the open scope loses its item without a replacement, so position stays put.
      if (link && policy::open_scope_admits(link)) {
        webkit_context_menu_insert(menu,
                                   webkit_context_menu_item_new_from_gaction(
                                       G_ACTION(self->open_in_browser_.get()),
                                       "Open Link in Browser", g_variant_new_string(link)),
                                   static_cast<gint>(position));
        ++position;
      }
      continue;
    }
    ++position;
  }
  return FALSE;  // show the menu
}

// Checks the address again because the action accepts any string as its parameter.
void ContextMenu::on_open_in_browser(GSimpleAction*, GVariant* address, gpointer) {
  const char* text = g_variant_get_string(address, nullptr);
  // A failed hand-over has no one to tell: the menu is gone.
  if (policy::open_scope_admits(text)) (void)open_url(text);
}

void ContextMenu::on_paste(GSimpleAction*, GVariant*, gpointer self) {
  // The clipboard may have changed while the menu was open; paste() goes by the offer as it is now
  // and can still end in the engine's paste.
  static_cast<ContextMenu*>(self)->paste_.paste();
}

}  // namespace velvane::platform
