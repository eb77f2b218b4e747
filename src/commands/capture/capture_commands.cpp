/*
 * Carries out the commands that list and grab monitors and windows, save pictures, fill the
 * clipboard and recognize text. capture_commands, at the end, ties each command name to its
 * argument decoding and to the function that does the work. These functions turn platform results
 * into a CommandResult, with failures passed on as error text. Monitors and windows are known to
 * callers by ids, which are looked up in a fresh list at each capture, so an id that has gone
 * gives an error or is left out. Grabs go through with_session, except for thumbnails, whose
 * workers open sessions of their own.
 */
#include "commands/capture/capture_commands.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <thread>

#include "base/decimal_text.h"
#include "base/usable_cpus.h"
#include "base/utf8.h"
#include "commands/capture/screenshot_file.h"
#include "platform/image/image_decoder.h"
#include "platform/image/jpeg_codec.h"
#include "platform/image/png_codec.h"
#include "platform/image/resampler.h"
#include "platform/ocr/ocr_scale.h"

namespace lumaquill::commands::capture {
namespace {

using nlohmann::json;

// Thumbnails are captured by a worker for each CPU the process may use, at most this many, each
// on its own connection; the pickers ask for six at a time.
constexpr unsigned kMaxThumbnailWorkers = 8;

// The 32-bit FNV-1a hash. The xor comes before the multiplication, the product wraps modulo 2^32,
// and bytes are taken as unsigned so that those from 0x80 up are not sign-extended. Changing any
// of this would change the monitor ids made from it.
std::uint32_t fnv1a(std::string_view text) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : text) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

// The code points with Unicode's White_Space property. The zero width space U+200B is not among
// them, so a title made of it counts as text.
bool unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

// The fallback name is for display only: monitor_id looks at the real name and uses the geometry
// when that is empty. Negative sizes become 0 before the cast, since -1 would otherwise turn into
// 4294967295.
json monitor_json(const platform::Monitor& m) {
  return json{{"id", monitor_id(m)},
              {"name", m.name.empty() ? std::string("Unknown Display") : m.name},
              {"x", m.bounds.x},
              {"y", m.bounds.y},
              {"width", static_cast<std::uint32_t>(std::max(m.bounds.width, 0))},
              {"height", static_cast<std::uint32_t>(std::max(m.bounds.height, 0))},
              {"is_primary", m.primary}};
}

// A 32-bit float as the shortest decimal that reads back as it; not finite → null.
json float_json(float v) {
  // JSON has no number for infinity or NaN.
  if (!std::isfinite(v)) return nullptr;
  return shortest_double(v);
}

// Two things can fail here: getting a session, which `done` reports, and the listing itself, whose
// error stays in `windows`. The caller sees a single result for both.
platform::WindowList list_windows(CaptureServices& services) {
  // Starts as a failure, so that it holds a list only after the callback has stored one.
  platform::WindowList windows = Error{};
  auto done = services.with_session([&](platform::CaptureSession& s) { windows = s.windows(); });
  if (!done) return Error{std::move(done).error()};
  return windows;
}

// Shrinks (or enlarges) to the pickers' width and encodes as JPEG; nothing on any failure.
std::optional<std::vector<std::uint8_t>> preview_of(const platform::ImageResult& grabbed) {
  const auto* image = (grabbed ? &*grabbed : nullptr);
  if (image == nullptr) return std::nullopt;
  auto resized = platform::resize_to_width(*image, kPreviewWidth);
  const auto* small = (resized ? &*resized : nullptr);
  if (small == nullptr) return std::nullopt;
  // Scaling comes before encoding, so only the small picture is compressed.
  auto jpeg = platform::encode_jpeg(*small, kPreviewJpegQuality, kPreviewReserve);
  auto* bytes = (jpeg ? &*jpeg : nullptr);
  if (bytes == nullptr) return std::nullopt;
  return std::move(*bytes);
}

// The last step of both full-size captures. A failed grab keeps its own error text, and a failed
// encoding is reported through command_outcome.
CommandResult png_reply(const platform::ImageResult& grabbed, std::size_t reserve) {
  if (!grabbed) return command_error(grabbed.error());
  return command_outcome(platform::encode_png(*grabbed, reserve), bytes_result);
}

// The answer of the commands that need CaptureServices when none is found in the state.
CommandResult no_services() {
  return command_error("the capture services are not registered in this build");
}

}  // namespace

