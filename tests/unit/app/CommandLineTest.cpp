/*
 * Checks how the words of a command line are sorted into commands for the running program,
 * subcommands, help, errors and plain runs. The big table pins the action together with the files,
 * text index and restart flag a command carries. Two further tests cover arguments that name no
 * command and the help text. The action table of the program is used as a cross-check: parsed
 * commands must name an action found there, and its command words must parse and appear in the
 * help.
 */
#include <gtest/gtest.h>

#include "app/AppActionTable.h"
#include "app/CommandLine.h"

namespace pictova {
namespace {

// One table covers accepted and refused lines, so each command's options sit next to the mistakes
// it must catch.
TEST(CommandLine, CommandsForTheRunningProgram) {
  using Action = CommandLine::Action;
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    std::string programAction = {};
    std::vector<std::string> files = {};
    std::string error = {};
    // Counts from zero while the user counts from one: "copy-text 5" gives 4, and no number means
    // the same as 1.
    int detectedTextIndex = 0;
    // True for commands that have nothing to do with restarting as well; in this table only
    // --no-restart clears it.
    bool restart = true;
  };
  // The first "--" ends the options, so in {"open", "--", "-odd.png", "--"} the second one is a
  // file name, and "--clipboard" after it is a file too. Without it, --help wins even behind a
  // file. An option that one command knows is still refused by another: --window works for edit
  // and copy but not for quit.
  const Case cases[] = {
      {{"edit"}, Action::Command, "edit"},
      {{"edit", "--window"}, Action::Command, "edit-window"},
      {{"copy", "-w"}, Action::Command, "copy-window"},
      {{"copy"}, Action::Command, "copy"},
      {{"quit"}, Action::Command, "quit"},
      {{"open", "a.png", "/tmp/b.jpg"}, Action::Command, "open", {"a.png", "/tmp/b.jpg"}},
      {{"open", "--", "-odd.png", "--"}, Action::Command, "open", {"-odd.png", "--"}},
      {{"open", "a.png", "--help"}, Action::Help},
      // Without files the user chooses them.
      {{"open"}, Action::Command, "open-file"},
      {{"open", "--clipboard"}, Action::Command, "open-clipboard"},
      {{"open", "-c"}, Action::Command, "open-clipboard"},
      {{"open", "--clipboard", "a.png"}, Action::Invalid, {}, {}, "open: --clipboard takes no file"},
      {{"open", "--", "--clipboard"}, Action::Command, "open", {"--clipboard"}},
      {{"open", "-x"}, Action::Invalid, {}, {}, "open: unknown option '-x'"},
      {{"open", ""}, Action::Invalid, {}, {}, "open: an empty file name"},
      {{"reopen"}, Action::Command, "reopen"},
      {{"preferences"}, Action::Command, "preferences"},
      {{"archives"}, Action::Command, "archives"},
      {{"zoom-in"}, Action::Command, "zoom-in"},
      {{"zoom-out"}, Action::Command, "zoom-out"},
      {{"zoom-to-fit"}, Action::Command, "zoom-to-fit"},
      {{"actual-size"}, Action::Command, "actual-size"},
      {{"smart-wrap"}, Action::Command, "smart-wrap"},
      {{"hide-windows"}, Action::Command, "hide-windows"},
      {{"acknowledgements"}, Action::Command, "acknowledgements"},
      {{"copy-text"}, Action::Command, "copy-detected-text", {}, {}, 0},
      {{"copy-text", "1"}, Action::Command, "copy-detected-text", {}, {}, 0},
      {{"copy-text", "5"}, Action::Command, "copy-detected-text", {}, {}, 4},
      {{"copy-text", "6"}, Action::Invalid, {}, {}, "copy-text: N is a number from 1 to 5, not '6'"},
      {{"copy-text", "0"}, Action::Invalid, {}, {}, "copy-text: N is a number from 1 to 5, not '0'"},
      {{"copy-text", "1", "2"}, Action::Invalid, {}, {}, "copy-text: unexpected argument '2'"},
      {{"factory-reset"}, Action::Command, "factory-reset", {}, {}, 0, true},
      {{"factory-reset", "--no-restart"}, Action::Command, "factory-reset", {}, {}, 0, false},
      {{"zoom-in", "2"}, Action::Invalid, {}, {}, "zoom-in: unexpected argument '2'"},
      {{"edit", "--bogus"}, Action::Invalid, {}, {}, "edit: unexpected argument '--bogus'"},
      {{"quit", "--window"}, Action::Invalid, {}, {}, "quit: unexpected argument '--window'"},
      {{"copy", "x.png"}, Action::Invalid, {}, {}, "copy: unexpected argument 'x.png'"},
      // Only the first word names a command; action names are not command words.
      {{"a.png", "edit"}, Action::Run},
      {{"open-clipboard"}, Action::Run},
      {{"capture", "--window"}, Action::Subcommand},
      {{"beautify", "in.png", "-o", "out.png"}, Action::Subcommand},
      {{}, Action::Run},
      // The bus starting the program for an action; GApplication takes the option itself.
      {{"--gapplication-service"}, Action::Run},
      {{"--gapplication-service", "a.png"}, Action::Invalid, {}, {}, "unknown option '--gapplication-service'"},
  };
  for (const auto& c : cases) {
    // Quotes around each argument keep an empty one visible in a failure message.
    std::string label;
    for (const auto& argument : c.arguments) label += "'" + argument + "' ";
    const CommandLine line = CommandLine::parse(c.arguments);
    EXPECT_EQ(line.action, c.action) << label;
    // Checked for every case, so accepted lines must leave the error empty.
    EXPECT_EQ(line.error, c.error) << label;
    if (c.action != Action::Command) {
      // Help, errors, subcommands and plain runs must not carry a command, or a caller testing
      // only for its presence could act on it.
      EXPECT_FALSE(line.command) << label;
      continue;
    }
    // ASSERT rather than EXPECT, because the lines below dereference the command.
    ASSERT_TRUE(line.command) << label;
    EXPECT_EQ(line.command->action, c.programAction) << label;
    EXPECT_EQ(line.command->files, c.files) << label;
    EXPECT_EQ(line.command->detectedTextIndex, c.detectedTextIndex) << label;
    EXPECT_EQ(line.command->restart, c.restart) << label;
    // Every command runs an action of the program.
    EXPECT_NE(findAppAction(line.command->action), nullptr) << label;
  }
}

// Covers a path with a space, an address of the program's own scheme and a file address. None of
// them is a command word, so the line counts as a plain run.
TEST(CommandLine, FilesAndAddressesWithoutACommandGoToTheRunningProgram) {
  const std::vector<std::string> arguments = {"/tmp/a b.png", "pictova://openEditor?path=file%3A%2F%2F%2Ftmp%2Fa.png",
                                              "file:///tmp/c.png"};
  const CommandLine line = CommandLine::parse(arguments);
  // No command is filled in for these; the arguments travel in rest instead.
  EXPECT_EQ(line.action, CommandLine::Action::Run);
  // They must come through unchanged and in order: the percent signs stay encoded and the space
  // does not split the path.
  EXPECT_EQ(line.rest, arguments);
}

// Starts with a few full usage lines, options included, then walks the action table so that a
// newly added command word without help text fails here.
TEST(CommandLine, HelpListsEveryCommand) {
  const std::string help = CommandLine::helpText();
  for (const char* usage : {"pictova edit --window", "pictova copy --window", "pictova open FILE...",
                            "pictova open --clipboard", "pictova copy-text [N]", "pictova factory-reset [--no-restart]",
                            "pictova quit", "pictova beautify IN -o OUT"})
    EXPECT_NE(help.find(usage), std::string::npos) << usage;
  // Every command word is in the help, and parses.
  for (const AppAction& action : appActions()) {
    // Actions without a command word cannot be typed as a command, so the help need not show them.
    if (!action.command) continue;
    EXPECT_NE(help.find(std::string("pictova ") + action.command), std::string::npos) << action.name;
    // The word is parsed alone, so each command must work without arguments: "open" falls back to
    // choosing a file and "copy-text" to the first text.
    EXPECT_EQ(CommandLine::parse({action.command}).action, CommandLine::Action::Command) << action.command;
  }
}

}  // namespace
}  // namespace pictova
