// What the machine makes observable to tests: named sequences of values (INT 64h calls by
// AX, voice driver calls by BX, timer reload values, mode sets ...) and named counters.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

class Trace {
 public:
  void record(std::string_view key, uint32_t value) { seqs_[std::string(key)].push_back(value); }
  void bump(std::string_view key, uint64_t by = 1) { counters_[std::string(key)] += by; }

  const std::vector<uint32_t>& seq(std::string_view key) const {
    static const std::vector<uint32_t> empty;
    auto it = seqs_.find(std::string(key));
    return it == seqs_.end() ? empty : it->second;
  }
  uint64_t counter(std::string_view key) const {
    auto it = counters_.find(std::string(key));
    return it == counters_.end() ? 0 : it->second;
  }
  const std::map<std::string, uint64_t>& counters() const { return counters_; }

 private:
  std::map<std::string, std::vector<uint32_t>> seqs_;
  std::map<std::string, uint64_t> counters_;
};

// Keys used by more than one component.
namespace trace_key {
inline constexpr std::string_view kFxCalls = "fx_calls";        // AX of every INT 64h call
inline constexpr std::string_view kVoiceCalls = "voice_calls";  // BX of every voice driver call
inline constexpr std::string_view kTimerWrites = "timer_writes";  // channel 0 reload values
inline constexpr std::string_view kModeSets = "mode_sets";      // BIOS video modes set
inline constexpr std::string_view kDacIndexWrites = "dac_index_writes";  // writes to 3C8h
inline constexpr std::string_view kBiosVideoCalls = "int10_calls";       // AX of INT 10h
}  // namespace trace_key

}  // namespace pc