// The id is computed, not stored, so a monitor keeps it between calls as long as its name stays
// the same. Without a name the geometry is hashed as text such as "1920x1080+0+0", and the id then
// changes when the monitor is moved or its size changes.
std::uint32_t monitor_id(const platform::Monitor& monitor) {
  if (!monitor.name.empty()) return fnv1a(monitor.name);
  const auto& b = monitor.bounds;
  return fnv1a(std::to_string(b.width) + "x" + std::to_string(b.height) + "+" +
               std::to_string(b.x) + "+" + std::to_string(b.y));
}

// An empty title is blank. A title with an ill-formed byte before any visible character is not, so
// that get_open_windows still lists its window.
bool blank_title(std::string_view utf8) {
  while (!utf8.empty()) {
    const auto cp = decode_utf8(utf8);
    if (!cp || !unicode_space(cp->value)) return false;
    utf8.remove_prefix(cp->length);
  }
  return true;
}

// Keeps the order in which the layer lists the monitors; with none the reply is an empty array,
// not an error.
CommandResult get_monitors(platform::MonitorLayer& monitors) {
  auto listed = monitors.monitors();
  if (!listed) return command_error(listed.error());
  json out = json::array();
  for (const auto& m : *listed) {
    out.push_back(monitor_json(m));
  }
  return command_ok(std::move(out));
}

CommandResult get_open_windows(CaptureServices& services) {
  auto listed = list_windows(services);
  if (!listed) return command_error(listed.error());
  json out = json::array();
  for (const auto& w : *listed) {
    // These windows are hidden from the list only. capture_window and get_window_thumbnails search
    // the unfiltered one.
    if (w.minimised || w.width == 0 || w.height == 0 || blank_title(w.title)) continue;
    // Ids go out as decimal text. capture_window and get_window_thumbnails compare against the
    // same std::to_string form, so an id has to come back exactly as it was given.
    out.push_back(json{{"id", std::to_string(w.id)},
                       {"title", w.title},
                       {"app_name", w.app_name.value_or("Unknown App")}});
  }
  return command_ok(std::move(out));
}

// A given id must match a monitor, and there is no fallback when it does not. Without an id the
// primary monitor is taken, then the first in the list, and an empty list is an error.
CommandResult capture_fullscreen(CaptureServices& services, platform::MonitorLayer& monitors,
                                 std::optional<std::uint32_t> monitor) {
  auto listed = monitors.monitors();
  if (!listed) return command_error(listed.error());
  const auto& all = *listed;
  const platform::Monitor* chosen = nullptr;
  if (monitor) {
    auto it = std::find_if(all.begin(), all.end(),
                           [&](const platform::Monitor& m) { return monitor_id(m) == *monitor; });
    if (it == all.end()) return command_error("Monitor not found");
    // Points into the list held by `listed`, which therefore has to live until the bounds have
    // been read.
    chosen = &*it;
  } else {
    auto it = std::find_if(all.begin(), all.end(), [](const auto& m) { return m.primary; });
    if (it != all.end()) chosen = &*it;
    if (chosen == nullptr && !all.empty()) chosen = &all.front();
    if (chosen == nullptr) return command_error("No monitor found");
  }
  platform::ImageResult grabbed = Error{};
  const platform::Rect area = chosen->bounds;
  auto done =
      services.with_session([&](platform::CaptureSession& s) { grabbed = s.grab_area(area); });
  // A missing session is reported before `grabbed` is looked at, since `grabbed` then still holds
  // its empty initial error.
  if (!done) return command_error(std::move(done).error());
  // The PNG is encoded outside the session callback, which does no more than the grab.
  return png_reply(grabbed, kMonitorPngReserve);
}

