#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "PageHarness.h"
#include "foundation/Uuid.h"
#include "support/TestEnvironment.h"

namespace pictova::testing {

// A shell page that posted "editorReady", ready for captures. Helpers drive it the way the
// editor does: payloads as compact JSON in "void window.PictovaEditor.<call>(...)".
class EditorPageTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Registers the PNG under a new generation's capture URL and sends loadCapture.
  // Returns the generation.
  std::string sendCapture(const std::vector<std::uint8_t>& png, double width, double height,
                          std::uint64_t revision, const nlohmann::json& extra = nlohmann::json::object());
  // sendCapture and wait for "captureReady".
  std::string loadCapture(const std::vector<std::uint8_t>& png, double width, double height,
                          std::uint64_t revision = 1, const nlohmann::json& extra = nlohmann::json::object());
  void call(const std::string& function, const nlohmann::json& payload);
  nlohmann::json evaluate(const std::string& script);
  // Waits for "renderReady" of that generation and revision and returns its payload.
  nlohmann::json waitForRender(const std::string& generation, std::uint64_t revision);
  nlohmann::json exportState();
  // Defines window.__test with pointer and key helpers that address image points.
  void installInputHelpers();
  // A pointer press, moves and release from one image point to another.
  void drag(double x1, double y1, double x2, double y2);
  void click(double x, double y);
  void key(const std::string& key, const std::string& code = "", const std::string& modifiers = "{}");
  // Waits until the page has painted its current document (no revision involved).
  void settle();

  static nlohmann::json defaultPayloadExtras();

  std::unique_ptr<ScopedHome> home_;
  std::unique_ptr<PageHarness> page_;
  std::string shellGeneration_;
  std::string generation_;
};

// A 600×400 test capture: a colourful fine pattern on the left half and black text on white on
// the right half.
std::vector<std::uint8_t> patternCapture(int width = 600, int height = 400);

}  // namespace pictova::testing
