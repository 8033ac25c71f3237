// zolktool song: a standard MIDI file to the song the FX driver plays, and back; the song played.
#include <algorithm>
#include <array>
#include <cstdio>
#include <set>

#include "media/cmf_reader.h"
#include "media/fm_bank.h"
#include "media/midi_reader.h"
#include "media/midi_writer.h"
#include "media/song_from_midi.h"
#include "media/wav_bytes.h"
#include "tools/song_render.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

// One text serves all three sub-commands: run_subcommand prints it whole, to stdout when help is
// asked for and to stderr when the first argument names no sub-command.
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
    "  --clock HZ         the song's ticks per second (default 240)\n"
    "\n"
    "usage: zolktool song export IN.cmf OUT.mid [--bank OUT.ibk]\n"
    "Writes a song (.cmf) as a standard MIDI file, one MIDI channel per song channel, program i\n"
    "for the song's instrument i, a tick of the MIDI file one tick of the song's clock.\n"
    "  --bank OUT.ibk     the song's instruments as an .ibk bank, program i instrument i: then\n"
    "                     'song build OUT.mid SONG.cmf --bank OUT.ibk --clock HZ' (the line it\n"
    "                     prints) gives back the same notes at the same times on the same\n"
    "                     instruments\n"
    "\n"
    "usage: zolktool song render IN.cmf OUT.wav [--rate HZ]\n"
    "Plays the song once as the program plays it -- handed to the FX driver as the intro hands\n"
    "it over, through the FM chip -- and writes its sound as a 16-bit stereo WAV at HZ (default\n"
    "44100), with a second of the notes' release after the driver ends it; at most 5 minutes.\n"
    "It prints the notes each FM voice (and, in rhythm mode, each drum) played.\n";

// The song as a file; past the 65535 bytes the program's loaders serve, says how many of the
// last notes to leave out for it to fit.
std::vector<uint8_t> write_or_say_what_to_drop(const media::CmfSong& whole, double seconds) {
  // The song is tried as it is first, so one that fits needs no copy or sort. CmfTooLong is the
  // one exception handled here; others go on to build, which puts the input's name before the
  // message.
  try {
    return media::write_cmf(whole);
  } catch (const media::CmfTooLong&) {
    // Without notes there is nothing to suggest leaving out, so the writer's own message goes on.
    if (whole.notes.empty()) throw;
  }
  media::CmfSong song = whole;
  // Sorting by start makes "the first n notes" mean the earliest n, which the search below relies
  // on. The stable sort keeps notes of the same tick in their given order.
  std::stable_sort(
      song.notes.begin(), song.notes.end(),
      [](const media::CmfNote& a, const media::CmfNote& b) { return a.start_tick < b.start_tick; });
  // Writes a trial song with the first `keep` notes and looks at its real size, as bytes per note
  // are not assumed. The length is cleared because the whole song's length does not describe a
  // shortened one. An invalid_argument from the writer counts as not fitting.
  const auto fits = [&song](size_t keep) {
    media::CmfSong part = song;
    part.notes.resize(keep);
    part.length_ticks = 0;
    try {
      return media::write_cmf(part).size() <= 0xFFFF;
    } catch (const std::invalid_argument&) {
      return false;
    }
  };
  if (fits(song.notes.size())) return media::write_cmf(whole);  // another defect: its own message
  size_t lo = 0, hi = song.notes.size();                        // fits(lo), !fits(hi)
  // Halves the range until lo and hi are neighbours; lo is then the number of notes to keep. With
  // 1000 notes, a fitting 500 moves lo to 500, a failing 750 then moves hi to 750, and so on. No
  // notes at all are taken to fit without a trial.
  while (hi - lo > 1) {
    const size_t mid = (lo + hi) / 2;
    (fits(mid) ? lo : hi) = mid;
  }
  char text[256];
  // lo is below the number of notes here, so notes[lo] exists: it is the first note to leave out.
  // If 900 of 1000 fit and that note starts at tick 24000 of a 240 Hz clock, the text says the
  // last 100 notes, from 100.0 s on.
  std::snprintf(text, sizeof text,
                "the song would be more than 65535 bytes, the most the program hands to the FX driver: leave "
                "out its last %zu of %zu notes (from %.1f s of %.1f s on), or lower --clock",
                song.notes.size() - lo, song.notes.size(),
                static_cast<double>(song.notes[lo].start_tick) / song.ticks_per_second, seconds);
  throw std::invalid_argument(text);
}

