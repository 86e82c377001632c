// What one command sent to the module holds: its in_data, whose effect reference points back here, its input layer
// and what the module asked of the host meanwhile. Each command has its own, on its caller's stack, so one host can
// render several frames at once from several threads.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/InOutData.h"

namespace effecthost {

class Host;
class World;

// Calls made on the command's own thread, counted plainly and added to the host's counters when the command ends.
// Sampler calls and iterate's pixels are counted by iterate's threads, once per band of rows, straight on the host.
struct CallCounts {
  int suitesAcquired = 0;
  int suitesReleased = 0;
  int checkouts = 0;
  int checkins = 0;
  int addParams = 0;
  int copies = 0;
  int iterates = 0;
  bool iterated = false;  // the iterate members below hold the last iterate's values
  A_long progressBase = 0;
  A_long progressFinal = 0;
  A_long progressReported = 0;
  PF_LRect iterateArea{};
};

// Told of each band of rows as iterate finishes writing them into a render's output world, on the thread that wrote
// them: a host that converts the output for frames of its own does so while the rows are still in cache.
struct RowsDone {
  void (*fn)(void* context, const PF_EffectWorld& output, const PF_Rect& band) noexcept = nullptr;
  void* context = nullptr;
};

struct CommandCall {
  // Marks a live record: a reference the module made up is not taken for one.
  static constexpr uint32_t kTag = 0x436D6443;  // 'CmdC'

  uint32_t tag = kTag;
  Host* host = nullptr;
  World* input = nullptr;
  // The host's own record, outside any command (tests call the host's functions with it): counts reach the host
  // as each call ends instead of at the end of a command.
  bool standing = false;
  PF_InData inData{};
  CallCounts counts;
  // A render's output world and who hears of its rows; iterates into any other world are not reported.
  const PF_EffectWorld* output = nullptr;
  const RowsDone* rowsDone = nullptr;
};

// The record behind an effect reference, or null for one that is not ours.
inline CommandCall* CallOf(PF_ProgPtr effectRef) noexcept {
  CommandCall* call = reinterpret_cast<CommandCall*>(effectRef);
  return call != nullptr && call->tag == CommandCall::kTag && call->host != nullptr ? call : nullptr;
}

}  // namespace effecthost
