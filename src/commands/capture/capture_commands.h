#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/capture/capture_services.h"
#include "commands/command.h"
#include "platform/clipboard/clipboard.h"
#include "platform/monitors/monitor_layer.h"

namespace lumaquill {

struct CaptureFullscreenArgs {
  std::optional<std::uint32_t> monitor_id;
};
struct CaptureWindowArgs {
  std::string id;
};
struct GetMonitorsArgs {};
struct GetOpenWindowsArgs {};
struct GetMonitorPreviewsArgs {};
struct GetWindowThumbnailsArgs {
  std::vector<std::string> ids;
};
struct SaveImageArgs {
  std::vector<std::uint8_t> bytes;
  std::optional<std::string> target_dir;
};
struct CopyToClipboardArgs {
  std::vector<std::uint8_t> bytes;
};
struct CopyTextToClipboardArgs {
  std::string text;
};
struct OcrImageArgs {
  std::vector<std::uint8_t> bytes;
};

}  // namespace lumaquill

namespace lumaquill::commands::capture {

// The screenshot commands, registered for the command table.
CommandRows capture_commands();

// A monitor's `id`: X11 has no monitor handles, so the id is a 32-bit FNV-1a hash of the
// monitor's name (its RandR output), which stays the same while the monitor is plugged in and
// whatever its position; a monitor without a name is hashed by its geometry.
std::uint32_t monitor_id(const platform::Monitor& monitor);

// Whether a title is empty once Unicode white space is removed from both ends.
bool blank_title(std::string_view utf8);

// The command bodies, with what they use passed in.
CommandResult get_monitors(platform::MonitorLayer& monitors);
CommandResult get_open_windows(CaptureServices& services);
CommandResult capture_fullscreen(CaptureServices& services, platform::MonitorLayer& monitors,
                                 std::optional<std::uint32_t> monitor);
CommandResult capture_window(CaptureServices& services, const std::string& id);
CommandResult get_monitor_previews(CaptureServices& services, platform::MonitorLayer& monitors);
CommandResult get_window_thumbnails(CaptureServices& services, const std::vector<std::string>& ids);
CommandResult save_image(std::span<const std::uint8_t> bytes,
                         const std::optional<std::string>& target_dir);
CommandResult copy_to_clipboard(platform::Clipboard& clipboard,
                                std::span<const std::uint8_t> bytes);
CommandResult copy_text_to_clipboard(platform::Clipboard& clipboard, const std::string& text);
CommandResult ocr_image(CaptureServices& services, std::span<const std::uint8_t> bytes);

// Sizes and settings the pickers and screenshots are made with.
inline constexpr std::uint32_t kPreviewWidth = 300;
inline constexpr int kPreviewJpegQuality = 75;
inline constexpr std::size_t kPreviewReserve = 30'720;
inline constexpr std::size_t kMonitorPngReserve = 2'097'152;
inline constexpr std::size_t kWindowPngReserve = 512'000;

}  // namespace lumaquill::commands::capture
