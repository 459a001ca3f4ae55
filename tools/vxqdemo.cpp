// The main job for a new user: starts the driver on the simulated boards of
// the bundled configuration, shows the boards and the application channels,
// and closes the driver again. It uses only the public interface, as any
// application would.
#include <cstdio>

#include "vxq_j8/vxq_j8.h"

namespace {

const char* ChTypeText(int32_t type) {
  switch (type) {
    case 0:
      return "analog trunk";
    case 1:
      return "analog station";
    case 2:
      return "analog station 2";
    case 3:
      return "recording line";
    case 4:
      return "SS1";
    case 5:
      return "fax";
    case 6:
      return "TUP";
    case 7:
      return "ISDN user side";
    case 8:
      return "ISDN network side";
    case 9:
      return "soft fax";
    case 10:
      return "ring line";
    case 11:
      return "ISUP";
    case 12:
      return "tapped station";
    case 13:
      return "E&M trunk";
    case 14:
      return "virtual";
    case 15:
      return "H.323";
    case 16:
      return "SIP";
    case 17:
      return "IP media";
    case 21:
      return "hook switch";
    default:
      return "unknown";
  }
}

void PrintBoards() {
  const int32_t configured = TqmGetMaxCfgBoard();
  std::printf("Boards: %d configured, %d usable\n\n", configured, TqmGetMaxUsableBoard());
  std::printf("  %-5s  %-20s  %-5s\n", "board", "model", "code");
  for (int32_t b = 0; b < configured; ++b) {
    char name[50] = "";
    if (TqmGetBoardName(b, name) != 0) {
      std::printf("  %-5d  %-20s\n", b, "(not usable)");
      continue;
    }
    std::printf("  %-5d  %-20s  %-5d\n", b, name, TqmGetBoardModel(b));
  }
}

void PrintChannels() {
  const int32_t channels = TqmGetMaxCh();
  std::printf("\nApplication channels: %d\n\n", channels);
  std::printf("  %-7s  %-5s  %-13s  %-4s  %s\n", "channel", "board", "board channel", "type", "kind");
  for (int32_t ch = 0; ch < channels; ++ch) {
    int32_t board = -1, boardCh = -1;
    if (TqmGetChHdInfo(ch, &board, &boardCh) != 0) {
      std::printf("  %-7d  %s\n", ch, "(not mapped)");
      continue;
    }
    const int32_t type = TqmGetChType(ch);
    std::printf("  %-7d  %-5d  %-13d  %-4d  %s\n", ch, board, boardCh, type, ChTypeText(type));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The bundled configuration lies beside the program.
  const char* config = argc > 1 ? argv[1] : "ZkConfig.ini";
  std::printf("vxq_j8 driver demo: starting with %s\n\n", config);
  const int32_t started = TqmStartCti(config, nullptr);
  if (started != 0) {
    char text[300] = "";
    TqmGetLastErrMsg(text);
    std::fprintf(stderr, "start failed (%d): %s\n", started, text);
    return 1;
  }
  DllVersionInfo version{};
  if (TqmGetDllVersion(&version) == 0) {
    std::printf("Library version %d.%d.%d.%d\n", version.major, version.minor, version.build, version.revision);
  }
  PrintBoards();
  PrintChannels();
  TqmCloseCti();
  std::printf("\nDriver closed.\n");
  return 0;
}
