#include "app/run.h"
#include "settings/xdg_environment.h"

int main() {
  velvane::drop_relative_xdg_dirs();
  velvane::run();
}
