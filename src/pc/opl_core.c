// Nuked OPL3 compiled in this file, so that a sample loop of our own can call its static
// routines; its public names are renamed so that they can never meet libadplug's copy of the
// same code in one program. The fetched source is included as it is (it is found on a system
// include path, so its own warnings stay quiet).
//
// Our loop does what OPL3_Generate does, in the same order, but leaves out the work of operators
// that provably cannot change any output sample or any state read later. An operator in the
// envelope's off state sits at its maximum attenuation: its envelope step only recomputes
// eg_inc and eg_out (at least 0x1ff, where the operator's output is only its waveform's sign
// bit) and keeps eg_rout at 0x1ff; only a key-on (a register write) leaves that state, and the
// envelope step then runs before the operator's output is next computed, overwriting both. So
// an operator in the off state whose phase does not move (no frequency increment) and whose
// modulation input cannot change (none, its own feedback, or an operator already frozen) is a
// fixed point once one step has left its output, feedback and previous output unchanged. It is
// then frozen: not processed at all until the next register write, which unfreezes every
// operator. The rhythm section's operators are never frozen while rhythm mode is on (noise and
// other operators' phases drive them). Never-used channels (all of the second bank in OPL2 use)
// are such fixed points. Every operator not frozen runs its envelope step, off or not: skipping
// it for the others is as exact but no faster (docs/performance.md).
//
// The two mixes of a sample add up every channel's four output pointers. A channel whose outputs
// all point at frozen operators or at the chip's constant zero adds the same to each sample until
// the frozen set or a register changes, so its share is summed once into a plan of the mix, and
// only the other channels are added up sample by sample. An operator's output is at most 4095 in
// magnitude (the exponent table's 0x7ff, doubled), so a channel's four never wrap its 16-bit sum
// and its share is the plain sum of its outputs when its side is on (cha and chb are 0 or
// 0xffff): the plan keeps one flat list per side of the outputs to add, the constant zero left
// out.
#define OPL3_Generate zolk_nuked_OPL3_Generate
#define OPL3_GenerateResampled zolk_nuked_OPL3_GenerateResampled
#define OPL3_GenerateStream zolk_nuked_OPL3_GenerateStream
#define OPL3_Reset zolk_nuked_OPL3_Reset
#define OPL3_WriteReg zolk_nuked_OPL3_WriteReg
#define OPL3_WriteRegBuffered zolk_nuked_OPL3_WriteRegBuffered
#define envelope_gen zolk_nuked_envelope_gen
#include <nukedopl.c>

#include "pc/opl_core.h"

enum { kSlots = 36, kChannels = 18 };

// The mix of a sample, for one frozen set and one set of register values.
typedef struct {
  int valid;
  uint64_t frozen;                       // the frozen set it was made for
  Bit32s fixed[2];                       // the left and right shares of the channels that cannot change
  const Bit16s* live[2][4 * kChannels];  // per side, the other channels' outputs to add up
  int live_count[2];
} MixPlan;

struct OplCore {
  opl3_chip chip;
  uint64_t frozen;  // bit n: slot n is a fixed point, its step skipped
  MixPlan mix;
};

// One sample's bookkeeping: which slots were frozen at its start, which may freeze at its end
// and what they held before their step.
typedef struct {
  uint64_t frozen;
  uint64_t candidates;
  uint64_t rhythm_slots;
  Bit16s before[kSlots][3];
} SamplePass;

OplCore* opl_core_create(uint32_t rate_hz) {
  OplCore* core = (OplCore*)malloc(sizeof(OplCore));
  if (!core) return NULL;
  OPL3_Reset(&core->chip, rate_hz);
  core->frozen = 0;
  core->mix.valid = 0;
  return core;
}

void opl_core_destroy(OplCore* core) { free(core); }

// A register may have changed: nothing stays frozen, and the channels' outputs and panning may
// point elsewhere.
static void registers_changed(OplCore* core) {
  core->frozen = 0;
  core->mix.valid = 0;
}

void opl_core_write(OplCore* core, uint16_t reg, uint8_t value) {
  registers_changed(core);  // the write may reach the chip at once (a full write buffer)
  OPL3_WriteRegBuffered(&core->chip, reg, value);
}

uint64_t opl_core_frozen_slots(const OplCore* core) { return core->frozen; }

// Whether the slot's phase stays where it is at every vibrato position: no increment, which
// needs an f_num below 128, so the vibrato's range (f_num >> 7) is zero too.
static int phase_still(const opl3_slot* slot) {
  const opl3_channel* channel = slot->channel;
  const Bit32u basefreq = ((Bit32u)channel->f_num << channel->block) >> 1;
  return ((basefreq * mt[slot->reg_mult]) >> 1) == 0;
}

