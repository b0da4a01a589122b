/*
 * Builds a temporary folder with a shell script that appends its arguments to a record, and a PNG
 * for the compositor's background. The constructor sets script_ last, so the object is ready only
 * if the steps before it were reached. The record appears with the first press, and lines()
 * rereads it from the start each time, which lets waitForLines() poll it.
 */
#include "RecordingCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "image/ImageEncoders.h"
#include "image/PixelBuffer.h"
#include "support/TestProcesses.h"

namespace pictova::testing {

RecordingCommand::RecordingCommand() {
  char folder[] = "/tmp/pictova-keys.XXXXXX";
  if (!mkdtemp(folder)) return;
  folder_ = folder;
  // mkdtemp gives the folder mode 0700, which would keep the compositor's user out.
  chmod(folder, 0755);
  const auto bin = folder_ / "bin with 'odd' \"name\"; $HOME, `id`";
  record_ = folder_ / "out" / "presses";
  std::error_code failed;
  std::filesystem::create_directory(bin, failed);
  std::filesystem::create_directory(record_.parent_path(), failed);
  if (failed) return;
  chmod(bin.c_str(), 0755);
  chmod(record_.parent_path().c_str(), 0777);  // the compositor's user writes here
  const auto script = bin / "record press";
  // The record's path stands in single quotes here, so it lies outside the oddly named folder,
  // whose own quotes would end them. "$*" joins the arguments with spaces: from-test and copy
  // become "from-test copy".
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << record_.string() << "'\n";
  chmod(script.c_str(), 0755);

  // Corners of different colours, as NestedSway wants.
  auto pixels = PixelBuffer::create(32, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      std::uint8_t* p = pixels->pixel(x, y);
      p[0] = std::uint8_t(x * 8);
      p[1] = std::uint8_t(y * 8);
      p[2] = 90;
      p[3] = 255;
    }
  const auto png = encodeInterlacedPNG(*pixels);
  background_ = folder_ / "background.png";
  std::ofstream(background_, std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  script_ = script;
}

RecordingCommand::~RecordingCommand() {
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

DesktopCommand RecordingCommand::command() const { return *DesktopCommand::fromWords({script_.string(), "from-test"}); }

std::vector<std::string> RecordingCommand::lines() const {
  std::ifstream in(record_);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> RecordingCommand::waitForLines(std::size_t count) const {
  // A timeout is not reported: the caller gets the lines there are and compares them.
  pollUntil([&] { return lines().size() >= count; }, 10.0);
  return lines();
}

}  // namespace pictova::testing