// The output is written only after reading, converting and encoding have all succeeded, so a bad
// input leaves an existing OUT.cmf as it was.
int build(const Args& args) {
  const ParsedArgs a = parse_args(args, 1, {"bank", "percussion", "clock"});
  if (a.positional.size() != 2) throw UsageError("song build takes IN.mid and OUT.cmf");
  const std::string& in = a.positional[0];
  const std::string& out = a.positional[1];
  media::SongOptions options;
  if (auto bank = a.get("bank")) {
    // The bank has a try of its own so that its error names the bank file; the later one names the
    // MIDI file.
    try {
      options.bank = media::read_fm_bank(read_bytes(*bank));
    } catch (const media::FmBankError& e) {
      throw ToolError(*bank + ": " + e.what());
    }
  }
  if (auto p = a.get("percussion")) {
    // Checked before the comparison below, which would otherwise take a misspelt word for "drop".
    if (*p != "map" && *p != "drop") throw UsageError("--percussion is map or drop, not '" + *p + "'");
    options.percussion = *p == "map";
  }
  // The range 10 to 1000 fits 16 bits, so the cast loses nothing, and parse_numbers either returns
  // the one number asked for or throws.
  if (auto c = a.get("clock"))
    options.ticks_per_second = static_cast<uint16_t>(parse_numbers(*c, ',', 1, 10, 1000, "--clock")[0]);
  media::SongReport report;
  std::vector<uint8_t> cmf;
  // A set, so that each channel is counted once and the list comes out in rising order. The
  // numbers are one above the song's, which count from 0: channels 4, 0 and 0 print as "1,5".
  std::set<int> voices;
  try {
    const media::MidiFile midi = media::read_midi(read_bytes(in));
    const media::CmfSong song = media::song_from_midi(midi, options, &report);
    for (const media::CmfNote& n : song.notes) voices.insert(n.channel + 1);
    cmf = write_or_say_what_to_drop(song, report.seconds);
    if (midi.skipped_events)
      std::printf("%s: %zu system exclusive and meta events left out\n", in.c_str(), midi.skipped_events);
  } catch (const media::MidiError& e) {
    // Both kinds of failure end as a ToolError with the MIDI file's name in front, including the
    // advice on how many notes to leave out.
    throw ToolError(in + ": " + e.what());
  } catch (const std::invalid_argument& e) {
    throw ToolError(in + ": " + e.what());
  }
  write_bytes(out, cmf);
  std::string channels;
  for (int v : voices) channels += (channels.empty() ? "" : ",") + std::to_string(v);
  std::printf("%s: %.1f s, %zu notes on %zu of the 9 FM voices (channels %s), %zu instruments, %zu bytes\n",
              out.c_str(), report.seconds, report.notes, voices.size(), channels.c_str(), report.instruments,
              cmf.size());
  if (report.stolen || report.lost)
    std::printf("voice stealing: %zu notes cut short and %zu left out when all nine voices were sounding\n",
                report.stolen, report.lost);
  if (report.percussion_mapped)
    std::printf("percussion: %zu notes of channel 10 played with FM drums\n", report.percussion_mapped);
  // The reason depends on the option: with map these are the keys that have no drum, with drop the
  // channel was left out on request.
  if (report.percussion_dropped)
    std::printf("percussion: %zu notes of channel 10 dropped (%s)\n", report.percussion_dropped,
                options.percussion ? "keys without a drum sound" : "--percussion drop");
  return 0;
}

