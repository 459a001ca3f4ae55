/* An application's own test, written as a user would against an installed
 * copy: it starts the driver on the simulated boards of the configuration
 * given, rings trunk channel 1 from the line side and waits for the channel
 * to ring, then closes the driver. Exit 0 when the state change was seen. */
#include <stdio.h>
#include <vxq_j8/hwsim.h>
#include <vxq_j8/vxq_j8.h>

/* Waits up to ms for channel ch to report the change from -> to. */
static int SawStateChange(int32_t ch, uint32_t from, uint32_t to, uint32_t ms) {
  PlainEventRecord e;
  while (TqmWaitForEvent(ms, &e) == 0) {
    if (e.wEvent == E_CHG_ChState && e.nReference == ch && TQM_CHSTATE_OLD(e.dwParam) == from &&
        TQM_CHSTATE_NEW(e.dwParam) == to) {
      return 1;
    }
  }
  return 0;
}

int main(int argc, char** argv) {
  const int32_t ch = 1;
  int32_t board = -1, boardCh = -1, burst, rang = 0;
  uintptr_t setting[TQM_EVSET_COUNT] = {TQM_EVENT_POLLING, 0, 0, 0, 0};
  PlainEventRecord e;
  char text[300];

  if (argc < 2 || TqmStartCti(argv[1], NULL) != 0) {
    TqmGetLastErrMsg(text);
    fprintf(stderr, "start failed: %s\n", text);
    return 1;
  }
  if (TqmSetEvent(TQM_ALL_EVENTS, -1, 1, setting) != 0 || TqmGetChType(ch) != ANALOG_CH ||
      TqmGetChHdInfo(ch, &board, &boardCh) != 0 || TqmGetChState(ch) != S_CALL_STANDBY) {
    fprintf(stderr, "channel %d is not an idle analog trunk\n", (int)ch);
    TqmCloseCti();
    return 1;
  }
  /* The exchange rings twice: 400 ms on, 400 ms off. */
  for (burst = 0; burst < 2 && !rang; ++burst) {
    SimSetRing(board, boardCh, 1);
    rang = SawStateChange(ch, S_CALL_STANDBY, S_CALL_RINGING, 400);
    SimSetRing(board, boardCh, 0);
    rang = rang || SawStateChange(ch, S_CALL_STANDBY, S_CALL_RINGING, 400);
  }
  rang = rang || SawStateChange(ch, S_CALL_STANDBY, S_CALL_RINGING, 10000);
  if (!rang || TqmGetChState(ch) != S_CALL_RINGING) {
    fprintf(stderr, "channel %d did not ring (state %d)\n", (int)ch, (int)TqmGetChState(ch));
    TqmCloseCti();
    return 1;
  }
  while (TqmGetEvent(&e) == 0) {
  }
  printf("channel %d: S_CALL_STANDBY -> S_CALL_RINGING\n", (int)ch);
  TqmCloseCti();
  return 0;
}
