#pragma once

// Which H.264 encoders a recording may use: the software one always, a hardware one when
// FFmpeg lists it, a graphics adapter of its vendor is installed and a one-frame encode with it
// succeeds (FFmpeg builds list vendor encoders whether or not the machine can run them).

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/process/child_process.h"
#include "platform/programs/external_programs.h"

namespace lumaquill::video::recorder {

inline constexpr std::string_view kSoftwareEncoder = "libx264";

// One encoder the UI may offer: FFmpeg's name for it and its label.
struct CodecOption {
  std::string id;
  std::string name;
  bool operator==(const CodecOption&) const = default;
};

// {"id", "name"} each, in list order.
nlohmann::json codec_options_json(const std::vector<CodecOption>& options);

// Whether FFmpeg can really encode with the named encoder here.
using EncoderWorks = std::function<bool(const std::string& id)>;

// The offered encoders, software first, then NVIDIA, AMD and Intel. `encoders_text` is FFmpeg's
// encoder list, searched as printed; `adapter_text` names the graphics adapters in any case.
// `works` is asked only about encoders that pass both other tests.
std::vector<CodecOption> codec_options(std::string_view encoders_text,
                                       std::string_view adapter_text, const EncoderWorks& works);

inline const std::filesystem::path kDrmFolder = "/sys/class/drm";

// The vendors of the graphics adapters under `drm_folder` (card*/device/vendor), one lower-case
// word a line ("nvidia", "amd", "intel"); other vendors are left out. Empty when none is found.
std::string graphics_adapters(const std::filesystem::path& drm_folder = kDrmFolder);

// A one-frame encode of a black picture with `encoder`, killed after `limit`; it works only when
// FFmpeg exits with 0.
bool encoder_works(platform::process::Command ffmpeg, const std::string& encoder,
                   std::chrono::milliseconds limit = std::chrono::seconds(10));

// FFmpeg's encoder list, the adapters under `drm_folder` and a probe of each candidate. Fails
// only when FFmpeg cannot be looked up (with the lookup's text) or started.
Result<std::vector<CodecOption>> detect_codecs(
    const platform::ProgramLookup& lookup, const std::filesystem::path& drm_folder = kDrmFolder);

// The encoders last detected, shared by the UI's query and the start of a recording.
class CodecCatalog {
 public:
  using Detect = std::function<Result<std::vector<CodecOption>>(const platform::ProgramLookup&)>;
  // `detect` stands in for the real detection (tests).
  explicit CodecCatalog(Detect detect = {});

  // Detects now and remembers the list when detection succeeds.
  Result<std::vector<CodecOption>> detect(const platform::ProgramLookup& lookup);
  // The software encoder is always fine; another only when offered by the remembered list,
  // detected first when there is none yet.
  Result<void> check(const std::string& codec, const platform::ProgramLookup& lookup);

 private:
  Detect detect_;
  std::mutex mutex_;
  std::optional<std::vector<CodecOption>> offered_;
};

}  // namespace lumaquill::video::recorder
