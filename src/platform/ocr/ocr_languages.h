#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumaquill::platform {

// The locale that decides message languages: the first set of LC_ALL, LC_MESSAGES, LANG.
std::string messages_locale(const char* lc_all, const char* lc_messages, const char* lang);

// The Tesseract code of a locale's language ("de_DE.UTF-8" → "deu", "zh_TW" → "chi_tra");
// nothing for "C", "POSIX" or a language we do not know.
std::optional<std::string> tesseract_language(std::string_view locale);

// The languages to load: the locale's, when installed, then English ("deu", "eng").
std::vector<std::string> recognition_languages(std::string_view locale,
                                               const std::vector<std::string>& installed);

// Where the language data lives: $TESSDATA_PREFIX (or its tessdata folder), else the first of
// the Debian folders that exists.
std::filesystem::path tessdata_folder(const char* tessdata_prefix);

// The languages with a .traineddata file in `folder`, sorted.
std::vector<std::string> installed_languages(const std::filesystem::path& folder);

}  // namespace lumaquill::platform
