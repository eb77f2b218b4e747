/*
 * Takes a snapshot of the sound server's default output, default input and recordable sources,
 * blocking the caller under a single deadline. A snapshot builds a Session, connects, asks for the
 * names of the defaults, resolves them to devices and then lists the sources. PulseAudio answers
 * through callbacks, so a request passes a pointer to a local result, and wait() turns the main
 * loop until the callbacks have filled it. Failures travel as text: before the default names are
 * known they end the snapshot, later ones stay with the device or list they concern.
 */
#include "platform/audio/pulse_audio_devices.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <pulse/sample.h>

#include <bit>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace lumaquill::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kHost = "PulseAudio";
constexpr std::string_view kTimedOut = "timed out waiting for the sound server";

struct MainloopFree {
  void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
struct ContextFree {
  void operator()(pa_context* context) const {
    // Dropping the reference alone does not promise an end to the connection, since others may
    // hold one, so it is disconnected first.
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
};

// An empty name means that the server has no such default; snapshot() and default_device() test
// for it.
struct ServerFacts {
  std::string default_sink, default_source;
};

// What one source lookup gave: the device, no such source, or an error text.
struct SourceLookup {
  std::optional<AudioDevice> device;
  std::optional<std::string> error;
};

AudioDevice to_device(const pa_source_info& info) {
  AudioDevice device;
  if (info.name) device.name = info.name;
  // PulseAudio sets this index to PA_INVALID_INDEX for a source that does not belong to a sink,
  // such as a real microphone.
  device.monitor = info.monitor_of_sink != PA_INVALID_INDEX;
  if (info.description && *info.description) device.description = info.description;
  // The config holds either the numbers or a text saying why there are none, so a source with a
  // broken format still appears in the list.
  if (pa_sample_spec_valid(&info.sample_spec)) {
    const char* format = pa_sample_format_to_string(info.sample_spec.format);
    device.config = AudioConfig{.format = pulse_format_name(format ? format : "invalid"),
                                .sample_rate = info.sample_spec.rate,
                                .channels = info.sample_spec.channels};
  } else {
    device.config = std::string("invalid sample format, rate or channel count");
  }
  return device;
}

// One connection with a deadline for everything done on it.
class Session {
 public:
  // The clock starts here, not at connect(), and is not reset between requests. With 2000 ms, a
  // connection that takes 1500 ms leaves 500 ms for the lookups that follow.
  explicit Session(std::chrono::milliseconds timeout)
      : deadline_(Clock::now() + timeout), loop_(pa_mainloop_new()) {}

