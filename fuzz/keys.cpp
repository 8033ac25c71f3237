// zolktool run --keys: the input is a key script. It parses into events in retrace order or is
// refused with std::runtime_error naming the line, never anything else.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "fuzz/fuzz_support.h"
#include "host/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    const auto events = host::parse_key_script(in);
    for (size_t i = 1; i < events.size(); ++i)
      if (events[i].retrace < events[i - 1].retrace) fuzz::fail("events out of retrace order");
  } catch (const std::runtime_error& e) {
    if (std::string(e.what()).rfind("key script line ", 0) != 0)
      fuzz::fail(std::string("unnamed: ") + e.what());
  }
  return 0;
}
