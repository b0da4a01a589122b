/*
 * Checks that with a thread limit above one, parallel regions and sections get teams of the
 * requested size and that each section runs exactly once. The counters are atomic because sections
 * may run on different threads.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>

#include "text/OpenMpThreadLimit.h"

namespace pictova {
namespace {

// Runs with OMP_THREAD_LIMIT=4: regions must reach the runtime and get real teams.

TEST(OpenMpRuntimeRegionsTest, RegionsAboveALimitOfOneGetTheRuntimesTeams) {
  ASSERT_FALSE(openMpRegionsRunInPlace());
  std::atomic<int> teamSize{0};
#pragma omp parallel num_threads(2)
  {
    if (omp_get_thread_num() == 0) teamSize = omp_get_num_threads();
  }
  EXPECT_EQ(teamSize, 2);

  std::atomic<int> runs[4] = {0, 0, 0, 0};
  std::atomic<int> largestTeam{0};
#pragma omp parallel sections num_threads(2)
  {
#pragma omp section
    {
      ++runs[0];
      // Load and store are separate steps here, which is enough because no other section writes
      // this value.
      largestTeam = std::max(largestTeam.load(), omp_get_num_threads());
    }
#pragma omp section
    ++runs[1];
#pragma omp section
    ++runs[2];
#pragma omp section
    ++runs[3];
  }
  for (auto& count : runs) EXPECT_EQ(count, 1);
  EXPECT_EQ(largestTeam, 2);
}

}  // namespace
}  // namespace pictova
