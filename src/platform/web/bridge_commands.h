#pragma once

#include <memory>
#include <string>

#include "core/result.h"
#include "manifest/app_context.h"
#include "platform/shell.h"

namespace velvane::platform {

// What the commands of one window's page bridge work on.
struct CommandEnvironment {
  AppIdentity identity;
  std::weak_ptr<Window> window;  // the window whose page sent the command
  bool url_opener = false;       // whether the URL opener facility is registered
};

// Runs a command that passed the permission check, off the UI thread; the
// result is JSON text, or the error the page's promise rejects with.
// Granted commands this application does not implement answer "not
// available".
Result<std::string> run_command(const CommandEnvironment& environment, const std::string& name,
                                const std::string& args_json);

}  // namespace velvane::platform
