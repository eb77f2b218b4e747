#pragma once

#include <glib-object.h>

#include <atomic>

namespace lumaquill::web_process {

// Adds `hook` to GStreamer's "element-added" of every bin in this process, once for `watching`
// whichever thread asks (the hook is the signal's, not a bin's), and runs `first` just before.
// False while GStreamer's bins do not exist yet in this process: ask again later.
template <typename First>
bool watch_bins_once(std::atomic<bool>& watching, GSignalEmissionHook hook, First&& first) {
  if (watching.load(std::memory_order_acquire)) return true;
  const GType bin = g_type_from_name("GstBin");
  if (bin == 0 || g_type_class_peek(bin) == nullptr) return false;
  const guint added = g_signal_lookup("element-added", bin);
  if (added == 0) return false;
  bool expected = false;
  if (watching.compare_exchange_strong(expected, true)) {
    first();
    g_signal_add_emission_hook(added, 0, hook, nullptr, nullptr);
  }
  return true;
}

}  // namespace lumaquill::web_process
