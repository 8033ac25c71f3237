/*
 * Opens the window, chooses one of two present paths and hands it the latest frame when something
 * changed and the display is due. Two frame buffers trade places: the caller fills one, while the
 * other keeps the picture that the path, the screenshot and read_pixels() work from. Keeping a
 * changed frame sets pending_, which lasts until show_waiting() gets past the refresh limit;
 * redraw() ignores that limit and leaves pending_ as it is.
 */
#include "host/sdl/presenter.h"

#include <stdexcept>
#include <utility>

namespace host::sdl {

Presenter::Presenter(const WindowOptions& options) {
  int scale = options.scale;
  if (scale <= 0) {
    SDL_Rect desktop{0, 0, 1280, 960};
    if (SDL_GetDisplayUsableBounds(0, &desktop) != 0) SDL_GetDisplayBounds(0, &desktop);
    scale = comfortable_scale(desktop.w, desktop.h);
  }
  Size size = window_size_for_scale(scale);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w,
                             size.h, flags);
  if (!window_) throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError());
  SDL_SetWindowMinimumSize(window_, 320, 240);
  // No destructor runs when a constructor throws, so the window has to be destroyed here.
  try {
    path_ = texture_path(window_);
    if (!path_) path_ = surface_path(window_);
  } catch (...) {
    SDL_DestroyWindow(window_);
    throw;
  }
  // A black picture until the first frame arrives.
  image_.width = 320;
  image_.height = 200;
  image_.pixels.assign(64000, 0);
}

Presenter::~Presenter() {
  // The path draws into the window, so it goes first; left to itself the member would outlive the
  // window.
  path_.reset();
  SDL_DestroyWindow(window_);
}

const Image& Presenter::image() {
  // image_current_ starts true, so before the first frame this gives the black picture.
  if (!image_current_) render_frame(*last_frame_, image_);
  image_current_ = true;
  return image_;
}

void Presenter::show(const pc::Frame& frame, Clock::time_point now) {
  *incoming_ = frame;
  if (take_incoming()) show_waiting(now);
}

bool Presenter::take_incoming() {
  if (!have_frame_ || !same_picture(*incoming_, *last_frame_)) {
    std::swap(last_frame_, incoming_);
    have_frame_ = true;
    image_current_ = false;
    pending_ = true;
  }
  // Also true for an unchanged frame while an earlier change is still held back.
  return pending_;
}

void Presenter::show_waiting(Clock::time_point now) {
  if (!pending_) return;
  if (refresh_interval_.count()) {
    // Due times advance by the display's interval, with half a retrace to spare, so that 70 frames
    // a second on a 60 Hz display leave out one in seven, not every other one.
    if (now + std::chrono::microseconds(7000) < next_due_) return;
    // Counting from the old due time keeps the average rate: at 60 Hz, with 100 ms due, a frame at
    // 94 ms is shown and the next is due at 116.7, so one at 108 waits. After a gap longer than an
    // interval, counting restarts from now.
    next_due_ = now - next_due_ > refresh_interval_ ? now + refresh_interval_ : next_due_ + refresh_interval_;
  }
  pending_ = false;
  present(false);
}

void Presenter::redraw() { present(true); }

void Presenter::present(bool everything) {
  if (!path_->present(shown_frame(), everything)) return;
  // Zero stands for not yet; bars drawn before any frame do not count.
  if (have_frame_ && first_frame_after_ == Clock::duration{0}) first_frame_after_ = Clock::now() - created_;
  ++frames_drawn_;
}

std::vector<uint32_t> Presenter::read_pixels(int& width, int& height) {
  std::vector<uint32_t> px = path_->read_pixels(shown_frame(), width, height);
  for (auto& v : px) v &= 0xFFFFFF;
  return px;
}

void Presenter::toggle_fullscreen() {
  bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  redraw();
}

void Presenter::follow_display_refresh() {
  SDL_DisplayMode mode{};
  refresh_interval_ = Clock::duration{0};
  if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0 && mode.refresh_rate < 70)
    refresh_interval_ =
        std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / mode.refresh_rate;
}

void Presenter::set_title(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

Rect Presenter::picture_in_window() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return picture_rect(w, h);
}

Rect Presenter::picture_in_output() const {
  int w = 0, h = 0;
  path_->output_size(w, h);
  return picture_rect(w, h);
}

}  // namespace host::sdl
