// The demo's sound: an FM song of a little over a minute for the FX driver, and the spoken
// German introduction, by espeak-ng where it is installed and by a small formant synthesis of
// our own otherwise.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "media/cmf_writer.h"
#include "media/demo_art.h"
#include "media/demo_scenes.h"
#include "media/voc_writer.h"

namespace media::demo {

namespace {

constexpr uint32_t kSpeechRateHz = 11025;
constexpr const char* kSpeechText =
    "Willkommen in der Welt von Zolk. Lehnen Sie sich zur\xC3\xBC"
    "ck. Die Reise beginnt.";

std::vector<FmInstrument> song_instruments() {
  FmInstrument bass;  // round, plucked
  bass.mod_level = 0x16;
  bass.mod_attack_decay = 0xF5;
  bass.car_attack_decay = 0xF4;
  bass.mod_sustain_release = 0x58;
  bass.car_sustain_release = 0x47;
  bass.feedback_connection = 0x0A;
  FmInstrument organ;  // soft chords: both operators sound
  organ.mod_characteristic = 0x21;
  organ.car_characteristic = 0x21;
  organ.mod_level = 0x1C;
  organ.car_level = 0x06;
  organ.mod_attack_decay = 0x83;
  organ.car_attack_decay = 0x72;
  organ.mod_sustain_release = 0x35;
  organ.car_sustain_release = 0x36;
  organ.feedback_connection = 0x01;
  FmInstrument bell;  // the tune
  bell.mod_characteristic = 0x03;
  bell.car_characteristic = 0x01;
  bell.mod_level = 0x1A;
  bell.mod_attack_decay = 0xF4;
  bell.car_attack_decay = 0xF3;
  bell.mod_sustain_release = 0x64;
  bell.car_sustain_release = 0x55;
  bell.feedback_connection = 0x06;
  FmInstrument pluck;  // the arpeggio
  pluck.mod_characteristic = 0x01;
  pluck.car_characteristic = 0x02;
  pluck.mod_level = 0x22;
  pluck.car_level = 0x08;
  pluck.mod_attack_decay = 0xF8;
  pluck.car_attack_decay = 0xF7;
  pluck.mod_sustain_release = 0xA6;
  pluck.car_sustain_release = 0xA7;
  pluck.feedback_connection = 0x04;
  return {bass, organ, bell, pluck};
}

// A minor: eight-bar phrases of chords (root key and minor/major), bars of four quarters.
struct Chord {
  uint8_t root;
  bool minor;
};
constexpr Chord kVerse[8] = {{57, true}, {53, false}, {48, false}, {55, false},
                             {50, true}, {57, true},  {52, false}, {57, true}};
constexpr Chord kBridge[8] = {{53, false}, {55, false}, {48, false}, {57, true},
                              {50, true},  {53, false}, {52, false}, {52, false}};

}  // namespace

Bytes intro_song() {
  CmfSong song;
  song.ticks_per_second = 96;
  song.ticks_per_quarter = 48;  // 120 quarters a minute
  song.tempo = 120;
  song.instruments = song_instruments();
  song.title = "Die Reise beginnt";
  song.composer = "zolktool demo";
  song.remarks = "Procedural FM song of the demo media set";
  const uint8_t kBass = 0, kChord = 1, kTune = 4, kArp = 5;
  song.programs = {{0, kBass, 0}, {0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, kTune, 2}, {0, kArp, 3}};
  const uint32_t q = song.ticks_per_quarter, bar = 4 * q;

  // Verse, verse, bridge, verse, and two bars to close: 34 bars, 68 seconds.
  std::vector<Chord> bars;
  for (int part = 0; part < 4; ++part)
    for (const Chord& c : part == 2 ? kBridge : kVerse) bars.push_back(c);
  bars.push_back({57, true});
  bars.push_back({57, true});

  Random rng(11);
  static const int kScale[] = {0, 3, 5, 7, 10, 12, 15, 17};  // minor pentatonic, two octaves
  int tune_step = 2;
  for (size_t b = 0; b < bars.size(); ++b) {
    const Chord c = bars[b];
    const uint32_t t0 = static_cast<uint32_t>(b) * bar;
    const bool last = b + 1 == bars.size();
    const uint8_t third = static_cast<uint8_t>(c.root + (c.minor ? 3 : 4)),
                  fifth = static_cast<uint8_t>(c.root + 7);
    // Bass: root on one and three, the fifth between.
    for (int beat = 0; beat < 4; ++beat) {
      uint8_t key = static_cast<uint8_t>((beat % 2 ? fifth : c.root) - 24);
      song.notes.push_back({t0 + beat * q, q - 6, kBass, key, 110});
      if (last) break;
    }
    // Chords held for the bar.
    uint8_t tones[3] = {c.root, third, fifth};
    for (int v = 0; v < 3; ++v)
      song.notes.push_back({t0, last ? 2 * bar : bar - 4, static_cast<uint8_t>(kChord + v), tones[v], 64});
    if (last) break;
    // Arpeggio in eighths over the chord, an octave up.
    if (b >= 8) {
      for (int e = 0; e < 8; ++e) {
        uint8_t key = static_cast<uint8_t>(tones[(e % 4 == 3) ? 1 : e % 3] + 12);
        song.notes.push_back({t0 + e * q / 2, q / 2 - 4, kArp, key, 70});
      }
    }
    // The tune: a walk on the scale, rhythm from a few figures.
    static const uint32_t kFigures[3][4] = {{2, 1, 1, 0}, {1, 1, 2, 0}, {3, 1, 0, 0}};
    const uint32_t* fig = kFigures[rng.below(3)];
    uint32_t t = t0;
    for (int n = 0; n < 4 && fig[n]; ++n) {
      tune_step = std::clamp(tune_step + rng.below(5) - 2, 0, 7);
      uint8_t key = static_cast<uint8_t>(57 + 12 + kScale[tune_step]);
      if (n == 0 && rng.below(2)) key = static_cast<uint8_t>(c.root + 12 + (rng.below(2) ? 0 : 7));
      song.notes.push_back({t, fig[n] * q - 8, kTune, key, 96});
      t += fig[n] * q;
    }
  }
  song.length_ticks = static_cast<uint32_t>(bars.size() + 1) * bar;
  return write_cmf(song);
}

namespace {

// 16-bit PCM from a WAV file, mono (the first channel), with its rate.
bool read_wav(const std::filesystem::path& path, std::vector<int16_t>& samples, uint32_t& rate_hz) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u32 = [&](size_t at) {
    return uint32_t{d[at]} | uint32_t{d[at + 1]} << 8 | uint32_t{d[at + 2]} << 16 | uint32_t{d[at + 3]} << 24;
  };
  auto u16 = [&](size_t at) { return static_cast<uint16_t>(d[at] | d[at + 1] << 8); };
  if (d.size() < 12 || std::string(d.begin(), d.begin() + 4) != "RIFF") return false;
  uint16_t channels = 1, bits = 0;
  for (size_t at = 12; at + 8 <= d.size();) {
    std::string id(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at) + 4);
    uint32_t len = u32(at + 4);
    size_t body = at + 8;
    if (id == "fmt " && body + 16 <= d.size()) {
      channels = std::max<uint16_t>(1, u16(body + 2));
      rate_hz = u32(body + 4);
      bits = u16(body + 14);
    } else if (id == "data" && bits == 16) {
      size_t end = std::min<size_t>(d.size(), body + len);
      for (size_t i = body; i + 2 * channels <= end; i += 2 * channels)
        samples.push_back(static_cast<int16_t>(u16(i)));
      return !samples.empty() && rate_hz > 0;
    }
    at = body + len + (len & 1);
  }
  return false;
}

