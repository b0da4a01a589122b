#include <gtest/gtest.h>

#include "app/CommandLine.h"

namespace pictova {
namespace {

TEST(CommandLine, CommandsForTheRunningProgram) {
  using Action = CommandLine::Action;
  using Kind = AppCommand::Kind;
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    Kind kind = Kind::edit;
    bool onlyWindow = false;
    std::vector<std::string> files = {};
    std::string error = {};
  };
  const Case cases[] = {
      {{"edit"}, Action::Command, Kind::edit},
      {{"edit", "--window"}, Action::Command, Kind::edit, true},
      {{"copy", "-w"}, Action::Command, Kind::copy, true},
      {{"copy"}, Action::Command, Kind::copy},
      {{"quit"}, Action::Command, Kind::quit},
      {{"open", "a.png", "/tmp/b.jpg"}, Action::Command, Kind::open, false, {"a.png", "/tmp/b.jpg"}},
      {{"open", "--", "-odd.png", "--"}, Action::Command, Kind::open, false, {"-odd.png", "--"}},
      {{"open", "a.png", "--help"}, Action::Help},
      {{"open"}, Action::Invalid, Kind::edit, false, {}, "open: no file given"},
      {{"open", "-x"}, Action::Invalid, Kind::edit, false, {}, "open: unknown option '-x'"},
      {{"open", ""}, Action::Invalid, Kind::edit, false, {}, "open: an empty file name"},
      {{"edit", "--bogus"}, Action::Invalid, Kind::edit, false, {}, "edit: unexpected argument '--bogus'"},
      {{"quit", "--window"}, Action::Invalid, Kind::edit, false, {}, "quit: unexpected argument '--window'"},
      {{"copy", "x.png"}, Action::Invalid, Kind::edit, false, {}, "copy: unexpected argument 'x.png'"},
      // Only the first word names a command.
      {{"a.png", "edit"}, Action::Run},
      {{"capture", "--window"}, Action::Subcommand},
      {{"beautify", "in.png", "-o", "out.png"}, Action::Subcommand},
      {{}, Action::Run},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& argument : c.arguments) label += "'" + argument + "' ";
    const CommandLine line = CommandLine::parse(c.arguments);
    EXPECT_EQ(line.action, c.action) << label;
    EXPECT_EQ(line.error, c.error) << label;
    if (c.action != Action::Command) {
      EXPECT_FALSE(line.command) << label;
      continue;
    }
    ASSERT_TRUE(line.command) << label;
    EXPECT_EQ(line.command->kind, c.kind) << label;
    EXPECT_EQ(line.command->onlyWindow, c.onlyWindow) << label;
    EXPECT_EQ(line.command->files, c.files) << label;
  }
}

TEST(CommandLine, OpenTheClipboardTakesNoFiles) {
  struct Case {
    std::vector<std::string> arguments;
    std::string actionName;  // empty: refused
    std::string error = {};
  };
  const Case cases[] = {
      {{"open", "--clipboard"}, "open-clipboard"},
      {{"open", "--clipboard", "a.png"}, "", "open: files and --clipboard together"},
      {{"open", "--", "--clipboard"}, "open"},  // a file of that name
      {{"open", "a.png"}, "open"},
  };
  for (const auto& c : cases) {
    const CommandLine line = CommandLine::parse(c.arguments);
    EXPECT_EQ(line.error, c.error) << c.arguments.back();
    if (c.actionName.empty()) {
      EXPECT_EQ(line.action, CommandLine::Action::Invalid);
      continue;
    }
    ASSERT_TRUE(line.command) << c.arguments.back();
    EXPECT_EQ(line.command->actionName(), c.actionName);
  }
}

TEST(CommandLine, FilesAndAddressesWithoutACommandGoToTheRunningProgram) {
  const std::vector<std::string> arguments = {"/tmp/a b.png", "pictova://openEditor?path=file%3A%2F%2F%2Ftmp%2Fa.png",
                                              "file:///tmp/c.png"};
  const CommandLine line = CommandLine::parse(arguments);
  EXPECT_EQ(line.action, CommandLine::Action::Run);
  EXPECT_EQ(line.rest, arguments);
}

TEST(CommandLine, HelpListsEveryCommand) {
  const std::string help = CommandLine::helpText();
  for (const char* usage : {"pictova edit [--window]", "pictova copy [--window]", "pictova open FILE...", "pictova open --clipboard",
                            "pictova quit",
                            "pictova beautify IN -o OUT"})
    EXPECT_NE(help.find(usage), std::string::npos) << usage;
}

}  // namespace
}  // namespace pictova
