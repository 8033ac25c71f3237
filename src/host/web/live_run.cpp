#include "host/web/live_run.h"

#include <chrono>
#include <string_view>
#include <vector>

#include "anim/palette_fx.h"
#include "app/program.h"
#include "app/title.h"
#include "host/frame_image.h"
#include "host/keys.h"
#include "host/picture_rect.h"
#include "host/program_message.h"
#include "host/retrace_rate.h"
#include "host/text_rows.h"
#include "media/cp437.h"
#include "pc/bios_keyboard.h"
#include "pc/bios_video.h"
#include "pc/mouse_driver.h"

namespace host::web {

namespace {

// One retrace period: a machine further behind than this draws nothing until it caught up.
constexpr double kRetracePeriodMs = std::chrono::duration<double, std::milli>(kRetracePeriod).count();
// The overlay's figures go to the page about four times a second while the run plays.
constexpr uint64_t kInfoEveryRetraces = 16;
// Button changes reach the driver at least this many retraces apart, so that the program, which
// looks at them once a frame, sees each (a click's press and release come within one).
constexpr uint64_t kButtonSpacingRetraces = 2;
constexpr const char* kHotSpotNames[] = {"", "(credits)", "(showcase 1)", "(showcase 2)"};

std::optional<uint8_t> cp437_byte(char32_t cp) {
  for (int b = 0x80; b < 0x100; ++b)
    if (media::cp437_to_unicode(static_cast<uint8_t>(b)) == cp) return static_cast<uint8_t>(b);
  return std::nullopt;
}

std::string json_text(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::optional<uint16_t> key_word_for_page_key(const PageInput& key) {
  if (key.name[0]) return key_word_for_name(std::string_view(key.name));
  if (key.a > 0 && key.a < 0x80) return key_word_for_char(static_cast<char>(key.a));
  if (auto b = cp437_byte(static_cast<char32_t>(key.a))) return *b;
  return std::nullopt;
}

LiveRun::LiveRun(pc::Machine& machine, std::vector<ScriptEvent>& log, uint64_t target, bool paused_there,
                 std::function<RunOutline(const std::vector<ScriptEvent>&)> outline)
    : machine_(machine),
      log_(log),
      target_(target),
      paused_there_(paused_there),
      outline_(std::move(outline)),
      pacer_([this] { take_input(); }) {
  // Up to a seek's target the machine runs unpaced (the replay); from the start it is paced.
  machine_.clock().set_pacer(target_ == 0 ? &pacer_ : nullptr);
  machine_.device<pc::BiosKeyboard>().set_empty_wait_listener([this] { on_key_wait(); });
}

void LiveRun::on_key_wait() {
  const std::string meaning = program_message_meaning(
      1, text_rows(machine_.device<pc::BiosVideo>().report_text_screen().cells.data()), kPageGameDir);
  // A text the program does not end on has only the meaning of an unknown ending.
  page_waiting(meaning == program_message_meaning(1, {}, kPageGameDir) ? "" : meaning);
}

void LiveRun::log(ScriptEvent event) {
  event.retrace = machine_.vga().retrace_count() + 1;
  if (event.kind == ScriptEvent::Kind::kButtons) {
    if (last_button_at_) event.retrace = std::max(event.retrace, last_button_at_ + kButtonSpacingRetraces);
    last_button_at_ = event.retrace;
  }
  InputLog::add_to(log_, event);
  if (event.kind != ScriptEvent::Kind::kMouse) send_outline();
}

void LiveRun::take_input() {
  PageInput e;
  while (page_next_input(e)) {
    switch (e.kind) {
      case PageInput::kKey:
        if (auto word = key_word_for_page_key(e)) log({.kind = ScriptEvent::Kind::kKey, .key_word = *word});
        break;
      case PageInput::kMouse:
        if (auto* mouse = machine_.find_device<pc::MouseDriver>()) {
          int16_t x = driver_coordinate(e.a / kMouseScale, mouse->x_min(), mouse->x_max());
          int16_t y = driver_coordinate(e.b / kMouseScale, mouse->y_min(), mouse->y_max());
          log({.kind = ScriptEvent::Kind::kMouse, .x = x, .y = y});
        }
        break;
      case PageInput::kButtons:
        if (machine_.find_device<pc::MouseDriver>())
          log({.kind = ScriptEvent::Kind::kButtons, .buttons = static_cast<uint8_t>(e.a & 7)});
        break;
      case PageInput::kSeek:
        seek(static_cast<uint64_t>(std::max(e.a, 1)), e.b != 0);
        break;
      case PageInput::kPlay:
        // Playing on from here: the input logged after it (kept for stepping) goes.
        drop_after(machine_.vga().retrace_count());
        break;
      default:
        break;
    }
    e = PageInput{};
  }
}

void LiveRun::drop_after(uint64_t retrace) {
  std::erase_if(log_, [retrace](const ScriptEvent& ev) { return ev.retrace > retrace; });
  last_button_at_ = 0;
  for (const ScriptEvent& ev : log_)
    if (ev.kind == ScriptEvent::Kind::kButtons) last_button_at_ = ev.retrace;
  send_outline();
}

void LiveRun::seek(uint64_t retrace, bool paused) {
  const uint64_t now = machine_.vga().retrace_count();
  if (retrace == now) return;
  if (retrace < now) throw PageSeek{retrace, paused};
  stop_at_ = retrace;
  pacer_.run_unpaced_until(pc::Vga::retrace_start_tick(retrace));
}

void LiveRun::arrive(const pc::Frame& frame) {
  arrived_ = true;
  if (target_ != 0) {
    machine_.clock().set_pacer(&pacer_);
    pacer_.resume_at(pc::Vga::retrace_start_tick(frame.retrace));
  }
  if (!paused_there_) drop_after(frame.retrace);
  send_outline();
}

void LiveRun::send_outline() {
  size_t steering = 0;
  for (const ScriptEvent& e : log_) steering += e.kind != ScriptEvent::Kind::kMouse;
  if (steering == outlined_steering_ || !outline_) return;
  outlined_steering_ = steering;
  const RunOutline outline = outline_(log_);
  scenes_ = outline.scenes;
  std::string json = "[";
  for (size_t i = 0; i < scenes_.size(); ++i)
    json += (i ? "," : "") + std::string("{\"retrace\":") + std::to_string(scenes_[i].retrace) +
        ",\"name\":" + json_text(scenes_[i].name) + "}";
  page_scenes(json + "]", outline.retraces);
}

void LiveRun::send_info(const pc::Frame& frame) {
  int music = -1, first = 0, count = 0;
  std::string hot;
  const auto* mouse = machine_.find_device<pc::MouseDriver>();
  if (program_) {
    music = program_->music.music_on != 0;
    const Scene* scene = scene_at(scenes_, frame.retrace);
    if (scene && scene->name == "title")
      hot = kHotSpotNames[zolk::title_hot_spot(program_->mouse.x, program_->mouse.y)];
    if (program_->palette_fx.cycling_enabled) {
      first = zolk::kFirstCycledEntry;
      count = zolk::kCycledEntries;
    }
  }
  page_info(frame.retrace, seconds_text(frame.retrace), music, mouse ? mouse->x() : 0, mouse ? mouse->y() : 0,
            hot, frame.dac.data(), first, count);
}

void LiveRun::on_frame(const pc::Frame& frame) {
  const bool arriving = !arrived_;
  const bool stopping = stop_at_ && frame.retrace >= *stop_at_;
  if (arriving) arrive(frame);
  if (arriving || stopping) {
    stop_at_.reset();
    last_ = frame;
    shown_any_ = true;
    present_frame(frame);
    send_info(frame);
    page_moment(frame.retrace, seconds_text(frame.retrace),
                frame_hashes_text({pc::frame_hash(frame)}).substr(0, 16));
    return;
  }
  pacer_.set_run_ahead(false);
  if (pacer_.unpaced()) return;
  if (frame.retrace % kInfoEveryRetraces == 0) send_info(frame);
  if (pacer_.lag_ms() > kRetracePeriodMs) return;
  if (shown_any_ && same_picture(last_, frame)) {
    pacer_.set_run_ahead(true);
    return;
  }
  // The page is still to draw the last one: a later retrace brings the picture as it is then.
  if (!page_wants_picture()) return;
  last_ = frame;
  shown_any_ = true;
  if (pacer_.reached_early(pc::Vga::retrace_start_tick(frame.retrace))) {
    // The hold shows a picture held before it first, from held_: replaced only after.
    pacer_.hold(pc::Vga::retrace_start_tick(frame.retrace), [this] { present_frame(held_); });
    held_ = frame;
    return;
  }
  present_frame(frame);
}

void present_frame(const pc::Frame& frame) {
  static Image image;
  static std::vector<uint32_t> rgba;
  render_frame(frame, image);
  rgba.resize(image.pixels.size());
  for (size_t i = 0; i < rgba.size(); ++i) {
    uint32_t p = image.pixels[i];  // 0x00RRGGBB to the bytes R, G, B, A
    rgba[i] = 0xFF000000u | (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF);
  }
  page_frame(rgba.data(), image.width, image.height);
}

}  // namespace host::web
