/*
 * Feeds text from memory through read_lines and compares the delivered lines and the final error
 * with a table of cases. The helper turns the asynchronous read into a plain call by running
 * GLib's default main context until the end callback has fired.
 */
#include "shell/core/line_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/glib_ptr.h"

namespace lumaquill::shell {
namespace {

struct Read {
  std::vector<std::string> lines;
  // Empty both when the text ends normally and when the line callback stops the reading.
  std::optional<std::string> error;
};

// The lines of `text` read with `max_line`, stopping after `keep` lines.
Read read_all(const std::string& text, std::size_t max_line, std::size_t keep = SIZE_MAX) {
  const GBytesPtr bytes(g_bytes_new(text.data(), text.size()));
  const GObjectPtr<GInputStream> in(g_memory_input_stream_new_from_bytes(bytes.get()));
  Read read;
  bool ended = false;
  // Both callbacks capture locals by reference, so read_all must not return before the end
  // callback sets ended.
  read_lines(
      in.get(), max_line,
      [&](std::string_view line) {
        read.lines.emplace_back(line);
        // Returning false stops the reading: with keep 2, the second line makes this 2 < 2.
        return read.lines.size() < keep;
      },
      [&](std::optional<std::string> error) {
        read.error = std::move(error);
        ended = true;
      });
  while (!ended) g_main_context_iteration(nullptr, TRUE);
  return read;
}

// The bound leaves out the line ending: with a bound of 8, "12345678" passes and "123456789"
// fails, while lines before the failure are still delivered.
TEST(LineReaderTest, LinesUpToTheirBound) {
  const std::string long_line(90'000, 'x');  // over a read's 64 KiB
  const struct {
    const char* name;
    std::string text;
    std::size_t max_line;
    std::size_t keep;
    std::vector<std::string> lines;
    std::optional<std::string> error;
  } cases[] = {
      {"plain and CR LF, a last line unended", "a\nb\r\n\nc", 8, SIZE_MAX, {"a", "b", "", "c"}, {}},
      {"a line of the bound", "12345678\nz\n", 8, SIZE_MAX, {"12345678", "z"}, {}},
      {"a line past the bound",
       "ok\n123456789\nnever\n",
       8,
       SIZE_MAX,
       {"ok"},
       "a line longer than 8 bytes"},
      {"an unended line past the bound",
       "ok\n123456789",
       8,
       SIZE_MAX,
       {"ok"},
       "a line longer than 8 bytes"},
      {"a line over several reads",
       long_line + "\nend\n",
       100'000,
       SIZE_MAX,
       {long_line, "end"},
       {}},
      {"a line over several reads past the bound",
       long_line + long_line + "\n",
       100'000,
       SIZE_MAX,
       {},
       "a line longer than 100000 bytes"},
      {"stopped by its reader", "a\nb\nc\n", 8, 2, {"a", "b"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Read read = read_all(c.text, c.max_line, c.keep);
    EXPECT_EQ(read.lines, c.lines);
    EXPECT_EQ(read.error, c.error);
  }
}

}  // namespace
}  // namespace lumaquill::shell