// The id is checked against the windows open now, and the grab uses the number from that list, not
// one parsed from the caller's text.
CommandResult capture_window(CaptureServices& services, const std::string& id) {
  auto listed = list_windows(services);
  if (!listed) return command_error(listed.error());
  const auto& windows = *listed;
  // Comparing as text needs no parsing: an id that is not a number, or one like "007", simply
  // matches nothing.
  auto it = std::find_if(windows.begin(), windows.end(),
                         [&](const auto& w) { return std::to_string(w.id) == id; });
  if (it == windows.end()) return command_error("Window not found");
  platform::ImageResult grabbed = Error{};
  const std::uint32_t xid = it->id;
  auto done =
      services.with_session([&](platform::CaptureSession& s) { grabbed = s.grab_window(xid); });
  if (!done) return command_error(std::move(done).error());
  return png_reply(grabbed, kWindowPngReserve);
}

// Grabs the monitors one after another, each in its own with_session call. The reply maps monitor
// ids to JPEG bytes, and it succeeds even when some or all of the pictures are missing.
CommandResult get_monitor_previews(CaptureServices& services, platform::MonitorLayer& monitors) {
  auto listed = monitors.monitors();
  if (!listed) return command_error(listed.error());
  json out = json::object();
  for (const auto& m : *listed) {
    platform::ImageResult grabbed = Error{};
    // Without a session `grabbed` stays an error, and the monitor is left out like a failed grab.
    (void)services.with_session(
        [&](platform::CaptureSession& s) { grabbed = s.grab_area(m.bounds); });
    if (auto jpeg = preview_of(grabbed)) {
      // Object keys in JSON are strings, so the numeric id is written as decimal text.
      out[std::to_string(monitor_id(m))] = bytes_result(std::move(*jpeg));
    }
  }
  return command_ok(std::move(out));
}

// Collects the wanted windows, shares them out among a few threads and builds one reply from their
// results. A window whose grab, scaling or encoding fails is left out, so the caller has to expect
// fewer entries than it asked for.
CommandResult get_window_thumbnails(CaptureServices& services,
                                    const std::vector<std::string>& ids) {
  auto listed = list_windows(services);
  if (!listed) return command_error(listed.error());
  std::vector<std::uint32_t> kept;
  for (const auto& w : *listed) {
    // The loop goes over the open windows, not over `ids`, so ids of closed windows drop out and
    // an id asked for twice is captured once.
    if (std::find(ids.begin(), ids.end(), std::to_string(w.id)) != ids.end()) kept.push_back(w.id);
  }
  // Six windows on four usable CPUs give min(6, 4, 8) = 4 workers. With no window to capture there
  // are 0 workers, no thread is started and the reply is an empty object.
  const unsigned workers =
      std::min<unsigned>({static_cast<unsigned>(kept.size()), usable_cpus(), kMaxThumbnailWorkers});
  using Found = std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>;
  // One slot for each worker, made before the threads start and not resized while they run. Each
  // worker writes only to found[w], so no lock is needed.
  std::vector<Found> found(workers);
  {
    // The inner block ends the life of the pool, and the destructor of std::jthread joins. Without
    // that, the code below could read `found` while workers still write to it.
    std::vector<std::jthread> pool;
    for (unsigned w = 0; w < workers; ++w) {
      // `w` is copied because the loop goes on changing it. The rest is captured by reference,
      // which holds because the threads are joined before those locals go away.
      pool.emplace_back([&, w] {
        // Each worker talks to the X server on a connection of its own.
        auto opened = services.layer().open_session();
        auto* session = (opened ? &*opened : nullptr);
        // The share of a worker without a connection is not taken over by the others; its windows
        // are missing from the reply.
        if (session == nullptr) return;
        // Workers take the windows in turn: with 6 windows and 4 workers, worker 0 takes 0 and 4,
        // worker 1 takes 1 and 5, and workers 2 and 3 take one each.
        for (std::size_t i = w; i < kept.size(); i += workers) {
          if (auto jpeg = preview_of((*session)->grab_window(kept[i]))) {
            found[w].emplace_back(kept[i], std::move(*jpeg));
          }
        }
      });
    }
  }  // the workers are joined here
  json out = json::object();
  for (auto& part : found) {
    // The JSON object is filled by the calling thread alone, after the join, and the picture bytes
    // are moved out of the slots.
    for (auto& [id, jpeg] : part) out[std::to_string(id)] = bytes_result(std::move(jpeg));
  }
  return command_ok(std::move(out));
}