// espeak-ng's German voice into 16-bit samples, when the program is there.
bool espeak_speech(std::vector<int16_t>& samples, uint32_t& rate_hz) {
  if (std::system("command -v espeak-ng >/dev/null 2>&1") != 0) return false;
  auto wav = std::filesystem::temp_directory_path() / ("zolk_speech_" + std::to_string(getpid()) + ".wav");
  std::string cmd =
      "espeak-ng -v de -s 135 -p 38 -w '" + wav.string() + "' '" + kSpeechText + "' >/dev/null 2>&1";
  bool ok = std::system(cmd.c_str()) == 0 && read_wav(wav, samples, rate_hz);
  std::error_code ec;
  std::filesystem::remove(wav, ec);
  return ok;
}

// Our own voice: syllables as a pulse train through two formant resonators (the vowel) after
// a short noise burst (the consonant), on a falling sentence melody. Speech-like, not words.
std::vector<int16_t> formant_speech(uint32_t rate_hz) {
  struct Vowel {
    double f1, f2;
  };
  static const Vowel kVowels[] = {{730, 1090}, {530, 1840}, {270, 2290}, {570, 840}, {300, 870}, {400, 1600}};
  // Vowel index per syllable of the sentence, 0 marking a pause.
  static const int kSyllables[] = {3, 1, 2, 4, 2, 5, 1, 0, 4, 1, 3, 0, 2, 1, 2, 3, 4, 5, 0, 3, 2, 1, 2, 1, 0};
  std::vector<int16_t> out;
  Random rng(13);
  double phase = 0;
  const size_t count = sizeof kSyllables / sizeof kSyllables[0];
  for (size_t s = 0; s < count; ++s) {
    const int v = kSyllables[s];
    const size_t syllable = rate_hz * (v ? 17 : 30) / 100;
    if (!v) {
      out.insert(out.end(), syllable, 0);
      continue;
    }
    const Vowel vowel = kVowels[v % 6];
    const double pitch0 = 135 - 30.0 * static_cast<double>(s) / count;
    double y1[2] = {0, 0}, y2[2] = {0, 0};
    for (size_t i = 0; i < syllable; ++i) {
      double t = static_cast<double>(i) / static_cast<double>(syllable);
      double x;
      if (t < 0.18) {
        x = (rng.below(2001) - 1000) / 1000.0 * 0.3;  // consonant
      } else {
        phase += (pitch0 * (1.05 - 0.1 * t)) / rate_hz;
        x = phase - std::floor(phase) < 0.08 ? 1.0 : -0.05;  // glottal pulses
      }
      double sample = 0;
      const double formants[2] = {vowel.f1, vowel.f2};
      for (int f = 0; f < 2; ++f) {  // two-pole resonators
        double r = std::exp(-3.14159 * 90 / rate_hz), theta = 2 * 3.14159 * formants[f] / rate_hz;
        double y = x + 2 * r * std::cos(theta) * y1[f] - r * r * y2[f];
        y2[f] = y1[f];
        y1[f] = y;
        sample += y * (f ? 0.5 : 1.0);
      }
      double envelope = std::min(1.0, std::min(t * 12, (1 - t) * 8));
      out.push_back(static_cast<int16_t>(std::clamp(sample * 1800 * envelope, -32767.0, 32767.0)));
    }
  }
  return out;
}

}  // namespace

