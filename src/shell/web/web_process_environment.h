#pragma once

#include <string>
#include <vector>

namespace lumaquill::shell {

// The engine starts its web processes with this process's environment and gives no other way to
// reach them, so what they need is set here, before the first web view: the encoders left out of
// GStreamer's choice, the renderer and sound mixing the engine uses, and the allocator's settings.
// A value the user set is kept; the encoder ranks are added to the user's own.
void tune_web_process_environment();

// `env` (NAME=value entries, as `environ`) without what tune_web_process_environment added, for
// the programs the desktop starts for us (a browser, a file manager): they run on by themselves
// and get the user's environment, not the engine's settings.
std::vector<std::string> without_web_process_settings(const char* const* env);

}  // namespace lumaquill::shell
