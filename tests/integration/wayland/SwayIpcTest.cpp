// Sway's IPC socket, spoken to by SwayIpc: the replies sway itself gives, and a command it
// refuses with its own reason.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "NestedSway.h"
#include "capture/wayland/SwayIpc.h"
#include "image/ImageEncoders.h"
#include "support/TestEnvironment.h"

#include <fstream>

namespace pictova::testing {
namespace {

// The first channel changes at x = 32 (30, then 220) and the third at y = 20 (160, then 10), so
// the four quarters all differ.
std::filesystem::path writeTwoColourPicture(const std::filesystem::path& folder) {
  auto pixels = PixelBuffer::create(64, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 64; ++x) {
      std::uint8_t* p = pixels->pixel(x, y);
      p[0] = x < 32 ? 30 : 220;
      p[1] = 90;
      p[2] = y < 20 ? 160 : 10;
      p[3] = 255;
    }
  const auto png = encodeInterlacedPNG(*pixels);
  const auto file = folder / "two-colours.png";
  // The stream is a temporary, so the file is flushed and closed by the end of this statement,
  // before sway is given the path.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  return file;
}

TEST(SwayIpcTest, SwayAnswersQueriesAndCommandsOverItsSocket) {
  // Declared before sway, so destroyed after it: the home with the background picture outlasts the
  // compositor.
  ScopedHome home;
  NestedSway sway(800, 600, writeTwoColourPicture(home.home()));
  ASSERT_TRUE(sway.ready()) << sway.error();

  std::string error;
  auto ipc = SwayIpc::connect(sway.ipcSocket(), &error);
  ASSERT_TRUE(ipc) << error;

  const auto version = ipc->request(SwayIpc::MessageType::GetVersion, "", &error);
  ASSERT_TRUE(version) << error;
  // With exceptions off, a reply that is no JSON parses to a discarded value. That is no object
  // either, so the next check fails and prints the reply.
  const auto versionJson = nlohmann::json::parse(*version, nullptr, false);
  ASSERT_TRUE(versionJson.is_object()) << *version;
  EXPECT_GE(versionJson.value("major", 0), 1);

  // Several requests on one connection, each reply its own frame.
  const auto outputs = ipc->request(SwayIpc::MessageType::GetOutputs, "", &error);
  ASSERT_TRUE(outputs) << error;
  const auto outputsJson = nlohmann::json::parse(*outputs, nullptr, false);
  // The size is checked before the first element is read below.
  ASSERT_TRUE(outputsJson.is_array() && outputsJson.size() == 1) << *outputs;
  EXPECT_EQ(outputsJson[0].value("name", ""), "X11-1");
  EXPECT_EQ(outputsJson[0]["rect"].value("width", 0), 800);

  const auto tree = ipc->request(SwayIpc::MessageType::GetTree, "", &error);
  ASSERT_TRUE(tree) << error;
  EXPECT_EQ(nlohmann::json::parse(*tree, nullptr, false).value("type", ""), "root");

  EXPECT_TRUE(ipc->runCommand("workspace number 3", &error)) << error;
  const auto workspaces = ipc->request(SwayIpc::MessageType::GetWorkspaces, "", &error);
  ASSERT_TRUE(workspaces) << error;
  // One workspace has to be both number 3 and focused; |= keeps a match when later workspaces in
  // the list do not match.
  bool focusedThree = false;
  for (const auto& workspace : nlohmann::json::parse(*workspaces, nullptr, false))
    focusedThree |= workspace.value("num", 0) == 3 && workspace.value("focused", false);
  EXPECT_TRUE(focusedThree) << *workspaces;

  // Emptied first, so that any text found afterwards comes from the refused command.
  error.clear();
  EXPECT_FALSE(ipc->runCommand("no-such-command here", &error));
  EXPECT_FALSE(error.empty());
}

TEST(SwayIpcTest, NoSocketGivesAReason) {
  ScopedHome home;
  std::string error;
  EXPECT_FALSE(SwayIpc::connect((home.home() / "sway-ipc.none.sock").string(), &error));
  EXPECT_NE(error.find("cannot connect"), std::string::npos) << error;
}

}  // namespace
}  // namespace pictova::testing
