#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace lumaquill::shell {

// Where a redirect leads, when it is to be followed.
struct RedirectFollow {
  std::string url;
  std::string method;
  bool drop_body = false;  // the next request goes without the body (and its type)
};

// What to do with one response: deliver it as it is (nothing to follow), follow it, or fail
// with an error text. Every hop is checked against the URL patterns again; `hops_done` redirects
// have been followed so far, at most `max_hops` may be; with `max_hops` 0 none is followed
// and the redirect response itself is the answer.
using RedirectPlan = Result<std::optional<RedirectFollow>>;
RedirectPlan plan_redirect(int status, std::string_view method,
                           const std::optional<std::string>& location, std::string_view current_url,
                           unsigned hops_done, unsigned max_hops,
                           const std::vector<std::string>& patterns);

}  // namespace lumaquill::shell
