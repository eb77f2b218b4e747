/*
 * Binds five command names to the recorder's functions. Each row pairs a reader, which fills the
 * argument struct from the call, with a body that works on the shared recorder state the reader
 * put there. Every row is asynchronous, and each body except that of stop turns the recorder's
 * result into the command's answer through command_outcome.
 */
#include "commands/recording/recording_commands.h"

namespace lumaquill::commands::recording {
namespace {

using namespace video::recorder;

constexpr auto kAsync = CommandMode::Async;

// One generic function serves the four commands that take nothing but the state: `auto& a` makes
// it a template, and each row settles its type by the argument struct it names, which must have a
// member called `state`.
void read_state(ArgReader& r, auto& a) { r.state(a.state); }

}  // namespace

CommandRows recording_commands() {
  return {
      command<StartRecordingArgs>(
          "start_recording", kAsync,
          [](ArgReader& r, StartRecordingArgs& a) {
            auto& o = a.options;
            // `target` alone goes through a decoder that is not an optional one. The quoted names
            // are the keys the caller sends, so they have to stay as they are when a C++ field is
            // renamed.
            r.state(a.state)
                .arg("target", o.target, decode_text)
                .arg("id", o.id, decode_optional_text)
                .arg("windowId", o.window_id, decode_optional_u64)
                .arg("fps", o.fps, decode_optional_u64)
                .arg("warmup", o.warmup, decode_optional_flag)
                .arg("micDevice", o.mic_device, decode_optional_text)
                .arg("enableMic", o.enable_mic, decode_optional_flag)
                .arg("enableSys", o.enable_sys, decode_optional_flag)
                .arg("captureCursor", o.capture_cursor, decode_optional_flag)
                .arg("webcamDevice", o.webcam_device, decode_optional_text)
                .arg("enableWebcam", o.enable_webcam, decode_optional_flag)
                .arg("videoCodec", o.video_codec, decode_optional_text)
                .arg("videoOutputDir", o.video_output_dir, decode_optional_text);
          },
          [](CommandContext&, StartRecordingArgs a) {
            return command_outcome(start_video_record(*a.state, a.options));
          }),
      command<StopRecordingArgs>("stop_recording", kAsync, read_state,
                                 [](CommandContext&, StopRecordingArgs a) {
                                   // Nothing the stop returns reaches the answer, which is a plain
                                   // ok.
                                   stop_video_record(*a.state);
                                   return command_ok();
                                 }),
      command<PauseRecordingArgs>("pause_recording", kAsync, read_state,
                                  [](CommandContext&, PauseRecordingArgs a) {
                                    return command_outcome(pause_video_record(*a.state));
                                  }),
      command<ResumeRecordingArgs>("resume_recording", kAsync, read_state,
                                   [](CommandContext&, ResumeRecordingArgs a) {
                                     return command_outcome(resume_video_record(*a.state));
                                   }),
      command<ConfirmRecordingArgs>("confirm_recording", kAsync, read_state,
                                    [](CommandContext&, ConfirmRecordingArgs a) {
                                      return command_outcome(confirm_video_record(*a.state));
                                    }),
  };
}

}  // namespace lumaquill::commands::recording
