#include <gtest/gtest.h>

#include "app/CopyWorkflowGate.h"

namespace pictova {
namespace {

// Steps against one gate: begin (expect an id or none), or end the id of an earlier step.
TEST(CopyWorkflowGate, OneWorkflowAtATimeAndOnlyItsOwnIdReleasesIt) {
  enum class Op { begin, endFirst, endSecond, endStranger };
  struct Step {
    Op op;
    bool expectID;     // for begin
    bool activeAfter;  // the gate holds a workflow afterwards
  };
  const Step steps[] = {
      {Op::begin, true, true},         // first press
      {Op::begin, false, true},        // pressed again while it runs: refused
      {Op::endStranger, false, true},  // an id that is not the active one changes nothing
      {Op::endFirst, false, false},    // the workflow completes
      {Op::endFirst, false, false},    // a second completion is harmless
      {Op::begin, true, true},         // the next press works
      {Op::endFirst, false, true},     // the old id cannot release the new workflow
      {Op::endSecond, false, false},
  };
  CopyWorkflowGate gate;
  std::vector<Uuid> ids;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    switch (step.op) {
      case Op::begin: {
        const auto id = gate.begin();
        EXPECT_EQ(id.has_value(), step.expectID) << "step " << i;
        if (id) ids.push_back(*id);
        break;
      }
      case Op::endFirst:
        gate.end(ids.at(0));
        break;
      case Op::endSecond:
        gate.end(ids.at(1));
        break;
      case Op::endStranger:
        gate.end(Uuid::generate());
        break;
    }
    EXPECT_EQ(gate.activeID().has_value(), step.activeAfter) << "step " << i;
  }
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_NE(ids[0], ids[1]);
}

}  // namespace
}  // namespace pictova
