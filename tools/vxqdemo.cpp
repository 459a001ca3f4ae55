// The main job for a new user: loads the driver library and shows what it
// answers. It grows with the driver: start on the simulated board, calls.
#include <cstdio>

#include "vxq_j8/vxq_j8.h"

int main() {
  std::printf("vxq_j8 driver demo\n");
  TqmSetDV(1);
  std::printf("log mode set to %u\n", TqmGetDV());
  TqmSetDV(0);
  char text[300];
  TqmGetLastErrMsg(text);
  std::printf("last error: code %d, text \"%s\"\n", TqmGetLastErrCode(), text);
  return 0;
}