int export_song(const Args& args) {
  const ParsedArgs a = parse_args(args, 1, {"bank"});
  if (a.positional.size() != 2) throw UsageError("song export takes IN.cmf and OUT.mid");
  const std::string& in = a.positional[0];
  const std::string& out = a.positional[1];
  // A song file the program loads holds at most 65535 bytes.
  constexpr uint64_t kMaxSongBytes = 0xFFFF;
  media::CmfSong song;
  std::vector<uint8_t> midi, bank;
  // The MIDI file and the bank are both made in memory before either is written, so an input that
  // cannot be converted leaves no half of the pair behind.
  try {
    song = media::read_cmf(read_bytes(in, kMaxSongBytes));
    midi = media::write_midi(song);
    if (a.get("bank")) bank = media::write_ibk(song.instruments);
  } catch (const media::CmfReadError& e) {
    throw ToolError(in + ": " + e.what());
  } catch (const std::invalid_argument& e) {
    throw ToolError(in + ": " + e.what());
  }
  write_bytes(out, midi);
  // The length is in ticks of the song's own clock: 7200 ticks at 240 a second print as 30.0 s.
  const uint32_t end = song.length_ticks;
  std::printf("%s: %.1f s, %zu notes, %zu instruments, %u ticks a second\n", out.c_str(),
              static_cast<double>(end) / song.ticks_per_second, song.notes.size(), song.instruments.size(),
              song.ticks_per_second);
  if (auto b = a.get("bank")) {
    write_bytes(*b, bank);
    std::printf("%s: the %zu instruments as programs 0 .. %zu\n", b->c_str(), song.instruments.size(),
                song.instruments.size() - 1);
    // The clock is part of the printed line because build would otherwise use its default, and the
    // notes would fall on other ticks.
    std::printf("the same song again: zolktool song build %s SONG.cmf --bank %s --clock %u\n", out.c_str(),
                b->c_str(), song.ticks_per_second);
  }
  return 0;
}

int render(const Args& args) {
  const ParsedArgs a = parse_args(args, 1, {"rate"});
  if (a.positional.size() != 2) throw UsageError("song render takes IN.cmf and OUT.wav");
  const std::string& in = a.positional[0];
  uint32_t rate = 44100;
  // A rate outside 8000 to 96000 is refused before the machine is set up.
  if (auto r = a.get("rate"))
    rate = static_cast<uint32_t>(parse_numbers(*r, ',', 1, 8000, 96000, "--rate")[0]);
  RenderedSong song;
  try {
    // The limit matters to render_song, which keeps the length in 16 bits: a longer file would
    // lose the upper part of its length there.
    song = render_song(read_bytes(in, 0xFFFF), rate);
  } catch (const ToolError& e) {
    throw ToolError(in + ": " + e.what());
  }
  // Left and right samples alternate, so a frame is two of them: 88200 samples are 44100 frames,
  // one second at 44100 Hz.
  const size_t frames = song.stereo.size() / 2;
  write_bytes(a.positional[1], media::wav_bytes(song.stereo.data(), frames, 2, rate));
  std::printf("%s: %.1f s (the song %.1f s%s), %zu frames at %u Hz, %zu notes\n", a.positional[1].c_str(),
              static_cast<double>(frames) / rate, song.song_seconds, song.cut ? ", cut at the limit" : "",
              frames, rate, song.notes.size());
  // The braces set the counts to zero. A lane is used directly as an index, so it has to lie in 0
  // .. kSongLanes - 1; lanes without notes are not listed.
  std::array<size_t, kSongLanes> per_lane{};
  for (const SongNote& n : song.notes) ++per_lane[static_cast<size_t>(n.lane)];
  for (int lane = 0; lane < kSongLanes; ++lane)
    if (per_lane[static_cast<size_t>(lane)])
      std::printf("  %-9s %zu notes\n", song_lane_name(lane).c_str(), per_lane[static_cast<size_t>(lane)]);
  return 0;
}

}  // namespace

// run_subcommand hands over the arguments whole, with the sub-command's name still at index 0.
// That is why the three functions parse from index 1; what they return is passed back from here.
int cmd_song(const Args& args) {
  return run_subcommand("song", kUsage, args,
                        {{"build", build}, {"export", export_song}, {"render", render}});
}

}  // namespace tools
