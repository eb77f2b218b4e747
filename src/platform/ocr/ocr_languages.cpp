/*
 * Decides which Tesseract languages to load and from which folder. The environment's values come
 * in as arguments, so nothing here reads them itself. A locale is picked from them and mapped to a
 * Tesseract code, which is kept only if the folder's listing has it; English closes the list in
 * every case.
 */
#include "platform/ocr/ocr_languages.h"

#include <algorithm>
#include <array>
#include <utility>

namespace lumaquill::platform {

std::string messages_locale(const char* lc_all, const char* lc_messages, const char* lang) {
  // An empty variable counts as unset. The first filled one decides alone: LC_ALL "C" beats LANG
  // "de_DE.UTF-8", and no other is tried if its language is unknown.
  for (const char* v : {lc_all, lc_messages, lang}) {
    if (v != nullptr && *v != '\0') return v;
  }
  return {};
}

std::optional<std::string> tesseract_language(std::string_view locale) {
  // "ll_TT.codeset@modifier": the language, and the territory where it picks the script.
  const std::string_view base = locale.substr(0, locale.find_first_of(".@"));
  // "pt_BR.UTF-8" is cut to "pt_BR", then split into "pt" and "BR". Without an underscore find
  // gives npos, and substr takes the whole base.
  const std::string_view language = base.substr(0, base.find('_'));
  const std::string_view territory = base.find('_') == std::string_view::npos
                                         ? std::string_view{}
                                         : base.substr(base.find('_') + 1);
  // Chinese is the one language whose territory counts. A bare "zh" or any territory not named
  // here gets the simplified script.
  if (language == "zh") {
    return (territory == "TW" || territory == "HK" || territory == "MO") ? "chi_tra" : "chi_sim";
  }
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 40> kCodes = {{
      {"ar", "ara"}, {"bg", "bul"}, {"ca", "cat"}, {"cs", "ces"}, {"da", "dan"}, {"de", "deu"},
      {"el", "ell"}, {"en", "eng"}, {"es", "spa"}, {"et", "est"}, {"fa", "fas"}, {"fi", "fin"},
      {"fr", "fra"}, {"he", "heb"}, {"hi", "hin"}, {"hr", "hrv"}, {"hu", "hun"}, {"id", "ind"},
      {"it", "ita"}, {"ja", "jpn"}, {"ko", "kor"}, {"lt", "lit"}, {"lv", "lav"}, {"nb", "nor"},
      {"nl", "nld"}, {"nn", "nor"}, {"no", "nor"}, {"pl", "pol"}, {"pt", "por"}, {"ro", "ron"},
      {"ru", "rus"}, {"sk", "slk"}, {"sl", "slv"}, {"sr", "srp"}, {"sv", "swe"}, {"th", "tha"},
      {"tr", "tur"}, {"uk", "ukr"}, {"vi", "vie"}, {"ms", "msa"},
  }};
  for (const auto& [iso, code] : kCodes) {
    if (iso == language) return std::string(code);
  }
  return std::nullopt;
}

std::vector<std::string> recognition_languages(std::string_view locale,
                                               const std::vector<std::string>& installed) {
  std::vector<std::string> out;
  auto have = [&](const std::string& code) {
    return std::find(installed.begin(), installed.end(), code) != installed.end();
  };
  // "eng" is left out here since it is added below, so "en_GB" yields one entry, not two. A
  // language without installed data is dropped.
  if (auto code = tesseract_language(locale); code && *code != "eng" && have(*code)) {
    out.push_back(*code);
  }
  // English always: screens are full of it whatever the locale. When its data is missing the
  // engine fails to load and says so.
  out.push_back("eng");
  return out;
}

std::filesystem::path tessdata_folder(const char* tessdata_prefix) {
  std::error_code ec;
  if (tessdata_prefix != nullptr && *tessdata_prefix != '\0') {
    const std::filesystem::path prefix(tessdata_prefix);
    // The variable may name the data folder or its parent. If it has no tessdata folder inside, it
    // is taken as it is, without a check that it exists.
    if (std::filesystem::is_directory(prefix / "tessdata", ec)) return prefix / "tessdata";
    return prefix;
  }
  for (const char* candidate : {"/usr/share/tesseract-ocr/5/tessdata",
                                "/usr/share/tesseract-ocr/4.00/tessdata", "/usr/share/tessdata"}) {
    if (std::filesystem::is_directory(candidate, ec)) return candidate;
  }
  // Returned even though it was not found, so that a failed load has a path to name.
  return "/usr/share/tesseract-ocr/5/tessdata";
}

std::vector<std::string> installed_languages(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  // With the error code, a folder that cannot be opened gives an end iterator and so an empty list
  // instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".traineddata") out.push_back(entry.path().stem().string());
  }
  // Directory order is unspecified; sorting makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace lumaquill::platform
