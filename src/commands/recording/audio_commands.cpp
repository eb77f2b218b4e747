/*
 * Lists microphones, meters one before a recording, and mutes the microphone or system sound.
 * Preview and recording share one set of captures in the recorder state, guarded by its audio
 * mutex. The preview functions check the recorder's phase under that mutex, so they leave a
 * running recording's captures alone. Levels and errors from the preview go out as events through
 * the attached host.
 */
#include "commands/recording/audio_commands.h"

#include "audio/audio_capture.h"

namespace lumaquill::commands::recording {
namespace {

using video::recorder::RecorderPhase;
using video::recorder::VideoRecorderState;

constexpr auto kAsync = CommandMode::Async;

// Sets one of two shared atomic flags, chosen by `system`, whatever phase the recorder is in. The
// mutex keeps the flag pointers steady while one is picked; the console line is left out when no
// host is attached.
CommandResult store_muted(VideoRecorderState& state, bool system, bool muted) {
  auto& audio = state.audio();
  std::lock_guard lock(audio.mutex);
  (system ? audio.sys_muted : audio.mic_muted)->store(muted);
  if (const auto host = state.host()) {
    host->console().out(std::string(system ? "Sys" : "Mic") +
                        " muted: " + (muted ? "true" : "false") + "\n");
  }
  return command_ok();
}

}  // namespace

CommandResult audio_devices_answer(const platform::AudioDeviceSnapshot& snapshot) {
  const auto* inputs = std::get_if<std::vector<platform::AudioDevice>>(&snapshot.inputs);
  // The snapshot holds either the device list or an error text, so a failed listing is reported as
  // an error and not as an empty array.
  if (!inputs) return command_error(std::get<std::string>(snapshot.inputs));
  const std::optional<std::string> default_name =
      snapshot.default_input ? snapshot.default_input->name : std::nullopt;
  auto devices = nlohmann::json::array();
  for (const auto& device : *inputs) {
    // Devices without a name cannot be asked for later, so they are skipped along with monitors.
    // Past this line the name is set, so with no default input known the comparison below marks no
    // device as default.
    if (!device.name || device.monitor) continue;
    // The name is what a recording asks for; the description is what a person recognises.
    devices.push_back({{"name", *device.name},
                       {"is_default", device.name == default_name},
                       {"description", device.description.value_or(*device.name)}});
  }
  return command_ok(std::move(devices));
}

CommandResult start_audio_preview(VideoRecorderState& state,
                                  const std::optional<std::string>& device) {
  const auto& captures = state.backends().audio_captures;
  auto& audio = state.audio();
  // Under the audio mutex: a recording that starts after this check ends the preview itself.
  std::lock_guard lock(audio.mutex);
  // A running recording makes this a success that does nothing, so the caller sees no error.
  if (state.phase() != RecorderPhase::Idle) return command_ok();
  // The old preview ends before the checks that can fail, so an error from here on leaves no
  // preview running.
  audio::stop_audio_captures(audio);
  if (!captures) return command_error("audio capture is not available in this build");
  // The callbacks hold their own share of the host, which keeps it alive as long as they exist. If
  // none is attached now, levels and errors of this preview are dropped, even if a host is
  // attached later.
  const auto host = state.host();
  auto started = audio::start_audio_capture(
      audio, *captures, *state.backends().clock,
      {.role = platform::AudioRole::Mic,
       .device = device,
       .paused = std::make_shared<std::atomic<bool>>(true),  // meters, never records
       .on_level =
           [host](float level) {
             if (host) host->emit("mic-level", audio::mic_level_payload(level));
           },
       .on_error =
           [host](const std::string& role, const std::string& error) {
             if (host) host->emit("audio-error", audio::audio_error_payload(role, error));
           }});
  if (!started) return command_error(std::move(started).error());
  return command_ok();
}

void stop_audio_preview(VideoRecorderState& state) {
  auto& audio = state.audio();
  std::lock_guard lock(audio.mutex);
  // Outside Idle the captures belong to the recording, and stopping them here would cut its sound.
  // The phase is read under the mutex for the same reason as in the start.
  if (state.phase() != RecorderPhase::Idle) return;
  audio::stop_audio_captures(audio);
}

CommandRows audio_commands() {
  return {
      command<GetAudioDevicesArgs>("get_audio_devices", kAsync, no_args,
                                   [](CommandContext& context, GetAudioDevicesArgs) {
                                     // A device lister is made for each call, so the answer
                                     // reflects the devices present now.
                                     return audio_devices_answer(
                                         context.platform().make_audio_devices()->snapshot());
                                   }),
      command<StartAudioPreviewArgs>(
          "start_audio_preview", kAsync,
          [](ArgReader& r, StartAudioPreviewArgs& a) {
            r.state(a.state).arg("deviceName", a.device_name, decode_optional_text);
          },
          [](CommandContext&, StartAudioPreviewArgs a) {
            return start_audio_preview(*a.state, a.device_name);
          }),
      command<StopAudioPreviewArgs>(
          "stop_audio_preview", kAsync,
          [](ArgReader& r, StopAudioPreviewArgs& a) { r.state(a.state); },
          [](CommandContext&, StopAudioPreviewArgs a) {
            stop_audio_preview(*a.state);
            return command_ok();
          }),
      command<SetMicMutedArgs>(
          "set_mic_muted", kAsync,
          [](ArgReader& r, SetMicMutedArgs& a) {
            r.state(a.state).arg("muted", a.muted, decode_flag);
          },
          [](CommandContext&, SetMicMutedArgs a) { return store_muted(*a.state, false, a.muted); }),
      command<SetSysMutedArgs>(
          "set_sys_muted", kAsync,
          [](ArgReader& r, SetSysMutedArgs& a) {
            r.state(a.state).arg("muted", a.muted, decode_flag);
          },
          [](CommandContext&, SetSysMutedArgs a) { return store_muted(*a.state, true, a.muted); }),
  };
}

}  // namespace lumaquill::commands::recording
