#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pictova {

// A command for the running program: "edit [--window]", "copy [--window]", "open FILE...",
// "open --clipboard", "quit". The program is started first when it is not running.
struct AppCommand {
  enum class Kind { edit, copy, open, quit };
  Kind kind = Kind::edit;
  bool onlyWindow = false;
  bool fromClipboard = false;      // open: the clipboard's image instead of files
  std::vector<std::string> files;  // as given; relative to the caller's folder

  // The name of the program's action that carries the command out.
  const char* actionName() const;
};

// What the command line asks for, decided before any display is opened.
struct CommandLine {
  enum class Action { Run, Version, Help, Subcommand, Command, Invalid };

  Action action = Action::Run;
  std::string subcommand;          // "capture", "text", "beautify": programs of their own
  std::optional<AppCommand> command;  // for Command
  std::vector<std::string> rest;   // arguments after the subcommand
  std::string error;               // for Invalid

  static CommandLine parse(int argc, char** argv);
  static CommandLine parse(const std::vector<std::string>& arguments);  // without the program name
  static std::string helpText();
};

}  // namespace pictova
