// The simulated boards' configuration: presets of the common boards and the
// keys of the [HwSimBoard=n] sections, which tests can also set one by one.
#include <cctype>
#include <cstdlib>
#include <string>

#include "modules/hwsim/sim_ini.h"
#include "modules/hwsim/sim_model.h"

namespace sim {
namespace {

// What the voice DSP of most analog boards offers on every channel: play,
// record, DTMF and flash sending, DTMF reception, bus links, tone sending
// and analysis, barge-in, record AGC, tone parameters, FSK reception and
// FSK echo cancelling.
constexpr uint8_t kDspCaps[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x09, 0x0a, 0x0d, 0x10, 0x1b, 0x1c, 0x32};

struct Preset {
  const char* name;
  int32_t board_type;
  int32_t model_code;
  int32_t ch_type;
  uint32_t channels;
  bool dsp_caps;
  const char* extra_caps;  // in the Caps syntax
  const char* board_caps;
  int32_t pcm_links;
};

// Board types follow the library's use of them: 11, 12, 14 and 16 may set
// the line polarity, 13 and 14 can be plugged in and out, 5 carries E1
// links, 22 is the IP board whose RTP runs in the library, 23 the IP board
// with a DSP that runs RTP itself.
constexpr Preset kPresets[] = {
    {"AnalogTrunk", 11, 0x01, 0, 8, true, "0x0b 0x0c 0x0f 0x3e 0x16 0x15", "0x11", 0},
    {"Station", 12, 0x02, 1, 8, true, "0x06 0x07 0x08 0x20", "0x11", 0},
    {"RecordingLine", 16, 0x04, 3, 8, false, "0x00 0x01 0x04 0x05 0x0a 0x0b 0x0c 0x0d 0x10 0x1c 0x14 0x17 0x3e", "0x11",
     0},
    {"EM", 6, 0x08, 13, 4, true, "", "0x11", 0},
    {"HookSwitch", 7, 0x09, 21, 4, true, "0x0b", "0x11", 0},
    {"RingLine", 8, 0x0a, 10, 4, true, "0x06 0x0b 0x07", "0x11", 0},
    {"IpBoard", 22, 0x16, 16, 8, false, "0x00 0x01 0x02 0x04 0x05 0x09 0x0a", "0x11", 0},
    {"IpDsp", 23, 0x17, 16, 8, false, "0x00 0x01 0x02 0x04 0x05 0x09 0x0a", "0x11", 0},
    {"E1", 5, 0x05, 4, 30, false, "0x00 0x01 0x02 0x04 0x05 0x09 0x0a 0x19", "0x11 0x18", 1},
    {"HotPlugAnalog", 14, 0x0e, 0, 8, true, "0x0b 0x0c 0x3e", "0x11", 0},
    // A tapped-station board: each channel listens on a digital station line.
    {"Tap", 15, 0x0f, 12, 8, true, "0x31", "0x11", 0},
    // Fax boards: serial lines and buffers to a class-1 modem with V.17.
    {"Fax", 8, 0x08, 5, 4, false, "0x1e 0x1f 0x3c", "0x11", 0},
    {"SoftFax", 11, 0x01, 9, 8, false, "0x1f 0x3c", "0x11", 0},
};

// "0x00 0x01, 0x2a:3": codes with an optional value (default 1).
bool ParseCaps(const std::string& text, std::map<uint32_t, int32_t>* caps) {
  return ForEachItem(text, [&](const std::string& item) {
    std::string code = item, value = "1";
    size_t colon = item.find(':');
    if (colon != std::string::npos) {
      code = item.substr(0, colon);
      value = item.substr(colon + 1);
    }
    int64_t c = 0, v = 0;
    if (!ParseInt(code, &c) || !ParseInt(value, &v) || c < 0 || c > 0xff) return false;
    if (v == 0) {
      caps->erase(static_cast<uint32_t>(c));
    } else {
      (*caps)[static_cast<uint32_t>(c)] = static_cast<int32_t>(v);
    }
    return true;
  });
}

const Preset* FindPreset(const std::string& name) {
  for (const Preset& p : kPresets) {
    if (EqualNoCase(name, p.name)) return &p;
  }
  return nullptr;
}

bool ApplyPreset(BoardConfig& cfg, const Preset& p) {
  BoardConfig fresh;
  fresh.preset = p.name;
  fresh.board_type = p.board_type;
  fresh.model_code = p.model_code;
  fresh.channel_template.ch_type = p.ch_type;
  if (p.dsp_caps) {
    for (uint8_t c : kDspCaps) fresh.channel_template.caps[c] = 1;
  }
  if (!ParseCaps(p.extra_caps, &fresh.channel_template.caps) || !ParseCaps(p.board_caps, &fresh.board_caps)) {
    return false;
  }
  fresh.pcm_links = p.pcm_links;
  fresh.channels.assign(p.channels, fresh.channel_template);
  // What survives a preset: the test's choice of tick mode and failures
  // are board life, not board shape.
  fresh.tick_mode = cfg.tick_mode;
  cfg = fresh;
  return true;
}

// Splits "Caps.3" into ("Caps", 3); no suffix gives -1.
bool SplitChannel(const std::string& key, std::string* base, int32_t* ch) {
  size_t dot = key.rfind('.');
  *ch = -1;
  *base = key;
  if (dot == std::string::npos) return true;
  int64_t n = 0;
  if (!ParseInt(key.substr(dot + 1), &n) || n < 0 || n >= static_cast<int64_t>(kMaxChannels)) return false;
  *base = key.substr(0, dot);
  *ch = static_cast<int32_t>(n);
  return true;
}

template <class Fn>
bool ForChannels(BoardConfig& cfg, int32_t ch, Fn fn) {
  if (ch < 0) {
    if (!fn(cfg.channel_template)) return false;
    for (ChannelConfig& c : cfg.channels) {
      if (!fn(c)) return false;
    }
    return true;
  }
  if (static_cast<size_t>(ch) >= cfg.channels.size()) return false;
  return fn(cfg.channels[ch]);
}

}  // namespace

bool ParseTickMode(const std::string& text, int32_t* mode) {
  static const char* const kNames[] = {"RealTime", "PerIsr", "Manual", "Frozen"};
  for (int32_t i = 0; i < 4; ++i) {
    if (EqualNoCase(text, kNames[i])) {
      *mode = i;
      return true;
    }
  }
  int64_t v = 0;
  if (!ParseInt(text, &v) || v < 0 || v > 3) return false;
  *mode = static_cast<int32_t>(v);
  return true;
}

BoardConfig DefaultBoardConfig() {
  BoardConfig cfg;
  ApplyPreset(cfg, kPresets[0]);
  return cfg;
}

bool ApplyBoardKey(BoardConfig& cfg, const std::string& key, const std::string& value) {
  // Value.<name>[.<channel>]: a value of the store.
  if (key.size() > 6 && EqualNoCase(key.substr(0, 6), "Value.")) {
    std::string name;
    int32_t ch = -1;
    if (!SplitChannel(key.substr(6), &name, &ch) || name.empty()) return false;
    int64_t v = 0;
    if (!ParseInt(value, &v)) return false;
    cfg.values[{ch, name}] = v;
    return true;
  }
  bool taken = false;
  if (ApplyE1Key(cfg, key, value, &taken)) return taken;
  std::string base;
  int32_t ch = -1;
  if (!SplitChannel(key, &base, &ch)) return false;
  int64_t n = 0;
  const bool numeric = ParseInt(value, &n);
  auto is = [&](const char* name) { return EqualNoCase(base, name); };

  if (is("Preset")) {
    const Preset* p = FindPreset(value);
    return p != nullptr && ch < 0 && ApplyPreset(cfg, *p);
  }
  if (is("Caps") || is("CapsAdd") || is("CapsRemove")) {
    std::map<uint32_t, int32_t> list;
    if (!ParseCaps(value, &list)) return false;
    return ForChannels(cfg, ch, [&](ChannelConfig& c) {
      if (is("Caps")) {
        c.caps = list;
      } else {
        for (const auto& [code, v] : list) {
          if (is("CapsAdd")) {
            c.caps[code] = v;
          } else {
            c.caps.erase(code);
          }
        }
      }
      return true;
    });
  }
  if (is("ChType") || is("Codec")) {
    if (!numeric) return false;
    return ForChannels(cfg, ch, [&](ChannelConfig& c) {
      (is("ChType") ? c.ch_type : c.codec) = static_cast<int32_t>(n);
      return true;
    });
  }
  // The tapped line's set model and the hardware's channel value, per channel.
  if (is("PhoneType") || is("ChannelSet")) {
    if (!numeric) return false;
    cfg.values[{ch, is("PhoneType") ? "HwGetPhoneType" : "HwGetChannelSet"}] = n;
    return true;
  }
  if (ch >= 0) return false;  // the rest is board-wide
  if (is("PbxType")) {
    if (!numeric) return false;
    cfg.values[{-1, "HwGetPBXType"}] = n;
    return true;
  }
  if (is("BoardCaps") || is("BoardCapsAdd") || is("BoardCapsRemove")) {
    std::map<uint32_t, int32_t> list;
    if (!ParseCaps(value, &list)) return false;
    if (is("BoardCaps")) {
      cfg.board_caps = list;
    } else {
      for (const auto& [code, v] : list) {
        if (is("BoardCapsAdd")) {
          cfg.board_caps[code] = v;
        } else {
          cfg.board_caps.erase(code);
        }
      }
    }
    return true;
  }
  if (is("TickMode")) return ParseTickMode(value, &cfg.tick_mode);
  if (is("InitErrMsg")) {
    cfg.init_err = value;
    return true;
  }
  if (is("BoardIP")) {
    if (ch >= 0) return false;
    cfg.board_ip = value;
    return true;
  }
  if (!numeric) return false;
  if (is("Channels")) {
    if (n < 1 || n > static_cast<int64_t>(kMaxChannels)) return false;
    cfg.channels.resize(static_cast<size_t>(n), cfg.channel_template);
    return true;
  }
  struct IntKey {
    const char* name;
    int32_t* field;
  };
  const IntKey int_keys[] = {{"BoardType", &cfg.board_type},
                             {"CardType", &cfg.card_type},
                             {"ModelCode", &cfg.model_code},
                             {"Bus", &cfg.bus},
                             {"Device", &cfg.device},
                             {"Slots", &cfg.slots},
                             {"Spy", &cfg.spy},
                             {"SpyFisuTicks", &cfg.spy_fisu_ticks},
                             {"BusByChannel", &cfg.bus_by_channel},
                             {"NotReady", &cfg.not_ready}};
  for (const IntKey& k : int_keys) {
    if (is(k.name)) {
      *k.field = static_cast<int32_t>(n);
      return true;
    }
  }
  if (is("Serial")) {
    cfg.serial = static_cast<uint32_t>(n);
    return true;
  }
  if (is("IdentityWord")) {
    cfg.identity_word = static_cast<uint32_t>(n);
    return true;
  }
  if (is("InitFail")) {
    cfg.init_fail = n != 0;
    return true;
  }
  return false;
}

void ReadModuleSection(const char* path) {
  IniKeys keys;
  if (!ReadIniSection(path, "HwSim", &keys)) return;
  for (const auto& [key, value] : keys) {
    if (!EqualNoCase(key, "ModuleVersion")) continue;
    uint32_t parts[4] = {};
    int got = 0;
    const char* p = value.c_str();
    while (got < 4 && *p != '\0') {
      char* end = nullptr;
      unsigned long v = std::strtoul(p, &end, 10);
      if (end == p) break;
      parts[got++] = static_cast<uint32_t>(v);
      p = *end == '.' ? end + 1 : end;
      if (*end != '.') break;
    }
    if (got == 4) {
      for (int i = 0; i < 4; ++i) g_sim.version[i] = parts[i];
    }
  }
}

void LoadBoardConfig(Board& b, uint32_t board, const char* path) {
  BoardConfig cfg = DefaultBoardConfig();
  IniKeys keys;
  if (ReadIniSection(path, "HwSimBoard=" + std::to_string(board), &keys)) {
    // The preset lays the ground and the link and channel counts size the
    // board, whatever their place in the section; a bad key is skipped.
    constexpr const char* kFirst[] = {"Preset", "PcmLinks", "Channels"};
    auto first = [&](const std::string& key) {
      for (const char* name : kFirst) {
        if (EqualNoCase(key, name)) return true;
      }
      return false;
    };
    for (const char* name : kFirst) {
      for (const auto& [key, value] : keys) {
        if (EqualNoCase(key, name)) ApplyBoardKey(cfg, key, value);
      }
    }
    for (const auto& [key, value] : keys) {
      if (!first(key)) ApplyBoardKey(cfg, key, value);
    }
  }
  for (const auto& [key, value] : b.test_keys) ApplyBoardKey(cfg, key, value);
  b.cfg = cfg;
}

}  // namespace sim
