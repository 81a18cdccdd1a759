/*
 * Adjusts the environment first, because the run reads the settings and never returns.
 */
#include <span>

#include "app/run.h"
#include "settings/xdg_environment.h"

int main(int argc, char** argv) {
  velvane::drop_relative_xdg_dirs();
  velvane::run(velvane::launch_mode(std::span<const char* const>(argv + 1, argc - 1)));
}
