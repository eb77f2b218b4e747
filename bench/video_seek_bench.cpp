// Opening and seeking a long recording in the web view's <video> element (WebKitGTK, GStreamer),
// fragmented MP4 as the recorder writes it beside its stream copies. Make the fixtures with
// bench/fragmented_fixtures.sh, then:
//
//   bash scripts/with-display.sh bash scripts/with-pulseaudio.sh
//     build/bench/lumaquill_video_seek_bench [dir=/tmp/lq-seek] [runs=5]
//
// (one command line).
//
// Each run loads bench/video_seek.html for each file of dir in turn (a first round not counted),
// which times src set to loadedmetadata and 20 seeks (currentTime set to seeked) spread over the
// length plain.mp4 reports (less the last 3 s), and posts them here with the duration the element
// reports. Prints min / median / p95 / max in ms and the ratios of the medians to plain.mp4's;
// seeks that landed away from the time asked (past the reported end) are counted apart.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kFiles[] = {"frag.mp4", "cut.mp4", "plain.mp4", "plain_tail.mp4"};
constexpr int kSeeks = 20;
constexpr unsigned kPageTimeoutSeconds = 600;
constexpr double kLandedSlack = 0.1;  // seconds

struct Times {
  std::vector<double> open;
  std::vector<double> seek;
  std::vector<double> missed;  // times asked whose seek landed elsewhere
  std::vector<double> stuck;   // times asked whose seek never ended
  double duration = 0;         // the element's duration at loadedmetadata
  double duration_after = 0;   // and after the seeks
};

// What one page load posted, or why it did not.
struct Reply {
  std::optional<Times> times;
  std::string error;
};

struct Waiter {
  GMainLoop* loop = nullptr;
  guint timer = 0;
  Reply reply;
};

double number(JSCValue* object, const char* name) {
  JSCValue* v = jsc_value_object_get_property(object, name);
  double d = jsc_value_to_double(v);
  g_object_unref(v);
  return d;
}

std::vector<double> numbers(JSCValue* object, const char* name) {
  JSCValue* array = jsc_value_object_get_property(object, name);
  std::vector<double> out;
  const int n = static_cast<int>(number(array, "length"));
  for (int i = 0; i < n; ++i) {
    JSCValue* v = jsc_value_object_get_property_at_index(array, i);
    out.push_back(jsc_value_to_double(v));
    g_object_unref(v);
  }
  g_object_unref(array);
  return out;
}

void on_result(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* waiter = static_cast<Waiter*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (jsc_value_object_has_property(value, "error")) {
    JSCValue* e = jsc_value_object_get_property(value, "error");
    char* text = jsc_value_to_string(e);
    waiter->reply.error = text;
    g_free(text);
    g_object_unref(e);
  } else {
    Times t;
    t.open.push_back(number(value, "open"));
    t.duration = number(value, "duration");
    t.duration_after = number(value, "durationAfter");
    const std::vector<double> seeks = numbers(value, "seeks");
    const std::vector<double> landed = numbers(value, "landed");
    const std::vector<double> asked = numbers(value, "asked");
    for (size_t i = 0; i < seeks.size(); ++i) {
      if (std::fabs(landed[i]) < kLandedSlack) {
        t.seek.push_back(seeks[i]);
      } else {
        t.missed.push_back(asked[i]);
      }
    }
    t.stuck = numbers(value, "stuck");
    waiter->reply.times = std::move(t);
  }
  g_main_loop_quit(waiter->loop);
}

void on_process_lost(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  auto* waiter = static_cast<Waiter*>(data);
  waiter->reply.error = "the web process ended";
  g_main_loop_quit(waiter->loop);
}

gboolean on_timeout(gpointer data) {
  auto* waiter = static_cast<Waiter*>(data);
  waiter->reply.error = "no reply from the page";
  waiter->timer = 0;
  g_main_loop_quit(waiter->loop);
  return G_SOURCE_REMOVE;
}

// Loads the page for one video file and waits for what it posts; seeks spread over `length`
// seconds, or over the duration the element reports when it is 0.
Reply measure(WebKitWebView* view, Waiter& waiter, const std::string& page,
              const std::string& video, int seeks, double length) {
  char* src = g_filename_to_uri(video.c_str(), nullptr, nullptr);
  char* escaped = g_uri_escape_string(src, nullptr, FALSE);
  std::string uri = page + "?seeks=" + std::to_string(seeks) + "&length=" + std::to_string(length) +
                    "&src=" + escaped;
  g_free(escaped);
  g_free(src);
  waiter.reply = {};
  waiter.timer = g_timeout_add_seconds(kPageTimeoutSeconds, on_timeout, &waiter);
  webkit_web_view_load_uri(view, uri.c_str());
  g_main_loop_run(waiter.loop);
  if (waiter.timer != 0) g_source_remove(waiter.timer);
  webkit_web_view_load_uri(view, "about:blank");  // ends the player before the next file
  return waiter.reply;
}

