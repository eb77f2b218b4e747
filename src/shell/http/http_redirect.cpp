/*
 * Decides what follows one response from its arguments alone. It keeps no state, so the caller has
 * to carry the current URL and the count of hops from one response to the next.
 */
#include "shell/http/http_redirect.h"

#include "shell/http/http_uri.h"
#include "shell/http/url_scope.h"

namespace lumaquill::shell {

RedirectPlan plan_redirect(int status, std::string_view method,
                           const std::optional<std::string>& location, std::string_view current_url,
                           unsigned hops_done, unsigned max_hops,
                           const std::vector<std::string>& patterns) {
  const bool redirect =
      status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
  if (!redirect || !location || max_hops == 0) return std::nullopt;
  // With max_hops 10, hops_done 9 still allows a tenth hop, and a redirect met at 10 fails.
  if (hops_done >= max_hops) {
    return Error{"too many redirects (more than " + std::to_string(max_hops) + ") for url (" +
                 std::string(current_url) + ")"};
  }
  auto base = parse_http_uri(current_url);
  GUriPtr next = base ? resolve_http_uri(base->get(), *location) : nullptr;
  if (!next) return Error{"invalid redirect location: " + *location};
  const std::string url = uri_text(next.get());
  if (!url_in_scope(url, patterns)) return Error{scope_refusal(url)};

  RedirectFollow follow{url, std::string(method), false};
  // As browsers do: 303 turns every method but HEAD into GET, 301 and 302 turn POST into GET;
  // 307 and 308 repeat the request as it was.
  if ((status == 303 && method != "HEAD") ||
      ((status == 301 || status == 302) && method == "POST")) {
    follow.method = "GET";
    follow.drop_body = true;
  }
  return follow;
}

}  // namespace lumaquill::shell
