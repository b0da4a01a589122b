#include <gtest/gtest.h>

#include "EditorPageFixture.h"

namespace pictova::testing {
namespace {

TEST_F(EditorPageTest, EditorReadyEchoesTheShellGenerationAndTheCaptureIsConfirmed) {
  auto ready = page_->findEvent("editorReady");
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->payload.value("shellGenerationID", ""), shellGeneration_);

  const std::string generation = loadCapture(patternCapture(), 600, 400, 7);
  auto decoded = page_->findEvent("webImageDecoded");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->payload["generationID"], generation);
  auto captured = page_->findEvent("captureReady");
  ASSERT_TRUE(captured);
  EXPECT_EQ(captured->payload["generationID"], generation);
  EXPECT_EQ(captured->payload["outputRevision"], 7);
  EXPECT_EQ(captured->payload["documentSerial"], 0);
  EXPECT_EQ(page_->requestCount("pictova-capture://capture/" + generation), 1);

  auto version = evaluate("window.PictovaEditor.currentDocumentVersion();");
  EXPECT_EQ(version["generationID"], generation);
  EXPECT_EQ(version["outputRevision"], 7);
  EXPECT_EQ(version["documentSerial"], 0);
}

}  // namespace
}  // namespace pictova::testing
