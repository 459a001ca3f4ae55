/* The contract between the driver library and the SIP stack module.
 *
 * The module (modules/sip) runs SIP signalling, SDP, the RTP sessions of
 * boards whose RTP runs in the library, STUN, the network watch and the
 * link to the DSP interface of IP boards that run RTP themselves. The
 * library binds the 117 functions of sip_functions.def by name; both sides
 * include this header and nothing else of each other. Plain C.
 *
 * Identifiers the module hands out (call legs, dialogs, server
 * transactions, registrations, RTP sessions) are ids of 1 or more, never
 * pointers; 0 and below name nothing. Messages, SDP descriptions and events
 * are objects of the module that the library reads through the views below
 * and never writes; each is released by the function named beside it.
 */
#ifndef VXQ_MODULES_CONTRACT_SIP_CONTRACT_H
#define VXQ_MODULES_CONTRACT_SIP_CONTRACT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The files the library loads: the module beside the library, the DSP
 * interface beside the module. */
#define SIP_MODULE_FILE "libvxqsip.so"
#define SIP_DSP_MODULE_FILE "libvxqipdsp.so"

#define SIP_MAX_BOARDS 20
#define SIP_MAX_MULTI_REG 20
#define SIP_MAX_CODECS 10
#define SIP_TEXT 512

/* ---- The configuration block (filled by the library, read by both) ---- */

#pragma pack(push, 1)

typedef struct SipBoardConfig {
  uint32_t ip_kind;                 /* 21 RTP in the library, 22 RTP on the board's DSP */
  uint32_t always_17;
  char submask[SIP_TEXT];           /* kind 22 */
  char gateway[SIP_TEXT];
  char dns[SIP_TEXT];
  uint32_t reserved_608;
  uint32_t rtp_first_port;          /* kind 22: the board's own RTP range */
  uint32_t rtp_last_port;
  char local_identity[SIP_TEXT];    /* a SIP URI */
  uint32_t send_dtmf_type;          /* 0 RTP events, 1 SIP INFO, 2 the board's tone generator */
  uint8_t reserved_818[776];
  uint32_t codec_count;
  int32_t codec_payloads[SIP_MAX_CODECS]; /* RTP payload types by preference, -1 unused */
  uint8_t reserved_b4c[516];
  uint32_t reg_enable;              /* Register */
  char domain[SIP_TEXT];
  char username[SIP_TEXT];
  char displayname[SIP_TEXT];
  char reg_password[SIP_TEXT];
  char reg_realm[SIP_TEXT];
  char reg_text[SIP_TEXT];          /* failure text of the last registration */
  int32_t reg_status;               /* registration id, above 0 while registered */
  int32_t reg_previous;             /* the id a refused registration had */
  uint32_t reg_expires;             /* seconds */
  uint32_t reg_unregistered;        /* 1 once unregistered (at close, or pending) */
  uint32_t reg_accepted;            /* the registrar accepted the registration */
  char board_ip[SIP_TEXT];          /* kind 22 */
  uint32_t auto_detect_nat;
  uint32_t reg_refresh;             /* cleared before each (un)registration */
  uint32_t send_sip_msg;            /* 0 or 183 (early media) */
  uint32_t reg_retries;             /* authentication retries of the registration */
  uint32_t protocol_type;
  uint32_t enable_rtp_stun;
  uint32_t stun_result;             /* the RTP NAT type of the board's STUN query, 0 none */
  char rtp_public_addr[SIP_TEXT];
  char stun_server_ip[SIP_TEXT];
  uint32_t stun_rtp_port;
  uint32_t size_g711a;
  uint32_t size_g711u;
  uint32_t size_g729;
  uint32_t always_20;
  uint32_t support_g729b;
} SipBoardConfig;

typedef struct SipMultiRegEntry {
  char domain[SIP_TEXT];
  char username[SIP_TEXT];
  uint8_t reserved_400[SIP_TEXT];
  char reg_password[SIP_TEXT];
  char reg_realm[SIP_TEXT];
  uint8_t reserved_a00[SIP_TEXT];
  uint32_t reg_expires;
  uint32_t reg_start_ch;            /* first and last application channel */
  uint32_t reg_end_ch;
} SipMultiRegEntry;

