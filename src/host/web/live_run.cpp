#include "host/web/live_run.h"

#include <chrono>
#include <string_view>
#include <vector>

#include "host/frame_image.h"
#include "host/keys.h"
#include "host/picture_rect.h"
#include "host/retrace_rate.h"
#include "media/cp437.h"
#include "pc/bios_keyboard.h"
#include "pc/mouse_driver.h"

namespace host::web {

namespace {

// One retrace period: a machine further behind than this draws nothing until it caught up.
constexpr double kRetracePeriodMs = std::chrono::duration<double, std::milli>(kRetracePeriod).count();

std::optional<uint8_t> cp437_byte(char32_t cp) {
  for (int b = 0x80; b < 0x100; ++b)
    if (media::cp437_to_unicode(static_cast<uint8_t>(b)) == cp) return static_cast<uint8_t>(b);
  return std::nullopt;
}

}  // namespace

std::optional<uint16_t> key_word_for_page_key(const PageInput& key) {
  if (key.name[0]) return key_word_for_name(std::string_view(key.name));
  if (key.a > 0 && key.a < 0x80) return key_word_for_char(static_cast<char>(key.a));
  if (auto b = cp437_byte(static_cast<char32_t>(key.a))) return *b;
  return std::nullopt;
}

LiveRun::LiveRun(pc::Machine& machine) : machine_(machine), pacer_([this] { take_input(); }) {
  machine_.clock().set_pacer(&pacer_);
  machine_.device<pc::BiosKeyboard>().set_empty_wait_listener({});
}

void LiveRun::take_input() {
  PageInput e;
  while (page_next_input(e)) {
    switch (e.kind) {
      case PageInput::kKey:
        if (auto word = key_word_for_page_key(e)) machine_.device<pc::BiosKeyboard>().push_key(*word);
        break;
      case PageInput::kMouse:
        if (auto* mouse = machine_.find_device<pc::MouseDriver>()) {
          int16_t x = driver_coordinate(e.a / kMouseScale, mouse->x_min(), mouse->x_max());
          int16_t y = driver_coordinate(e.b / kMouseScale, mouse->y_min(), mouse->y_max());
          if (x != mouse->x() || y != mouse->y()) mouse->move_to(x, y);
        }
        break;
      case PageInput::kButtons:
        buttons_ = static_cast<uint8_t>(e.a & 7);
        if (auto* mouse = machine_.find_device<pc::MouseDriver>()) mouse->set_buttons(buttons_);
        break;
      default:
        break;
    }
    e = PageInput{};
  }
}

void LiveRun::on_frame(const pc::Frame& frame) {
  if (pacer_.lag_ms() > kRetracePeriodMs) return;
  if (shown_any_ && same_picture(last_, frame)) return;
  // The page is still to draw the last one: a later retrace brings the picture as it is then.
  if (!page_wants_picture()) return;
  last_ = frame;
  shown_any_ = true;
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
