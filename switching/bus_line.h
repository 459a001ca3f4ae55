// The line a switching check writes its failure on: while a switching
// export runs, the export's own line (two or three channels); otherwise
// the line of the channel checked.
#pragma once

#include "frame/logs/api_log.h"
#include "frame/tables/channel_record.h"

namespace vxq {

class BusLineScope {
 public:
  explicit BusLineScope(const LineForm& form);
  ~BusLineScope();
  BusLineScope(const BusLineScope&) = delete;
  BusLineScope& operator=(const BusLineScope&) = delete;

 private:
  const LineForm* saved_;
  LineForm form_;
};

// "return=ERROR: %s" with the last error text, while API logging is on.
void LogBusFailure(const ChannelRecord* ch);

}  // namespace vxq
