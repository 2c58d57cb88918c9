// Linked into the tests that run whole conversions once for each way of collapsing
// descriptions (CTest names the way in the environment). On a way this build or this
// processor lacks the program would take another and prove nothing: the tests end at
// once with the status CTest counts as skipped, and say why.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "tbbs/collapse.h"
#include "testing/seam.h"

namespace {

// The status CTest counts as skipped (SKIP_RETURN_CODE in CMakeLists.txt).
constexpr int kSkipped = 77;

class CollapseWayEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* setting = std::getenv(testing_support::kCollapseWayVariable);
    if (setting == nullptr) return;
    const std::string_view named = setting;
    for (const auto& [name, way] :
         {std::pair{"portable", tbbs::CollapseWay::kPortable},
          std::pair{"sse2", tbbs::CollapseWay::kSse2}, std::pair{"avx2", tbbs::CollapseWay::kAvx2},
          std::pair{"avx512", tbbs::CollapseWay::kAvx512}}) {
      if (named != name) continue;
      if (!tbbs::way_available(way)) {
        std::printf("Skipped: this build or this processor has no %s way\n", name);
        std::fflush(stdout);
        std::exit(kSkipped);
      }
      tbbs::use_way(way);  // for what the test does in its own process too
      return;
    }
    ADD_FAILURE() << testing_support::kCollapseWayVariable << " names no way: " << named;
  }
};

[[maybe_unused]] const ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new CollapseWayEnvironment);

}  // namespace
