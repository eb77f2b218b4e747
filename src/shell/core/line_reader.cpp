/*
 * Splits a stream into lines with asynchronous GLib reads, one at a time. A heap-allocated Lines
 * carries the progress: read_more releases it to GLib as callback data, and on_read takes it back,
 * hands out complete lines, then starts the next read or finishes through end.
 */
#include "shell/core/line_reader.h"

#include <array>
#include <memory>
#include <utility>

#include "base/glib_ptr.h"

namespace lumaquill::shell {
namespace {

struct Lines {
  GObjectPtr<GInputStream> in;
  std::size_t max_line;
  OnLine on_line;
  OnLinesEnd on_end;
  std::string pending;  // the start of a line not ended yet
  std::array<char, 64 * 1024> chunk{};
};

void read_more(std::unique_ptr<Lines> lines);

void end(std::unique_ptr<Lines> lines, std::optional<std::string> error) {
  // Moved out first, so that the stream reference and buffers are already released when the
  // callback runs.
  const OnLinesEnd on_end = std::move(lines->on_end);
  lines.reset();
  on_end(std::move(error));
}

void on_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Lines> lines(static_cast<Lines*>(data));
  GError* raw = nullptr;
  const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &raw);
  const GErrorPtr error(raw);
  if (n < 0) return end(std::move(lines), std::string(error ? error->message : "read failed"));
  if (n == 0) {
    // A last line without its '\n' is a line too.
    if (!lines->pending.empty()) lines->on_line(lines->pending);
    return end(std::move(lines), std::nullopt);
  }
  std::string_view got(lines->chunk.data(), static_cast<std::size_t>(n));
  for (std::size_t newline; (newline = got.find('\n')) != std::string_view::npos;) {
    // Leaves the newline in `got`, so the check after the loop fails too and reports the error.
    // With max_line 10, 6 bytes pending and a newline at 5, 11 exceeds 10 here and at least 12
    // does below.
    if (lines->pending.size() + newline > lines->max_line) break;
    lines->pending.append(got.substr(0, newline));
    got.remove_prefix(newline + 1);
    std::string line = std::exchange(lines->pending, {});
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!lines->on_line(line)) return end(std::move(lines), std::nullopt);
  }
  if (lines->pending.size() + got.size() > lines->max_line) {
    return end(std::move(lines),
               "a line longer than " + std::to_string(lines->max_line) + " bytes");
  }
  lines->pending.append(got);
  read_more(std::move(lines));
}

void read_more(std::unique_ptr<Lines> lines) {
  // Read out before the call, because release() empties `lines` and the order in which arguments
  // are evaluated is unspecified.
  GInputStream* in = lines->in.get();
  char* buffer = lines->chunk.data();
  const std::size_t size = lines->chunk.size();
  g_input_stream_read_async(in, buffer, size, G_PRIORITY_DEFAULT, nullptr, on_read,
                            lines.release());
}

}  // namespace

void read_lines(GInputStream* in, std::size_t max_line, OnLine on_line, OnLinesEnd on_end) {
  auto lines = std::make_unique<Lines>();
  lines->in.reset(G_INPUT_STREAM(g_object_ref(in)));
  lines->max_line = max_line;
  lines->on_line = std::move(on_line);
  lines->on_end = std::move(on_end);
  read_more(std::move(lines));
}

}  // namespace lumaquill::shell