typedef struct SipStackConfig {
  char local_sip_ip[SIP_TEXT];
  uint32_t local_sip_port;
  uint32_t network_check_interval;  /* seconds */
  uint32_t heart_interval;          /* ms */
  uint32_t reserved_20c;
  char log_file[256];
  uint32_t log_level;
  uint32_t event_thread_num;
  uint32_t rtp_first_port;          /* the default RTP range */
  uint32_t rtp_last_port;
  uint32_t sip_call_check_interval; /* seconds */
  uint32_t protocol_word;           /* 2 when some IP board has ProtocolType 2 */
  uint32_t transport;               /* 6 TCP, 17 UDP */
  SipBoardConfig boards[SIP_MAX_BOARDS];
  char stun_public_addr[SIP_TEXT];
  uint32_t stun_public_port;
  uint32_t nat_type;                /* 0 when SIP STUN is off */
  uint32_t enable_sip_stun;
  char sip_stun_server_ip[SIP_TEXT];
  uint32_t stun_server_addr;        /* as resolved, host order */
  uint32_t sip_stun_heart_interval;
  char stun_mask_addr[SIP_TEXT];
  uint32_t auto_hangup_interval;    /* seconds */
  uint32_t options_out_call_interval;
  char options_out_call_ip[SIP_TEXT];
  uint32_t options_out_call_ticks;
  int32_t last_ip_board;            /* the board that sends the OPTIONS out of calls, -1 none */
  uint32_t multi_reg_count;
  SipMultiRegEntry multi_reg[SIP_MAX_MULTI_REG];
  char user_agent[20];
  /* ms; 32 bits, so an answer wait above 65 s is kept as configured */
  uint32_t max_wait_autodial_answer_ms;
} SipStackConfig;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(SipBoardConfig) == 8092, "SipBoardConfig");
static_assert(offsetof(SipBoardConfig, local_identity) == 0x614, "local identity");
static_assert(offsetof(SipBoardConfig, codec_count) == 0xb20, "codec count");
static_assert(offsetof(SipBoardConfig, reg_enable) == 0xd50, "Register");
static_assert(offsetof(SipBoardConfig, reg_text) == 0x1754, "reg text");
static_assert(offsetof(SipBoardConfig, reg_status) == 0x1954, "reg status");
static_assert(offsetof(SipBoardConfig, reg_expires) == 0x195c, "reg expires");
static_assert(offsetof(SipBoardConfig, board_ip) == 0x1968, "BoardIP");
static_assert(offsetof(SipBoardConfig, reg_refresh) == 0x1b6c, "refresh word");
static_assert(offsetof(SipBoardConfig, protocol_type) == 0x1b78, "ProtocolType");
static_assert(offsetof(SipBoardConfig, rtp_public_addr) == 0x1b84, "public RTP address");
static_assert(offsetof(SipBoardConfig, stun_rtp_port) == 0x1f84, "STUN RTP port");
static_assert(offsetof(SipBoardConfig, support_g729b) == 0x1f98, "SupportG729B");
static_assert(sizeof(SipMultiRegEntry) == 3084, "SipMultiRegEntry");
static_assert(offsetof(SipMultiRegEntry, reg_expires) == 0xc00, "RegExpires[n]");
static_assert(offsetof(SipStackConfig, local_sip_port) == 0x200, "LocalSipPort");
static_assert(offsetof(SipStackConfig, log_file) == 0x210, "LogFile");
static_assert(offsetof(SipStackConfig, transport) == 0x328, "transport");
static_assert(offsetof(SipStackConfig, boards) == 0x32c, "boards");
static_assert(offsetof(SipStackConfig, stun_public_addr) == 0x27b5c, "STUN address");
static_assert(offsetof(SipStackConfig, stun_mask_addr) == 0x27f70, "StunMaskAddr");
static_assert(offsetof(SipStackConfig, options_out_call_ip) == 0x28178, "SendOptionsOutCallIP");
static_assert(offsetof(SipStackConfig, multi_reg_count) == 0x28380, "SipTotalMultiRegNum");
static_assert(offsetof(SipStackConfig, multi_reg) == 0x28384, "multi-registration table");
static_assert(offsetof(SipStackConfig, user_agent) == 0x37474, "User-Agent");
static_assert(offsetof(SipStackConfig, max_wait_autodial_answer_ms) == 0x37488, "answer wait");
static_assert(sizeof(SipStackConfig) == 0x3748c, "SipStackConfig");
#endif

/* QorSipStackInit results besides 0: -1 other reason, -9 the local address
 * or port cannot be used, -(board * 10 + n) setting up the network of a
 * board whose RTP runs on its DSP failed for reason n. */
#define SIP_INIT_OTHER (-1)
#define SIP_INIT_LOCAL_ADDRESS (-9)
#define SIP_INIT_NET_CALL_FAILED 3
#define SIP_INIT_NET_IP_CONFLICT 4
#define SIP_INIT_NET_SET_IP 5
#define SIP_INIT_NET_SET_MASK 6
#define SIP_INIT_NET_SET_GATEWAY 7
#define SIP_INIT_NET_SET_DNS 8

/* ---- Views of the module's objects ---- */

/* A list element: the next element (null at the end) and its value. */
typedef struct SipList {
  const struct SipList* next;
  const void* value;
} SipList;

/* Texts are null when the part is absent. */
typedef struct SipUri {
  const char* scheme;
  const char* user;
  const char* host;
  const char* port;
  const char* params;
} SipUri;