Bytes intro_speech(const char** speech_engine) {
  std::vector<int16_t> samples;
  uint32_t rate = 0;
  if (espeak_speech(samples, rate)) {
    if (speech_engine) *speech_engine = "espeak-ng";
  } else {
    samples = formant_speech(kSpeechRateHz);
    rate = kSpeechRateHz;
    if (speech_engine) *speech_engine = "own formant synthesis";
  }
  // To 8-bit unsigned at 11025 Hz (averaging the source samples each output sample covers),
  // with the level raised to use the range.
  int peak = 1;
  for (int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  const double gain = 30000.0 / peak;
  std::vector<uint8_t> out;
  const double step = static_cast<double>(rate) / kSpeechRateHz;
  for (double pos = 0; pos + step <= static_cast<double>(samples.size()); pos += step) {
    double sum = 0;
    int n = 0;
    for (auto i = static_cast<size_t>(pos); i < static_cast<size_t>(pos + step) && i < samples.size();
         ++i, ++n)
      sum += samples[i];
    double v = n ? sum / n * gain : 0;
    out.push_back(static_cast<uint8_t>(std::clamp(128 + static_cast<int>(std::lround(v / 256)), 0, 255)));
  }
  return write_voc(out, kSpeechRateHz);
}

}  // namespace media::demo