// The slot whose output `out` points at, or -1.
static int slot_of_output(const opl3_chip* chip, const Bit16s* out) {
  const uintptr_t first = (uintptr_t)&chip->slot[0].out;
  const uintptr_t at = (uintptr_t)out;
  if (at < first || (at - first) % sizeof(opl3_slot) != 0) return -1;
  const uintptr_t i = (at - first) / sizeof(opl3_slot);
  return i < kSlots ? (int)i : -1;
}

// Whether an output pointer reads a value that can no longer change: the chip's constant zero or
// a frozen slot's output.
static int output_constant(const opl3_chip* chip, const Bit16s* out, uint64_t frozen) {
  if (out == &chip->zeromod) return 1;
  const int i = slot_of_output(chip, out);
  return i >= 0 && ((frozen >> i) & 1);
}

// Whether what the slot's modulation input points at can no longer change.
static int mod_constant(const OplCore* core, const opl3_slot* slot, uint64_t frozen) {
  return slot->mod == &slot->fbmod || output_constant(&core->chip, slot->mod, frozen);
}

// Feedback, phase and envelope of slot i, as OPL3_Generate runs them before its output.
static void slot_prepare(OplCore* core, SamplePass* pass, int i) {
  opl3_slot* slot = &core->chip.slot[i];
  if (slot->eg_gen == envelope_gen_num_off && !((pass->rhythm_slots >> i) & 1) && phase_still(slot)) {
    pass->candidates |= 1ULL << i;
    pass->before[i][0] = slot->out;
    pass->before[i][1] = slot->prout;
    pass->before[i][2] = slot->fbmod;
  }
  OPL3_SlotCalcFB(slot);
  OPL3_PhaseGenerate(slot);
  OPL3_EnvelopeCalc(slot);
}

// Nuked's sine waveform (waveform 0, the one music mostly uses) without its branches, which
// the phase makes unpredictable: the quarter-wave table read forwards or backwards by bit 8 of
// the phase, the sign taken from bit 9. The other waveforms go through Nuked's own table.
static Bit16s sine_output(Bit16u phase, Bit16u envelope) {
  const Bit16u mirror = (Bit16u)(-((phase >> 8) & 1) & 0xff);
  const Bit16u neg = (Bit16u)(0u - ((phase >> 9) & 1u));  // 0 or 0xffff
  return (Bit16s)(OPL3_EnvelopeCalcExp(logsinrom[(phase & 0xff) ^ mirror] + ((Bit32u)envelope << 3)) ^ neg);
}

// OPL3_SlotGenerate, the sine through the path above.
static void slot_output(OplCore* core, int i) {
  opl3_slot* slot = &core->chip.slot[i];
  const Bit16u phase = (Bit16u)((Bit16u)(slot->pg_phase >> 9) + *slot->mod);
  slot->out =
      slot->reg_wf == 0 ? sine_output(phase, slot->eg_out) : envelope_sin[slot->reg_wf](phase, slot->eg_out);
}

// The slots first..end-1 that are not frozen.
static uint64_t live_slots(const SamplePass* pass, int first, int end) {
  return ~pass->frozen & ((1ULL << end) - 1) & ~((1ULL << first) - 1);
}

static void prepare_slots(OplCore* core, SamplePass* pass, int first, int end) {
  for (uint64_t m = live_slots(pass, first, end); m; m &= m - 1) slot_prepare(core, pass, __builtin_ctzll(m));
}

static void output_slots(OplCore* core, const SamplePass* pass, int first, int end) {
  for (uint64_t m = live_slots(pass, first, end); m; m &= m - 1) slot_output(core, __builtin_ctzll(m));
}

static void step_slots(OplCore* core, SamplePass* pass, int first, int end) {
  for (uint64_t m = live_slots(pass, first, end); m; m &= m - 1) {
    const int i = __builtin_ctzll(m);
    slot_prepare(core, pass, i);
    slot_output(core, i);
  }
}

// A channel's share of one side of the mix, as OPL3_Generate adds it.
static Bit32s channel_share(const opl3_channel* channel, int right) {
  Bit16s accm = 0;
  for (int j = 0; j < 4; ++j) accm = (Bit16s)(accm + *channel->out[j]);
  return (Bit16s)(accm & (right ? channel->chb : channel->cha));
}

static void plan_mix(OplCore* core) {
  const opl3_chip* chip = &core->chip;
  MixPlan* plan = &core->mix;
  plan->fixed[0] = plan->fixed[1] = 0;
  plan->live_count[0] = plan->live_count[1] = 0;
  for (int i = 0; i < kChannels; ++i) {
    const opl3_channel* channel = &chip->channel[i];
    int constant = 1;
    for (int j = 0; j < 4; ++j) constant &= output_constant(chip, channel->out[j], core->frozen);
    for (int side = 0; side < 2; ++side) {
      if (constant) {
        plan->fixed[side] += channel_share(channel, side);
      } else if (side ? channel->chb : channel->cha) {
        for (int j = 0; j < 4; ++j)
          if (channel->out[j] != &chip->zeromod) plan->live[side][plan->live_count[side]++] = channel->out[j];
      }
    }
  }
  plan->frozen = core->frozen;
  plan->valid = 1;
}