typedef struct SipNameAddr {
  const char* display;
  SipUri uri;
} SipNameAddr;

/* A request (status 0, method set) or a response (status set). */
typedef struct SipMessage {
  const char* method;
  int32_t status;
  const char* reason;
  int32_t contact_count;
  const SipList* contacts;       /* values: const SipUri* */
  const char* content_type;      /* "application" */
  const char* content_subtype;   /* "dtmf-relay" */
  const char* cseq_method;
  SipNameAddr from;
  SipNameAddr to;
  const SipList* bodies;         /* values: const char*, the body texts */
  int32_t has_sdp;
} SipMessage;

typedef struct SipSdpAttr {
  const char* name;
  const char* value;
} SipSdpAttr;

/* The first audio media description. */
typedef struct SipSdpMedia {
  const char* media;
  const char* port;
  const SipList* payloads;       /* values: const char*, the payload numbers */
  const SipList* attributes;     /* values: const SipSdpAttr*, in order */
} SipSdpMedia;

typedef struct SipSdpConnection {
  const char* nettype;
  const char* addrtype;
  const char* address;
} SipSdpConnection;

typedef struct SipSdp SipSdp;    /* released with QorSipSDPFreeResource */
typedef struct SipMutex SipMutex;  /* recursive */

/* Event types of SipStackEvent. */
enum SipEventType {
  SIP_EV_CLOSED = 0,             /* BYE or CANCEL from the far side */
  SIP_EV_REINVITE = 1,
  SIP_EV_RELEASED = 2,           /* the stack let a call leg go */
  SIP_EV_TIMEOUT = 3,
  SIP_EV_1XX = 4,
  SIP_EV_180 = 5,
  SIP_EV_200 = 6,
  SIP_EV_3XX = 7,
  SIP_EV_ERROR = 8,
  SIP_EV_INVITE = 9,
  SIP_EV_ACK = 10,
  SIP_EV_IN_DIALOG = 11,
  SIP_EV_NET_BROKEN = 12,
  SIP_EV_NET_RESUMED = 13,
  SIP_EV_REG_OK = 14,
  SIP_EV_REG_FAILED = 15,
  SIP_EV_18X = 17
};

typedef struct SipStackEvent {
  int32_t board;
  int32_t type;                  /* SipEventType */
  intptr_t app_handle;           /* given with QorSipMsgSetCallAppHandle */
  int32_t tid;                   /* server transaction to answer */
  int32_t did;                   /* dialog */
  int32_t cid;                   /* call leg */
  int32_t rid;                   /* registration (14, 15) */
  const SipMessage* request;
  const SipMessage* response;
  const SipMessage* ack;
  char local_addr[52];           /* 14: the address and port the stack registered from */
  int32_t local_port;
} SipStackEvent;

/* RTP signals: "telephone-event" (value: event 0..15), "network_error"
 * (error: the socket error), "timestamp_jump", "payload_type_changed"
 * (value: the payload type now received). Called on the RTP thread. */
typedef void (*SipRtpSignalFn)(int32_t session, int32_t value, int32_t error, intptr_t user);

/* Socket errors the RTP functions report, in the numbering the library ignores. */
#define SIP_RTP_EWOULDBLOCK 10035
#define SIP_RTP_EINPROGRESS 10036
#define SIP_RTP_EALREADY 10037
#define SIP_RTP_EMSGSIZE 10040

/* A telephone event a board's DSP detected: (board, board channel, event). */
typedef int32_t (*SipDspEventFn)(int32_t board, int32_t ch, int32_t event);

/* An IPv4 address (host order) and port. */
typedef struct SipStunAddress {
  uint16_t port;
  uint16_t pad;
  uint32_t addr;
} SipStunAddress;

/* What the board's DSP found by STUN: the public port, the NAT type, the
 * public address in network order. */
typedef struct SipDspStunResult {
  uint32_t port;
  uint32_t nat_type;
  uint32_t addr;
} SipDspStunResult;

/* NAT types of stunNatType, in the order RFC 3489's discovery tells them. */
enum SipNatType {
  SIP_NAT_UNKNOWN = 0,
  SIP_NAT_FAILURE = 1,           /* no answer */
  SIP_NAT_OPEN = 2,
  SIP_NAT_BLOCKED = 3,
  SIP_NAT_FULL_CONE = 4,
  SIP_NAT_RESTRICTED = 5,
  SIP_NAT_PORT_RESTRICTED = 6,
  SIP_NAT_SYMMETRIC = 7,
  SIP_NAT_FIREWALL = 8
};

#define SIP_FN(slot, ret, name, params, args) typedef ret(*SipFn_##name) params;
#include "modules/contract/sip_functions.def"

#define SIP_MODULE_SLOTS 117

#ifdef __cplusplus
}
#endif

#endif
