// zolktool song build: a standard MIDI file to the song the FX driver plays.
#include <cstdio>

#include "media/fm_bank.h"
#include "media/midi_reader.h"
#include "media/song_from_midi.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

constexpr const char* kUsage =
    "usage: zolktool song build IN.mid OUT.cmf [--bank FILE] [--percussion map|drop] [--clock HZ]\n"
    "Reads a standard MIDI file (format 0 or 1) and writes a Creative Music File for the FX\n"
    "driver (songs/v2intro.cmf): notes, program changes, tempo changes; volume (controller 7)\n"
    "and expression (11) scale the velocities of later notes. Pitch bends, pedals and other\n"
    "controllers are left out.\n"
    "The driver plays one note per FM voice, nine voices in all: every note gets a free voice\n"
    "(one that already holds its instrument first, else the one free the longest); when all\n"
    "nine sound, the note that has sounded longest is cut short (voice stealing, counted).\n"
    "  --bank FILE        instruments from an .ibk bank (by program) or one .sbi instrument for\n"
    "                     every program; default: our own bank, one sound per General MIDI family\n"
    "  --percussion map   channel 10 with our FM drums (kick, snare, toms, hi-hats, cymbals, hand\n"
    "                     percussion) on the same voices (default); keys without a drum are dropped\n"
    "  --percussion drop  channel 10 left out\n"
    "  --clock HZ         the song's ticks per second (default 240)\n";

int build(const Args& args) {
  const ParsedArgs a = parse_args(args, 1, {"bank", "percussion", "clock"});
  if (a.positional.size() != 2) throw UsageError("song build takes IN.mid and OUT.cmf");
  const std::string& in = a.positional[0];
  const std::string& out = a.positional[1];
  media::SongOptions options;
  if (auto bank = a.get("bank")) {
    try {
      options.bank = media::read_fm_bank(read_bytes(*bank));
    } catch (const media::FmBankError& e) {
      throw ToolError(*bank + ": " + e.what());
    }
  }
  if (auto p = a.get("percussion")) {
    if (*p != "map" && *p != "drop") throw UsageError("--percussion is map or drop, not '" + *p + "'");
    options.percussion = *p == "map";
  }
  if (auto c = a.get("clock"))
    options.ticks_per_second = static_cast<uint16_t>(parse_numbers(*c, ',', 1, 10, 1000, "--clock")[0]);
  media::SongReport report;
  std::vector<uint8_t> cmf;
  try {
    const media::MidiFile midi = media::read_midi(read_bytes(in));
    cmf = media::write_cmf(media::song_from_midi(midi, options, &report));
    if (midi.skipped_events)
      std::printf("%s: %zu system exclusive and meta events left out\n", in.c_str(), midi.skipped_events);
  } catch (const media::MidiError& e) {
    throw ToolError(in + ": " + e.what());
  } catch (const std::invalid_argument& e) {
    throw ToolError(in + ": " + e.what());
  }
  write_bytes(out, cmf);
  std::printf("%s: %.1f s, %zu notes on 9 FM voices, %zu instruments, %zu bytes\n", out.c_str(),
              report.seconds, report.notes, report.instruments, cmf.size());
  if (report.stolen || report.lost)
    std::printf("voice stealing: %zu notes cut short and %zu left out when all nine voices were sounding\n",
                report.stolen, report.lost);
  if (report.percussion_mapped)
    std::printf("percussion: %zu notes of channel 10 played with FM drums\n", report.percussion_mapped);
  if (report.percussion_dropped)
    std::printf("percussion: %zu notes of channel 10 dropped (%s)\n", report.percussion_dropped,
                options.percussion ? "keys without a drum sound" : "--percussion drop");
  return 0;
}

}  // namespace

int cmd_song(const Args& args) { return run_subcommand("song", kUsage, args, {{"build", build}}); }

}  // namespace tools