// Writes the bytes as they were given, without decoding them here, and replies with the path of
// the file. Without a target folder the default screenshot folder is used.
CommandResult save_image(std::span<const std::uint8_t> bytes,
                         const std::optional<std::string>& target_dir) {
  const std::filesystem::path folder =
      target_dir ? std::filesystem::path(*target_dir) : default_screenshot_folder();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // Fills the caller's own struct, whereas localtime would share a static one between threads.
  localtime_r(&now, &local);
  // A Linux path may hold bytes that are not UTF-8, while text in JSON must be UTF-8, so the path
  // is converted for the reply.
  return command_outcome(write_screenshot(bytes, folder, local),
                         [](const auto& path) { return to_valid_utf8(path.string()); });
}

CommandResult copy_to_clipboard(platform::Clipboard& clipboard,
                                std::span<const std::uint8_t> bytes) {
  // Decoding comes first, so bytes that are no readable picture give an error before the clipboard
  // is touched.
  auto decoded = platform::decode_image(bytes);
  if (!decoded) return command_error(std::move(decoded).error());
  // The clipboard calls report failure as text, and an empty string means success.
  if (std::string error = clipboard.set_image(*decoded); !error.empty()) {
    return command_error(std::move(error));
  }
  return command_ok();
}

CommandResult copy_text_to_clipboard(platform::Clipboard& clipboard, const std::string& text) {
  if (std::string error = clipboard.set_text(text); !error.empty()) {
    return command_error(std::move(error));
  }
  return command_ok();
}

// The checks run from cheap to costly: the size from the header, then the pixels, then the engine.
// An error at any step ends the command with that step's text.
CommandResult ocr_image(CaptureServices& services, std::span<const std::uint8_t> bytes) {
  // A picture too large to be answered in reasonable time is refused from its header, before
  // its pixels are decoded.
  auto size = platform::read_image_size(bytes);
  if (!size) return command_error(std::move(size).error());
  const auto [width, height] = *size;
  if (std::string problem = platform::ocr_size_problem(width, height); !problem.empty()) {
    return command_error(std::move(problem));
  }
  auto decoded = platform::decode_image(bytes);
  if (!decoded) return command_error(std::move(decoded).error());
  // The engine is asked for only once there is a decoded picture to give it.
  auto engine = services.ocr();
  if (!engine) return command_error(std::move(engine).error());
  auto outcome = (*engine)->recognize(*decoded);
  if (!outcome) return command_error(std::move(outcome).error());
  const auto& result = *outcome;
  json words = json::array();
  for (const auto& w : result.words) {
    // The boxes are 32-bit floats. float_json keeps their short form, so 44.3f goes out as 44.3
    // and not as 44.29999923.
    words.push_back(json{{"text", w.text},
                         {"x", float_json(w.x)},
                         {"y", float_json(w.y)},
                         {"width", float_json(w.width)},
                         {"height", float_json(w.height)}});
  }
  return command_ok(json{{"text", result.text}, {"words", std::move(words)}});
}

