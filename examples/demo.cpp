#include <cstdio>
#include "vireon/vireon.h"

int main() {
  std::puts("vireon demo");
  return 0;
}
