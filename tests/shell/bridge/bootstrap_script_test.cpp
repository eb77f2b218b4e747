#include "shell/bridge/bootstrap_script.h"

#include <gtest/gtest.h>

#include <string>

#include "base/usable_cpus.h"
#include "scoped_affinity.h"

namespace lumaquill::shell {
namespace {

// The page sizes its parallel work (the export's parts and picture workers) by the figure the
// bootstrap hands it, so it is the program's usable CPUs at the time the view is made, and every
// placeholder of the template is filled in.
TEST(BootstrapScriptTest, TheMetadataCarriesTheUsableCpus) {
  {
    testing::ScopedAffinity one(1);
    ASSERT_TRUE(one.pinned());
    const std::string script = bootstrap_script("main", "main", "key");
    EXPECT_NE(script.find("\n    cores: 1,\n"), std::string::npos);
  }
  const std::string script = bootstrap_script("main", "main", "key", "http://127.0.0.1:1/m/");
  EXPECT_NE(script.find("\n    cores: " + std::to_string(usable_cpus()) + ",\n"),
            std::string::npos);
  for (const char* placeholder :
       {"__WINDOW__", "__WEBVIEW__", "__KEY__", "__MEDIA_BASE__", "__CORES__"}) {
    EXPECT_EQ(script.find(placeholder), std::string::npos) << placeholder;
  }
}

}  // namespace
}  // namespace lumaquill::shell
