/*
 * Narrows a fixed table of hardware encoders down to those that pass three tests, and remembers
 * the outcome for later checks. Detection reads vendor ids from the DRM folder, turns them into
 * words and matches these against the table, then runs a trial encode for each candidate left.
 * CodecCatalog wraps this: detect() stores a successful list under a mutex, and check() answers
 * from the stored list, running detect() itself if none is stored.
 */
#include "video/recorder/encoder_detection.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <system_error>

namespace lumaquill::video::recorder {
namespace {

namespace fs = std::filesystem;

struct HardwareEncoder {
  const char* id;
  const char* name;
  std::array<std::string_view, 2> vendor_words;  // an empty one is none
};

// Row order is the order in which hardware encoders are offered. Each id is both searched for in
// FFmpeg's list and passed to -c:v by the probe.
const std::array<HardwareEncoder, 3> kHardwareEncoders{{
    {"h264_nvenc", "NVIDIA (NVENC)", {"nvidia", ""}},
    {"h264_amf", "AMD (AMF)", {"amd", "radeon"}},
    {"h264_qsv", "Intel (QSV)", {"intel", ""}},
}};

// ASCII is enough: no other character lower-cases into one of the vendor words.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Maps a PCI vendor id to a word that must also appear in kHardwareEncoders, or the adapter
// matches no row. "0x10DE" is lowered to "0x10de", gives "nvidia" and so selects h264_nvenc.
const char* vendor_word(std::string pci_id) {
  pci_id = lower(pci_id);
  while (!pci_id.empty() && (pci_id.back() == '\n' || pci_id.back() == ' ')) pci_id.pop_back();
  if (pci_id == "0x10de") return "nvidia";
  if (pci_id == "0x1002") return "amd";
  if (pci_id == "0x8086") return "intel";
  return nullptr;
}

}  // namespace

nlohmann::json codec_options_json(const std::vector<CodecOption>& options) {
  auto out = nlohmann::json::array();
  for (const auto& o : options) out.push_back({{"id", o.id}, {"name", o.name}});
  return out;
}

std::vector<CodecOption> codec_options(std::string_view encoders_text,
                                       std::string_view adapter_text, const EncoderWorks& works) {
  const std::string adapters = lower(adapter_text);
  std::vector<CodecOption> options{{std::string(kSoftwareEncoder), "CPU (libx264)"}};
  for (const auto& e : kHardwareEncoders) {
    const bool vendor =
        std::any_of(e.vendor_words.begin(), e.vendor_words.end(),
                    [&](std::string_view w) { return !w.empty() && contains(adapters, w); });
    // The text tests come first because works() may start a process and wait seconds for it.
    if (vendor && contains(encoders_text, e.id) && works(e.id)) options.push_back({e.id, e.name});
  }
  return options;
}

std::string graphics_adapters(const fs::path& drm_folder) {
  std::error_code ec;
  std::vector<fs::path> cards;
  // With the error code nothing throws here: a missing folder yields no cards, and a failed step
  // ends the loop with those found so far.
  for (fs::directory_iterator it(drm_folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with("card")) cards.push_back(it->path());
  }
  // Directory order is unspecified; sorting keeps the text the same from run to run.
  std::sort(cards.begin(), cards.end());
  std::vector<std::string> words;
  for (const auto& card : cards) {
    std::ifstream in(card / "device" / "vendor");
    std::string id;
    if (!std::getline(in, id)) continue;
    const char* word = vendor_word(id);
    // Two cards of one vendor add a single word.
    if (word && std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
  }
  std::string text;
  for (const auto& w : words) text += w + "\n";
  return text;
}

bool encoder_works(platform::process::Command ffmpeg, const std::string& encoder,
                   std::chrono::milliseconds limit) {
  for (const char* a : {"-hide_banner", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                        "color=c=black:s=256x256:r=30", "-frames:v", "1", "-c:v"}) {
    ffmpeg.arg(a);
  }
  // The encoder name must come right after the list's closing -c:v, whose value it is.
  ffmpeg.arg(encoder).arg("-f").arg("null").arg("-");
  const auto run = platform::process::run_to_end(std::move(ffmpeg), limit);
  return run && !run->timed_out && run->status.code == 0;
}

Result<std::vector<CodecOption>> detect_codecs(const platform::ProgramLookup& lookup,
                                               const fs::path& drm_folder) {
  auto ffmpeg = lookup();
  if (!ffmpeg) return Error{std::move(ffmpeg).error()};
  ffmpeg->arg("-hide_banner").arg("-encoders");
  // Its exit status says nothing we need: without a list no hardware encoder is found.
  const auto listed = platform::process::run_to_end(std::move(*ffmpeg));
  if (!listed) return Error{listed.error()};
  return codec_options(listed->output, graphics_adapters(drm_folder), [&](const std::string& id) {
    // Each probe needs a fresh command, as the first was moved away. A failed lookup here only
    // rules out this encoder.
    auto probe = lookup();
    return probe && encoder_works(std::move(*probe), id);
  });
}

CodecCatalog::CodecCatalog(Detect detect) : detect_(std::move(detect)) {
  if (!detect_)
    detect_ = [](const platform::ProgramLookup& lookup) { return detect_codecs(lookup); };
}

Result<std::vector<CodecOption>> CodecCatalog::detect(const platform::ProgramLookup& lookup) {
  // Detection runs child processes for a while; the lock is held only to store its outcome.
  auto detected = detect_(lookup);
  if (detected) {
    // A failed detection leaves the earlier list in place.
    std::lock_guard lock(mutex_);
    offered_ = *detected;
  }
  return detected;
}

Result<void> CodecCatalog::check(const std::string& codec, const platform::ProgramLookup& lookup) {
  if (codec == kSoftwareEncoder) return Ok{};
  std::optional<std::vector<CodecOption>> offered;
  {
    // Copied out in its own scope because detect() locks the same non-recursive mutex and would
    // deadlock if called with it held.
    std::lock_guard lock(mutex_);
    offered = offered_;
  }
  if (!offered) {
    auto detected = detect(lookup);
    if (!detected) return Error{std::move(detected).error()};
    offered = std::move(*detected);
  }
  // A codec absent from a remembered list is refused without detecting again; only a new detect()
  // call can change that.
  const bool found = std::any_of(offered->begin(), offered->end(),
                                 [&](const CodecOption& o) { return o.id == codec; });
  if (!found) return Error{"Video encoder \"" + codec + "\" is not available on this machine"};
  return Ok{};
}

}  // namespace lumaquill::video::recorder
