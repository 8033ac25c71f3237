// The VGA's retrace rate, by which the front-ends pace the machine, queue its sound and record
// it: a 25.175 MHz dot clock over 800 x 449 dots, about 70.086 retraces a second.
#pragma once

#include <chrono>
#include <cstdint>

namespace host {

inline constexpr int kRetraceRateNum = 125875, kRetraceRateDen = 1796;
// One retrace, rounded down to whole microseconds: 14268.
inline constexpr std::chrono::microseconds kRetracePeriod{int64_t{1000000} * kRetraceRateDen /
                                                          kRetraceRateNum};

}  // namespace host
