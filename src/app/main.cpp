#include "app/run.h"

int main() { velvane::run(); }