// Each command's registration: name, mode, arguments, body. The capture commands run on the
// main thread, the screen as the user saw it when they asked; text recognition, which takes
// seconds to minutes of the processor, runs on a worker so that nothing else waits for it.
CommandRows capture_commands() {
  constexpr auto kSync = CommandMode::Sync;
  // The services are managed state: a build without them says so instead of failing later.
  auto with_services = [](CommandContext& ctx, auto&& body) -> CommandResult {
    // The services are looked up again at each call, so the table can be built before they are
    // registered.
    CaptureServices* s = ctx.state().get<CaptureServices>().get();
    return s ? body(*s) : no_services();
  };
  return {
      command<CaptureFullscreenArgs>(
          "capture_fullscreen", kSync,
          [](ArgReader& r, CaptureFullscreenArgs& a) {
            r.arg("monitorId", a.monitor_id, decode_optional_u32);
          },
          [with_services](CommandContext& ctx, CaptureFullscreenArgs a) {
            // Each row holds its own copy of with_services, because the rows outlive this
            // function. The inner lambda may refer to `ctx` and `a`, since it is run before the
            // body returns.
            return with_services(ctx, [&](CaptureServices& s) {
              return capture_fullscreen(s, *ctx.platform().monitors, a.monitor_id);
            });
          }),
      command<CaptureWindowArgs>(
          "capture_window", kSync,
          [](ArgReader& r, CaptureWindowArgs& a) { r.arg("id", a.id, decode_text); },
          [with_services](CommandContext& ctx, CaptureWindowArgs a) {
            return with_services(ctx, [&](CaptureServices& s) { return capture_window(s, a.id); });
          }),
      command<GetMonitorsArgs>("get_monitors", kSync, no_args,
                               [](CommandContext& ctx, GetMonitorsArgs) {
                                 // Needs the monitor layer only, so this command also answers in a
                                 // build without the capture services.
                                 return get_monitors(*ctx.platform().monitors);
                               }),
      command<GetOpenWindowsArgs>("get_open_windows", kSync, no_args,
                                  [with_services](CommandContext& ctx, GetOpenWindowsArgs) {
                                    return with_services(ctx, [](CaptureServices& s) {
                                      return get_open_windows(s);
                                    });
                                  }),
      command<GetMonitorPreviewsArgs>("get_monitor_previews", kSync, no_args,
                                      [with_services](CommandContext& ctx, GetMonitorPreviewsArgs) {
                                        return with_services(ctx, [&](CaptureServices& s) {
                                          return get_monitor_previews(s, *ctx.platform().monitors);
                                        });
                                      }),
      command<GetWindowThumbnailsArgs>(
          "get_window_thumbnails", kSync,
          [](ArgReader& r, GetWindowThumbnailsArgs& a) { r.arg("ids", a.ids, decode_text_list); },
          [with_services](CommandContext& ctx, GetWindowThumbnailsArgs a) {
            // The calling thread waits inside get_window_thumbnails until the workers are done, so
            // `a.ids` stays valid throughout.
            return with_services(
                ctx, [&](CaptureServices& s) { return get_window_thumbnails(s, a.ids); });
          }),
      command<SaveImageArgs>(
          "save_image", kSync,
          [](ArgReader& r, SaveImageArgs& a) {
            // The names here are the keys the caller sends, so "targetDir" must stay as it is even
            // if the field is renamed.
            r.arg("bytes", a.bytes, decode_bytes)
                .arg("targetDir", a.target_dir, decode_optional_text);
          },
          [](CommandContext&, SaveImageArgs a) { return save_image(a.bytes, a.target_dir); }),
      command<CopyToClipboardArgs>(
          "copy_to_clipboard", kSync,
          [](ArgReader& r, CopyToClipboardArgs& a) { r.arg("bytes", a.bytes, decode_bytes); },
          [](CommandContext& ctx, CopyToClipboardArgs a) {
            return copy_to_clipboard(*ctx.platform().clipboard, a.bytes);
          }),
      command<CopyTextToClipboardArgs>(
          "copy_text_to_clipboard", kSync,
          [](ArgReader& r, CopyTextToClipboardArgs& a) { r.arg("text", a.text, decode_text); },
          [](CommandContext& ctx, CopyTextToClipboardArgs a) {
            return copy_text_to_clipboard(*ctx.platform().clipboard, a.text);
          }),
      command<OcrImageArgs>(
          "ocr_image", CommandMode::Async,
          [](ArgReader& r, OcrImageArgs& a) { r.arg("bytes", a.bytes, decode_bytes); },
          [with_services](CommandContext& ctx, OcrImageArgs a) {
            // The body owns `a` by value, so the bytes behind the span that ocr_image gets stay
            // alive for the whole recognition.
            return with_services(ctx, [&](CaptureServices& s) { return ocr_image(s, a.bytes); });
          }),
  };
}

}  // namespace lumaquill::commands::capture
