#pragma once

#include <string>
#include <vector>

namespace pictova {

// What the command line asks for, decided before any display is opened.
struct CommandLine {
  enum class Action { Run, Version, Help, Subcommand, Invalid };

  Action action = Action::Run;
  std::string subcommand;          // "capture", "text", ...
  std::vector<std::string> rest;   // arguments after the subcommand
  std::string error;               // for Invalid

  static CommandLine parse(int argc, char** argv);
  static std::string helpText();
};

}  // namespace pictova
