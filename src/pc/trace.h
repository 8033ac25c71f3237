// What the machine makes observable to tests: named sequences of values (INT 64h calls by
// AX, voice driver calls by BX, timer reload values, mode sets ...) and named counters.
// A sequence keeps its first kKeptValues values and counts the rest, so that a run of an hour
// costs the trace no more memory than one of a few minutes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

class Trace {
 public:
  static constexpr size_t kKeptValues = 1 << 16;

  void record(std::string_view key, uint32_t value) {
    auto it = seqs_.find(key);
    if (it == seqs_.end()) it = seqs_.emplace(std::string(key), std::vector<uint32_t>{}).first;
    if (it->second.size() < kKeptValues) it->second.push_back(value);
    ++recorded_[it->first];
  }
  // How many values were recorded under key, kept or not.
  uint64_t recorded(std::string_view key) const {
    auto it = recorded_.find(key);
    return it == recorded_.end() ? 0 : it->second;
  }
  void bump(std::string_view key, uint64_t by = 1) {
    auto it = counters_.find(key);
    if (it == counters_.end()) it = counters_.emplace(std::string(key), 0).first;
    it->second += by;
  }

  // The kept values: all of them unless more than kKeptValues were recorded.
  const std::vector<uint32_t>& seq(std::string_view key) const {
    static const std::vector<uint32_t> empty;
    auto it = seqs_.find(key);
    return it == seqs_.end() ? empty : it->second;
  }
  uint64_t counter(std::string_view key) const {
    auto it = counters_.find(key);
    return it == counters_.end() ? 0 : it->second;
  }
  const std::map<std::string, uint64_t, std::less<>>& counters() const { return counters_; }

 private:
  // std::less<> finds by string_view without making a string for every call.
  std::map<std::string, std::vector<uint32_t>, std::less<>> seqs_;
  std::map<std::string, uint64_t, std::less<>> counters_, recorded_;
};

// Keys used by more than one component.
namespace trace_key {
inline constexpr std::string_view kFxCalls = "fx_calls";                 // AX of every INT 64h call
inline constexpr std::string_view kVoiceCalls = "voice_calls";           // BX of every voice driver call
inline constexpr std::string_view kTimerWrites = "timer_writes";         // channel 0 reload values
inline constexpr std::string_view kModeSets = "mode_sets";               // BIOS video modes set
inline constexpr std::string_view kDacIndexWrites = "dac_index_writes";  // writes to 3C8h
inline constexpr std::string_view kBiosVideoCalls = "int10_calls";       // AX of INT 10h
}  // namespace trace_key

}  // namespace pc
