/*
 * Runs the program from argument list to exit code. run_program joins the arguments, has
 * load_program place the image and link the voice driver, then builds a Program on that image and
 * runs it between the two optional callbacks.
 */
#include "host/boot.h"

#include <stdexcept>

#include "app/program.h"
#include "pc/ct_voice.h"
#include "pc/dos.h"

namespace host {

pc::ProgramImage load_program(pc::Machine& machine, const std::string& command_tail) {
  pc::ProgramImage image = machine.device<pc::Dos>().load_program(rt::Runtime::kImageParas, command_tail);
  // The CT-VOICE driver is a code segment of the program's own image.
  if (auto* voice = machine.find_device<pc::CtVoiceDriver>())
    voice->install_entry(rt::Runtime::voice_driver_entry(image));
  return image;
}

std::string command_line(const std::vector<std::string>& program_args) {
  std::string tail;
  // Joining blanks count towards the limit: 63 one-letter arguments take 125 characters and pass,
  // 64 take 127 and throw.
  for (const auto& a : program_args) tail += (tail.empty() ? "" : " ") + a;
  if (tail.size() > kMaxCommandLineChars)
    throw std::invalid_argument("the program's arguments take " + std::to_string(tail.size()) +
                                " characters; a DOS command line holds at most " +
                                std::to_string(kMaxCommandLineChars));
  return tail;
}

int run_program(pc::Machine& machine, const std::vector<std::string>& program_args,
                const std::function<void(zolk::Program&)>& inspect,
                const std::function<void(zolk::Program&)>& started) {
  pc::ProgramImage image = load_program(machine, command_line(program_args));
  try {
    zolk::Program program(machine, image);
    if (started) started(program);
    int code = program.run();
    if (inspect) inspect(program);
    return code;
  } catch (const pc::DosExit& e) {
    // A DosExit thrown inside the try block skips the rest of it, so inspect is not called when
    // run() ends this way, and program is already destroyed here.
    return e.code;
  }
}

}  // namespace host
