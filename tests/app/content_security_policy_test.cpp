/*
 * Compares the whole policy as one string, so adding, dropping or reordering a directive or source
 * fails here until the expected text changes too; the literals join with "; " between directives
 * and none after the last.
 */
#include "app/content_security_policy.h"

#include <gtest/gtest.h>

namespace lumaquill {
namespace {

TEST(ContentSecurityPolicyTest, ElevenDirectivesInOrder) {
  EXPECT_EQ(content_security_policy(),
            "default-src 'self'; "
            "script-src 'self'; "
            "style-src 'self' 'unsafe-inline'; "
            "img-src 'self' asset: asset://localhost data: blob:; "
            "media-src 'self' asset: asset://localhost blob:; "
            "font-src 'self' data:; "
            "connect-src 'self' blob: data: ipc: ipc://localhost asset: asset://localhost; "
            "worker-src 'self' blob:; "
            "object-src 'none'; "
            "base-uri 'self'; "
            "frame-ancestors 'none'");
}

}  // namespace
}  // namespace lumaquill
