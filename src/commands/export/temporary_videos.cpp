#include "commands/export/temporary_videos.h"

#include <memory>

namespace lumaquill::commands::exporting {

lumaquill::exporting::TemporaryVideos& temporary_videos(CommandContext& context) {
  using lumaquill::exporting::TemporaryVideos;
  if (auto held = context.state().get<TemporaryVideos>()) return *held;
  // Two first uses at once: one is kept, and both find it.
  context.state().manage(std::make_shared<TemporaryVideos>(),
                         "lumaquill::exporting::TemporaryVideos");
  return *context.state().get<TemporaryVideos>();
}

}  // namespace lumaquill::commands::exporting
