// The reference for start-up and memory: the least a GTK 3 + WebKitGTK 4.1 program needs to
// show one static page, with three windows whose views share one web process (the first
// shown, two hidden), as Lumaquill's are. It prints "first-paint <ms since the epoch>
// navigation <ms since the epoch>" when the visible page reports its first contentful paint
// (with the moment its navigation started), and runs until it is killed.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><style>
  body { font: 15px sans-serif; margin: 0; background: #1d232a; color: #a6adbb; }
  header { padding: 12px 16px; background: #191e24; }
  main { padding: 16px; }
</style></head>
<body><header>Reference</header><main><p>One static page.</p></main>
<script>
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) {
      if (e.name === "first-contentful-paint") {
        window.webkit.messageHandlers.paint.postMessage(
          `${performance.timeOrigin + e.startTime} ${performance.timeOrigin}`);
      }
    }
  }).observe({ type: "paint", buffered: true });
</script></body></html>)";

void on_paint(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* text = jsc_value_to_string(value);
  double paint = 0, navigation = 0;
  if (std::sscanf(text, "%lf %lf", &paint, &navigation) == 2) {
    std::printf("first-paint %.1f navigation %.1f\n", paint, navigation);
  }
  g_free(text);
  std::fflush(stdout);
}

WebKitWebView* make_view(WebKitWebView* related) {
  if (related != nullptr) {
    return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, nullptr));
  }
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::paint", G_CALLBACK(on_paint), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "paint");
  return WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
}

}  // namespace

int main(int argc, char** argv) {
  // The same engine settings Lumaquill starts with.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  gtk_init(&argc, &argv);
  WebKitWebView* first = nullptr;
  for (int i = 0; i < 3; ++i) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    WebKitWebView* view = make_view(first);
    if (first == nullptr) first = view;
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    webkit_web_view_load_html(view, kPage, "about:blank");
    gtk_widget_show(GTK_WIDGET(view));
    if (i == 0) {
      gtk_widget_show(window);
    } else {
      gtk_widget_realize(window);
    }
  }
  gtk_main();
  return 0;
}
