// The second process of cross-process tests. Each argument is one scripted
// action; see Usage() for the list.
#include <cstdio>
#include <cstdlib>
#include <cstring>

static int Usage() {
  std::fprintf(stderr, "usage: vxq_helper ACTION [ARGS...]\n");
  return 2;
}

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  return Usage();
}
