#include <gtest/gtest.h>
#include <omp.h>

#include <thread>
#include <vector>

#include "text/OpenMpThreadLimit.h"

namespace pictova {
namespace {

// Runs with OMP_THREAD_LIMIT=1.

struct Visit {
  int mark;
  bool onCaller;
  int level;  // nesting level the runtime knows of: 0 when it built no team
  int teamSize;
  int threadNumber;
};

TEST(OpenMpInPlaceRegionsTest, RegionsAndNestedSectionsRunOnTheCallingThreadInOrder) {
  ASSERT_TRUE(openMpRegionsRunInPlace());
  const auto caller = std::this_thread::get_id();
  std::vector<Visit> visits;
  auto visit = [&](int mark) {
    visits.push_back({mark, std::this_thread::get_id() == caller, omp_get_level(), omp_get_num_threads(), omp_get_thread_num()});
  };
  long sum = 0;

#pragma omp parallel sections num_threads(4)
  {
#pragma omp section
    visit(1);
#pragma omp section
    {
      visit(2);
      // A region opened inside a section has sections of its own; the outer ones go on after it.
#pragma omp parallel sections num_threads(2)
      {
#pragma omp section
        visit(21);
#pragma omp section
        visit(22);
      }
#pragma omp parallel for num_threads(4) reduction(+ : sum)
      for (int i = 1; i <= 100; ++i) sum += i;
      visit(23);
    }
#pragma omp section
    visit(3);
#pragma omp section
    visit(4);
  }
#pragma omp parallel num_threads(3)
  visit(5);

  std::vector<int> marks;
  for (const Visit& v : visits) {
    marks.push_back(v.mark);
    EXPECT_TRUE(v.onCaller) << v.mark;
    EXPECT_EQ(v.level, 0) << v.mark;
    EXPECT_EQ(v.teamSize, 1) << v.mark;
    EXPECT_EQ(v.threadNumber, 0) << v.mark;
  }
  EXPECT_EQ(marks, (std::vector<int>{1, 2, 21, 22, 23, 3, 4, 5}));
  EXPECT_EQ(sum, 5050);
}

}  // namespace
}  // namespace pictova
