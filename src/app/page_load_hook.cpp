/*
 * Hands both scripts over anew after each finished load, since a new document keeps nothing of the
 * last one's.
 */
#include "app/page_load_hook.h"

#include <string>

#include "app/page_scripts.h"

namespace velvane {

void run_page_load_scripts(platform::Window& window, platform::PageLoadEvent event) {
  if (event != platform::PageLoadEvent::Finished) return;
  (void)window.evaluate_script(std::string(kVirtualizeMessagesScript));
  (void)window.evaluate_script(std::string(kCodeCopyScript));
}

}  // namespace velvane
