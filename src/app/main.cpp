#include <span>

#include "app/run.h"

int main(int argc, char** argv) {
  velvane::run(velvane::launch_mode(std::span<const char* const>(argv + 1, argc - 1)));
}
