/*
 * Carries the run's calls to JavaScript and brings the page's input back. Each page_ function
 * hands its arguments to a js_ stub that calls a method of Module.page, so that object must exist
 * before the first call. Pointers arrive in JavaScript as byte offsets into the WebAssembly
 * memory, and retrace counts travel as doubles, exact up to 2^53.
 */
#include "host/web/page_bridge.h"

#include <emscripten.h>

// Module.page is set up by site/worker.js before the run starts.
EM_JS(void, js_frame, (const void* rgba, int width, int height),
      { Module.page.frame(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height); });
EM_JS(int, js_wants_picture, (), { return Module.page.wantsPicture() ? 1 : 0; });
// HEAP16 is indexed in 16-bit units, hence the shift: byte offset 4096 is element 2048, and 480
// stereo frames span 960 elements.
EM_JS(void, js_audio, (const void* samples, int frames),
      { Module.page.audio(HEAP16.subarray(samples >> 1, (samples >> 1) + frames * 2)); });
EM_JS(double, js_now, (), { return Module.page.now(); });
// 1 when the page slept here (shared memory); 0 when the sleep has to be asynchronous.
EM_JS(int, js_sleep, (double until_ms), { return Module.page.sleep(until_ms) ? 1 : 0; });
// Suspends the C++ stack until the promise resolves, which lets the worker's event loop run
// meanwhile.
EM_ASYNC_JS(void, js_sleep_async, (double until_ms), { await Module.page.sleepAsync(until_ms); });
EM_JS(int, js_paused, (), { return Module.page.paused() ? 1 : 0; });
// The page writes the event straight into the caller's struct through this view of 8 int32, 32
// bytes in all.
EM_JS(int, js_next_input, (void* event),
      { return Module.page.nextInput(HEAP32.subarray(event >> 2, (event >> 2) + 8)); });
EM_JS(void, js_retraces, (double retraces), { Module.page.retraces(retraces); });
// UTF8ToString makes a JavaScript string of its own, so the C++ text has to live only for the
// call.
EM_JS(void, js_waiting, (const char* meaning), { Module.page.waiting(UTF8ToString(meaning)); });
EM_JS(void, js_result,
      (int exit_code, double retraces, const char* hashes, const char* text, const char* meaning), {
        Module.page.result(exit_code, retraces, UTF8ToString(hashes), UTF8ToString(text),
                           UTF8ToString(meaning));
      });
EM_JS(void, js_error, (const char* message), { Module.page.error(UTF8ToString(message)); });
EM_JS(void, js_scenes, (const char* json, double total), { Module.page.scenes(UTF8ToString(json), total); });
EM_JS(void, js_info,
      (double retrace, const char* seconds, int music, int x, int y, const char* hot, const void* dac,
       int first, int count),
      {
        Module.page.info(retrace, UTF8ToString(seconds), music, x, y, UTF8ToString(hot),
                         HEAPU8.slice(dac, dac + 768), first, count);
      });
EM_JS(void, js_moment, (double retrace, const char* seconds, const char* hash),
      { Module.page.moment(retrace, UTF8ToString(seconds), UTF8ToString(hash)); });

namespace host::web {

// The view in js_next_input has a fixed length, so a change to PageInput has to be made there and
// in the worker's script too.
static_assert(sizeof(PageInput) == 32, "site/worker.js writes the event as 3 int32 and 20 bytes");

// The page gets a view of these pixels, not a copy, so it sees later changes to the buffer unless
// it copies them during the call.
void page_frame(const uint32_t* rgba, int width, int height) { js_frame(rgba, width, height); }
bool page_wants_picture() { return js_wants_picture() != 0; }
void page_audio(const int16_t* interleaved, size_t frames) {
  js_audio(interleaved, static_cast<int>(frames));
}
double page_now() { return js_now(); }
void page_sleep_until(double ms) {
  // The blocking sleep is tried first; a 0 from it means that it did not sleep, and only then is
  // the stack suspended.
  if (!js_sleep(ms)) js_sleep_async(ms);
}
bool page_paused() { return js_paused() != 0; }
// Nothing is cleared here before the page writes, so a caller that reuses one event should reset
// it between calls.
bool page_next_input(PageInput& event) { return js_next_input(&event) != 0; }
void page_retraces(uint64_t retraces) { js_retraces(static_cast<double>(retraces)); }
void page_waiting(const std::string& meaning) { js_waiting(meaning.c_str()); }
void page_result(int exit_code, uint64_t retraces, const std::string& hashes, const std::string& text,
                 const std::string& meaning) {
  js_result(exit_code, static_cast<double>(retraces), hashes.c_str(), text.c_str(), meaning.c_str());
}
void page_error(const std::string& message) { js_error(message.c_str()); }
void page_scenes(const std::string& json, uint64_t total) {
  js_scenes(json.c_str(), static_cast<double>(total));
}
// dac must point to 768 readable bytes whatever the cycling range is; js_info copies them with
// slice, so the page's array stays as it was when the palette changes.
void page_info(uint64_t retrace, const std::string& seconds, int music, int x, int y,
               const std::string& hot_spot, const uint8_t* dac, int cycling_first, int cycling_count) {
  js_info(static_cast<double>(retrace), seconds.c_str(), music, x, y, hot_spot.c_str(), dac, cycling_first,
          cycling_count);
}
void page_moment(uint64_t retrace, const std::string& seconds, const std::string& hash) {
  js_moment(static_cast<double>(retrace), seconds.c_str(), hash.c_str());
}

}  // namespace host::web