static Bit32s mix(const OplCore* core, int right) {
  const MixPlan* plan = &core->mix;
  Bit32s sum = plan->fixed[right];
  for (int k = 0; k < plan->live_count[right]; ++k) sum += *plan->live[right][k];
  return sum;
}

// One chip sample: OPL3_Generate with the skips described at the top. Nuked's routines are
// inlined into it, as the hottest loop of the program.
__attribute__((flatten)) static void generate(OplCore* core, Bit16s* buf) {
  opl3_chip* chip = &core->chip;
  SamplePass pass;
  pass.frozen = core->frozen;
  pass.candidates = 0;
  const int rhythm = (chip->rhy & 0x20) != 0;
  pass.rhythm_slots = rhythm ? 0x3FULL << 12 : 0;
  if (!core->mix.valid || core->mix.frozen != core->frozen) plan_mix(core);

  buf[1] = OPL3_ClipSample(chip->mixbuff[1]);
  step_slots(core, &pass, 0, 12);
  prepare_slots(core, &pass, 12, 15);
  if (rhythm) {
    OPL3_GenerateRhythm1(chip);
  } else {
    output_slots(core, &pass, 12, 15);
  }
  chip->mixbuff[0] = mix(core, 0);
  prepare_slots(core, &pass, 15, 18);
  if (rhythm) {
    OPL3_GenerateRhythm2(chip);
  } else {
    output_slots(core, &pass, 15, 18);
  }
  buf[0] = OPL3_ClipSample(chip->mixbuff[0]);
  step_slots(core, &pass, 18, 33);
  chip->mixbuff[1] = mix(core, 1);
  step_slots(core, &pass, 33, 36);

  OPL3_NoiseGenerate(chip);
  if ((chip->timer & 0x3f) == 0x3f) chip->tremolopos = (Bit8u)((chip->tremolopos + 1) % 210);
  if (chip->tremolopos < 105) {
    chip->tremolo = (Bit8u)(chip->tremolopos >> chip->tremoloshift);
  } else {
    chip->tremolo = (Bit8u)((210 - chip->tremolopos) >> chip->tremoloshift);
  }
  if ((chip->timer & 0x3ff) == 0x3ff) chip->vibpos = (Bit8u)((chip->vibpos + 1) & 7);
  chip->timer++;

  for (uint64_t c = pass.candidates; c; c &= c - 1) {
    const int i = __builtin_ctzll(c);
    const opl3_slot* slot = &chip->slot[i];
    if (slot->out == pass.before[i][0] && slot->prout == pass.before[i][1] &&
        slot->fbmod == pass.before[i][2] && mod_constant(core, slot, pass.frozen))
      core->frozen |= 1ULL << i;
  }

  // The write buffer's due entries, as OPL3_Generate drains it.
  while (chip->writebuf[chip->writebuf_cur].time <= chip->writebuf_samplecnt) {
    opl3_writebuf* entry = &chip->writebuf[chip->writebuf_cur];
    if (!(entry->reg & 0x200)) break;
    entry->reg = (Bit16u)(entry->reg & 0x1ff);
    registers_changed(core);
    OPL3_WriteReg(chip, entry->reg, entry->data);
    chip->writebuf_cur = (chip->writebuf_cur + 1) % OPL_WRITEBUF_SIZE;
  }
  chip->writebuf_samplecnt++;
}

void opl_core_render(OplCore* core, int16_t* stereo, uint32_t frames) {
  opl3_chip* chip = &core->chip;
  for (uint32_t f = 0; f < frames; ++f, stereo += 2) {
    // OPL3_GenerateResampled around our sample loop.
    while (chip->samplecnt >= chip->rateratio) {
      chip->oldsamples[0] = chip->samples[0];
      chip->oldsamples[1] = chip->samples[1];
      generate(core, chip->samples);
      chip->samplecnt -= chip->rateratio;
    }
    for (int c = 0; c < 2; ++c)
      stereo[c] = (int16_t)((chip->oldsamples[c] * (chip->rateratio - chip->samplecnt) +
                             chip->samples[c] * chip->samplecnt) /
                            chip->rateratio);
    chip->samplecnt += 1 << RSM_FRAC;
  }
}

void opl_core_render_stock(OplCore* core, int16_t* stereo, uint32_t frames) {
  registers_changed(core);  // keeps no mark across a stretch rendered the other way
  OPL3_GenerateStream(&core->chip, stereo, frames);
}
