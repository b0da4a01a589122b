#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pictova {

// A command for the running program ("edit [--window]", "open FILE...", "open --clipboard",
// "zoom-in", "quit", ...; the full list is the action table). The program is started first when
// it is not running.
struct AppCommand {
  std::string action;              // the name of the program's action that carries it out
  std::vector<std::string> files;  // "open": as given, relative to the caller's folder
  int detectedTextIndex = 0;       // "copy-detected-text": 0 is the newest
  bool restart = true;             // "factory-reset": start again afterwards
};

// What the command line asks for, decided before any display is opened.
struct CommandLine {
  enum class Action { Run, Version, Help, Subcommand, Command, Invalid };

  Action action = Action::Run;
  std::string subcommand;             // "capture", "text", "beautify": programs of their own
  std::optional<AppCommand> command;  // for Command
  std::vector<std::string> rest;      // arguments after the subcommand
  std::string error;                  // for Invalid

  static CommandLine parse(int argc, char** argv);
  static CommandLine parse(const std::vector<std::string>& arguments);  // without the program name
  static std::string helpText();
};

}  // namespace pictova
