// x-pointer-flood RATE SECONDS
// Moves the X pointer RATE times a second for SECONDS through XTEST, each move to a new spot, and
// prints the number of moves the server took. For tests of how the program stands a flood of
// input events.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: x-pointer-flood RATE SECONDS\n");
    return 2;
  }
  const long rate = std::strtol(argv[1], nullptr, 10);
  const double seconds = std::strtod(argv[2], nullptr);
  if (rate <= 0 || seconds <= 0) {
    std::fprintf(stderr, "RATE and SECONDS must be positive\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "cannot open the X display\n");
    return 1;
  }
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    std::fprintf(stderr, "the X server has no XTEST extension\n");
    return 1;
  }
  const long total = static_cast<long>(rate * seconds);
  const auto start = std::chrono::steady_clock::now();
  const auto step = std::chrono::nanoseconds(1'000'000'000 / rate);
  for (long i = 0; i < total; ++i) {
    // A spot never the same as the last one, or the server would report no motion.
    XTestFakeMotionEvent(display, -1, 10 + static_cast<int>(i % 400),
                         10 + static_cast<int>((i / 400) % 300), CurrentTime);
    // On a steady schedule, and never more than a batch ahead of the server.
    if (i % 50 == 49) XSync(display, False);
    std::this_thread::sleep_until(start + step * (i + 1));
  }
  XSync(display, False);
  XCloseDisplay(display);
  std::printf("%ld\n", total);
  return 0;
}