  // Nothing when connected, else why not.
  std::optional<std::string> connect() {
    if (!loop_) return "could not create the PulseAudio main loop";
    context_.reset(pa_context_new(pa_mainloop_get_api(loop_.get()), "Lumaquill"));
    if (!context_) return "could not create the PulseAudio context";
    // No autospawn: a report must not start a sound server as a side effect.
    if (pa_context_connect(context_.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      return error_text();
    }
    // Connecting only begins above and goes on while the loop turns. The wait ends on failure as
    // well as on READY, so the state has to be read again afterwards to tell the two apart.
    const bool in_time = run_until([&] {
      const pa_context_state_t state = pa_context_get_state(context_.get());
      return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!in_time) return std::string(kTimedOut);
    if (pa_context_get_state(context_.get()) != PA_CONTEXT_READY) return error_text();
    return std::nullopt;
  }

  std::variant<ServerFacts, std::string> server() {
    ServerFacts facts;
    // The lambdas handed to PulseAudio capture nothing, because they must convert to plain C
    // function pointers; the result comes in through `data` instead. They run inside the loop's
    // dispatch on this same thread, so no lock is needed.
    auto on_info = [](pa_context*, const pa_server_info* info, void* data) {
      auto& out = *static_cast<ServerFacts*>(data);
      if (!info) return;
      // A std::string must not be built from a null pointer, so a missing name becomes an empty
      // one.
      auto text = [](const char* s) { return std::string(s ? s : ""); };
      out = {text(info->default_sink_name), text(info->default_source_name)};
    };
    if (auto error = wait(pa_context_get_server_info(context_.get(), on_info, &facts))) {
      return *error;
    }
    return facts;
  }

  // The monitor source of the sink `sink`: nothing when there is no such sink.
  std::variant<std::optional<std::string>, std::string> monitor_of(const std::string& sink) {
    struct Out {
      std::optional<std::string> monitor;
      std::optional<std::string> error;
    } out;
    auto on_sink = [](pa_context* c, const pa_sink_info* info, int eol, void* data) {
      auto& o = *static_cast<Out*>(data);
      // A negative `eol` marks a failed lookup. PA_ERR_NOENTITY just says that no sink has this
      // name, so it leaves both fields empty and the caller gets "nothing" rather than an error.
      if (eol < 0 && pa_context_errno(c) != PA_ERR_NOENTITY)
        o.error = pa_strerror(pa_context_errno(c));
      if (info && info->monitor_source_name) o.monitor = info->monitor_source_name;
    };
    if (auto error =
            wait(pa_context_get_sink_info_by_name(context_.get(), sink.c_str(), on_sink, &out))) {
      return *error;
    }
    if (out.error) return *out.error;
    return out.monitor;
  }

  // Leaves both fields empty when no source has this name. A failure of the request itself, such
  // as a timeout, and one reported to the callback both end up in `error`, so callers should test
  // that before `device`.
  SourceLookup source(const std::string& name) {
    SourceLookup out;
    auto on_source = [](pa_context* c, const pa_source_info* info, int eol, void* data) {
      auto& o = *static_cast<SourceLookup*>(data);
      if (eol < 0 && pa_context_errno(c) != PA_ERR_NOENTITY)
        o.error = pa_strerror(pa_context_errno(c));
      if (info) o.device = to_device(*info);
    };
    if (auto error = wait(
            pa_context_get_source_info_by_name(context_.get(), name.c_str(), on_source, &out))) {
      out.error = *error;
    }
    return out;
  }

  std::variant<std::vector<AudioDevice>, std::string> sources() {
    struct Out {
      std::vector<AudioDevice> devices;
      std::optional<std::string> error;
    } out;
    auto on_source = [](pa_context* c, const pa_source_info* info, int eol, void* data) {
      auto& o = *static_cast<Out*>(data);
      // The callback runs once per source with `eol` at 0 and then once more with a null `info` to
      // close the list. No name was asked for, so "no entity" is not excused here as it is in the
      // named lookups.
      if (eol < 0) o.error = pa_strerror(pa_context_errno(c));
      if (info) o.devices.push_back(to_device(*info));
    };
    if (auto error = wait(pa_context_get_source_info_list(context_.get(), on_source, &out))) {
      return *error;
    }
    if (out.error) return *out.error;
    // The move is needed because `out.devices` is a member, which a plain return would copy.
    return std::move(out.devices);
  }

 private:
  std::string error_text() const { return pa_strerror(pa_context_errno(context_.get())); }

  bool context_failed() const { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_.get())); }

  // Runs the loop until `done()`; false when the deadline passed first or the loop broke.
  bool run_until(const std::function<bool()>& done) {
    // `done` is tested before the clock, so an answer that has already arrived counts even when
    // the deadline has just passed. Once it has passed, later requests give up without polling,
    // which keeps a whole snapshot within one timeout.
    while (!done()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - Clock::now());
      if (left.count() <= 0) return false;
      // One turn of the loop is prepare, poll and dispatch, in that order. The time limit is in
      // microseconds, so 2000 ms left is passed as 2,000,000, and poll sleeps no longer than that.
      if (pa_mainloop_prepare(loop_.get(), static_cast<int>(left.count())) < 0 ||
          pa_mainloop_poll(loop_.get()) < 0 || pa_mainloop_dispatch(loop_.get()) < 0) {
        return false;
      }
    }
    return true;
  }