double median(std::vector<double> xs) {
  if (xs.empty()) return NAN;
  std::sort(xs.begin(), xs.end());
  size_t n = xs.size();
  return n % 2 ? xs[n / 2] : (xs[n / 2 - 1] + xs[n / 2]) / 2;
}

// The value below which 95 % of them lie (nearest rank).
double p95(std::vector<double> xs) {
  if (xs.empty()) return NAN;
  std::sort(xs.begin(), xs.end());
  const size_t rank = static_cast<size_t>(std::ceil(0.95 * static_cast<double>(xs.size())));
  return xs[std::max<size_t>(rank, 1) - 1];
}

std::string stats(const std::vector<double>& xs) {
  if (xs.empty()) return "none";
  char line[128];
  std::snprintf(line, sizeof line, "%.1f / %.1f / %.1f / %.1f",
                *std::min_element(xs.begin(), xs.end()), median(xs), p95(xs),
                *std::max_element(xs.begin(), xs.end()));
  return line;
}

// The engine settings Lumaquill starts with (it merges the ranks with the user's own).
void tune_media_environment() {
  setenv("GST_PLUGIN_FEATURE_RANK", "x264enc:NONE,av1enc:NONE", 0);
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

void print_times(const char* what, const std::vector<double>& asked) {
  if (asked.empty()) return;
  std::printf("  %zu seeks %s, e.g. to", asked.size(), what);
  for (size_t i = 0; i < std::min<size_t>(asked.size(), 5); ++i) std::printf(" %.1f", asked[i]);
  std::printf(" s\n");
}

}  // namespace

int main(int argc, char** argv) {
  tune_media_environment();
  gtk_init(&argc, &argv);
  const std::string dir = argc > 1 ? argv[1] : "/tmp/lq-seek";
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  char* page_uri = g_filename_to_uri(LQ_BENCH_DIR "/video_seek.html", nullptr, nullptr);
  const std::string page = page_uri;
  g_free(page_uri);

  Waiter waiter;
  waiter.loop = g_main_loop_new(nullptr, FALSE);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::result", G_CALLBACK(on_result), &waiter);
  webkit_user_content_manager_register_script_message_handler(content, "result");
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  // A page kept for going back would keep its player, and its decoding, alive.
  webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(view), FALSE);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_process_lost), &waiter);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 500);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);

  // Seeks spread over the true length, which the element reports for the plain file.
  Reply probe = measure(view, waiter, page, dir + "/plain.mp4", 0, 0);
  if (!probe.times) {
    std::fprintf(stderr, "plain.mp4: %s\n", probe.error.c_str());
    return 1;
  }
  const double length = probe.times->duration;

  std::map<std::string, Times> all;
  for (int round = 0; round <= runs; ++round) {  // round 0 warms up and is not counted
    for (const char* file : kFiles) {
      Reply reply = measure(view, waiter, page, dir + "/" + file, kSeeks, length);
      if (!reply.times) {
        std::fprintf(stderr, "%s: %s\n", file, reply.error.c_str());
        return 1;
      }
      if (round == 0) continue;
      Times& t = all[file];
      t.duration = reply.times->duration;
      t.duration_after = reply.times->duration_after;
      t.open.push_back(reply.times->open[0]);
      t.seek.insert(t.seek.end(), reply.times->seek.begin(), reply.times->seek.end());
      t.missed.insert(t.missed.end(), reply.times->missed.begin(), reply.times->missed.end());
      t.stuck.insert(t.stuck.end(), reply.times->stuck.begin(), reply.times->stuck.end());
    }
  }

  std::printf(
      "<video> in WebKitGTK %u.%u.%u, %d runs of each file, %d seeks a run; ms min / "
      "median / p95 / max\n",
      webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version(), runs,
      kSeeks);
  const Times& plain = all["plain.mp4"];
  for (const char* file : kFiles) {
    const Times& t = all[file];
    std::printf("%s (duration %.1f s at loadedmetadata, %.1f s after the seeks)\n", file,
                t.duration, t.duration_after);
    std::printf("  open  %-30s x%.2f of plain\n", stats(t.open).c_str(),
                median(t.open) / median(plain.open));
    std::printf("  seek  %-30s x%.2f of plain\n", stats(t.seek).c_str(),
                median(t.seek) / median(plain.seek));
    print_times("landed elsewhere (at the reported end)", t.missed);
    print_times("never ended", t.stuck);
  }
  return 0;
}
