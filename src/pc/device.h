// Base of every device and driver the machine owns.
#pragma once

namespace pc {

class Device {
 public:
  virtual ~Device() = default;
};

}  // namespace pc
