#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumaquill::shell {

// Called with each line, without its '\n' (nor a '\r' before it); false reads no more.
using OnLine = std::function<bool(std::string_view line)>;
// Called once at the end: nothing when the stream ended or a line said to stop, else why the
// reading stopped ("a line longer than N bytes", a read error). No line comes after it.
using OnLinesEnd = std::function<void(std::optional<std::string> error)>;

// Reads `in` line by line on the thread's main context, holding at most `max_line` bytes of a
// line: a peer that never ends its line is stopped there, not buffered without end.
void read_lines(GInputStream* in, std::size_t max_line, OnLine on_line, OnLinesEnd on_end);

}  // namespace lumaquill::shell
