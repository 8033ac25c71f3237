// zolktool voice: speech for the voice driver from any sound file, and back.
#include <cstdio>

#include "media/voice_file.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

// Turns sound files into driver speech and back, one handler for each direction. Both read the
// whole input into memory, convert it there, write the result in one call and then print a summary
// line. A failed conversion therefore leaves the output path untouched.
constexpr const char* kUsage =
    "usage: zolktool voice encode IN.wav OUT.voc [--rate HZ]\n"
    "       zolktool voice decode IN.voc OUT.wav\n"
    "encode: any file libsndfile reads (WAV, FLAC, Ogg, AIFF ...) to the 8-bit unsigned mono\n"
    "  VOC the voice driver plays (samples/intro.voc): channels mixed, resampled with\n"
    "  libsamplerate to the rate of the card's time constant for HZ (default 11025, which\n"
    "  the card plays as 10989 Hz; 4000..23000), so the length stays the same; a sound already\n"
    "  at that rate (as decode writes it) is taken sample for sample.\n"
    "decode: the VOC's sound as a 16-bit mono WAV at its own rate.\n";

// Parsing starts at index 1 to step over the sub-command word. The range check on --rate happens
// before the input file is opened.
int encode(const Args& args) {
  const ParsedArgs a = parse_args(args, 1, {"rate"});
  if (a.positional.size() != 2) throw UsageError("voice encode takes IN.wav and OUT.voc");
  uint32_t rate = 11025;
  if (auto r = a.get("rate"))
    rate = static_cast<uint32_t>(
        parse_numbers(*r, ',', 1, media::kVoiceMinRateHz, media::kVoiceMaxRateHz, "--rate")[0]);
  media::VoiceEncoding v;
  try {
    v = media::encode_voice(read_bytes(a.positional[0]), a.positional[0], rate);
  } catch (const media::VoiceError& e) {
    // The message is passed on as it is, since encode_voice was given the input's path along with
    // its bytes.
    throw ToolError(e.what());
  }
  write_bytes(a.positional[1], v.voc);
  // Length is samples divided by the rate really played, not the one asked for: with the default
  // 11025, 10989 samples at 10989 Hz print as 1.000 s.
  std::printf(
      "%s: %.3f s, %zu samples at %.1f Hz (time constant for %u Hz), from %u Hz, %d channel(s); %zu bytes\n",
      a.positional[1].c_str(), static_cast<double>(v.samples) / v.rate_hz, v.samples, v.rate_hz, rate,
      v.source_rate_hz, v.source_channels, v.voc.size());
  return 0;
}

// No options are known here, so a word such as --rate is a usage error.
int decode(const Args& args) {
  const ParsedArgs a = parse_args(args, 1, {});
  if (a.positional.size() != 2) throw UsageError("voice decode takes IN.voc and OUT.wav");
  try {
    const media::VocSound s = media::read_voc_sound(read_bytes(a.positional[0]));
    write_bytes(a.positional[1], media::wav_mono_bytes(s.samples, s.rate_hz));
    std::printf("%s: %.3f s, %zu samples at %u Hz\n", a.positional[1].c_str(),
                static_cast<double>(s.samples.size()) / s.rate_hz, s.samples.size(), s.rate_hz);
  } catch (const media::VoiceError& e) {
    // read_voc_sound sees only bytes and cannot name the file, so the path is put in front of its
    // message here.
    throw ToolError(a.positional[0] + ": " + e.what());
  }
  return 0;
}

}  // namespace

int cmd_voice(const Args& args) {
  return run_subcommand("voice", kUsage, args, {{"encode", encode}, {"decode", decode}});
}

}  // namespace tools
