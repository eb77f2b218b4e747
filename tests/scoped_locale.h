#pragma once

#include <clocale>
#include <string>

namespace lumaquill::testing {

// A locale that writes "0,5", as a German desktop hands it to the program; scripts/setup.sh
// generates it.
inline constexpr const char* kDecimalCommaLocale = "de_DE.UTF-8";

// Adopts a locale for every category, as GTK's start-up adopts the user's, and restores the
// one before. ok() is false when the locale is not installed.
class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name) : saved_(std::setlocale(LC_ALL, nullptr)) {
    ok_ = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~ScopedLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string saved_;
  bool ok_ = false;
};

}  // namespace lumaquill::testing
