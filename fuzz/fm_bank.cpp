// song build --bank: the input is an .ibk or .sbi file. It is read as a bank or refused with
// FmBankError, never anything else; every program of a bank read holds an instrument record
// that writes back to the same registers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "media/fm_bank.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> file(data, data + size);
  try {
    const media::FmBank bank = media::read_fm_bank(file);
    for (const media::FmInstrument& ins : bank.programs) {
      const auto record = ins.record();
      if (!(media::fm_instrument_from_record(record.data()).record() == record))
        fuzz::fail("an instrument's record does not read back as itself");
    }
  } catch (const media::FmBankError&) {
  }
  return 0;
}