  // Waits for `op` to finish; nothing when it did, else the error text.
  std::optional<std::string> wait(pa_operation* op) {
    // PulseAudio returns no operation when it could not even send the request; the reason is then
    // in the context's error code.
    if (!op) return error_text();
    const bool in_time = run_until(
        [&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING || context_failed(); });
    // A cancelled operation calls back no more, so the caller's result may go out of scope.
    if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);
    pa_operation_unref(op);
    // A lost connection is checked before the deadline, so that the user sees the server's own
    // reason instead of a timeout.
    if (context_failed()) return error_text();
    if (!in_time) return std::string(kTimedOut);
    return std::nullopt;
  }

  // The order of these members matters: they are destroyed in reverse, so the context goes before
  // the main loop whose API it uses.
  Clock::time_point deadline_;
  std::unique_ptr<pa_mainloop, MainloopFree> loop_;
  std::unique_ptr<pa_context, ContextFree> context_;
};

// A default device: none when unnamed or missing, a config error when the lookup failed.
std::optional<AudioDevice> default_device(Session& session, const std::string& name) {
  if (name.empty()) return std::nullopt;
  SourceLookup found = session.source(name);
  // The device is kept with its name and the error as its config, so a failed lookup does not look
  // like a missing device.
  if (found.error) return AudioDevice{.name = name, .config = *found.error};
  return found.device;
}

class PulseAudioDevices final : public AudioDevices {
 public:
  explicit PulseAudioDevices(std::chrono::milliseconds timeout) : timeout_(timeout) {}

  AudioDeviceSnapshot snapshot() override {
    AudioDeviceSnapshot snapshot;
    snapshot.host = kHost;
    Session session(timeout_);
    if (auto error = session.connect()) {
      // `inputs` carries either the list or an error text. Without a connection nothing else can
      // be asked, so the default devices stay unset.
      snapshot.inputs = *error;
      return snapshot;
    }
    auto server = session.server();
    if (auto* error = std::get_if<std::string>(&server)) {
      snapshot.inputs = *error;
      return snapshot;
    }
    const ServerFacts& facts = std::get<ServerFacts>(server);

    if (!facts.default_sink.empty()) {
      // The loopback takes two lookups: from the sink's name to its monitor's name, then from that
      // to the source. A sink that has vanished in between, or has no monitor, leaves
      // `default_output` unset.
      auto monitor = session.monitor_of(facts.default_sink);
      if (auto* error = std::get_if<std::string>(&monitor)) {
        // The monitor's name is unknown; the sink's says which device failed.
        snapshot.default_output = AudioDevice{.name = facts.default_sink, .config = *error};
      } else if (const auto& name = std::get<std::optional<std::string>>(monitor)) {
        snapshot.default_output = default_device(session, *name);
      }
    }
    snapshot.default_input = default_device(session, facts.default_source);
    // With no microphone PulseAudio makes a monitor the default source; that is no input.
    if (snapshot.default_input && snapshot.default_input->monitor) snapshot.default_input.reset();
    // A failure here replaces just the list; the defaults found above are still reported.
    snapshot.inputs = session.sources();
    return snapshot;
  }

 private:
  std::chrono::milliseconds timeout_;
};

}  // namespace

std::unique_ptr<AudioDevices> make_pulse_audio_devices(std::chrono::milliseconds timeout) {
  return std::make_unique<PulseAudioDevices>(timeout);
}

std::string pulse_format_name(std::string_view pulse_name) {
  // On a little-endian machine "s16le" is found below and becomes "i16", while "s16be" matches no
  // entry and is returned unchanged.
  const std::string_view native = std::endian::native == std::endian::little ? "le" : "be";
  const std::pair<std::string, std::string_view> familiar[] = {
      {"u8", "u8"},
      {"s16" + std::string(native), "i16"},
      {"s32" + std::string(native), "i32"},
      {"float32" + std::string(native), "f32"},
  };
  for (const auto& [pulse, ours] : familiar) {
    if (pulse_name == pulse) return std::string(ours);
  }
  return std::string(pulse_name);
}

}  // namespace lumaquill::platform
