#include "app/CommandLine.h"

#include <set>

namespace pictova {
namespace {

const std::set<std::string> kSubcommands = {"capture", "text"};

}  // namespace

CommandLine CommandLine::parse(int argc, char** argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--version" || arg == "-V") {
      line.action = Action::Version;
      return line;
    }
    if (arg == "--help" || arg == "-h") {
      line.action = Action::Help;
      return line;
    }
    if (i == 1 && kSubcommands.count(arg)) {
      line.action = Action::Subcommand;
      line.subcommand = arg;
      line.rest.assign(argv + 2, argv + argc);
      return line;
    }
    if (!arg.empty() && arg[0] == '-') {
      line.action = Action::Invalid;
      line.error = "unknown option '" + arg + "'";
      return line;
    }
    line.rest.push_back(arg);  // files or pictova:// URLs handed to the running program
  }
  return line;
}

std::string CommandLine::helpText() {
  return "Usage: pictova [FILE|URL...]\n"
         "       pictova capture [--window] [--delay MS] [-o FILE|-]\n"
         "       pictova text IMAGE [--json]\n"
         "\n"
         "Without a command, starts the tray program (or hands the arguments to the one\n"
         "already running).\n"
         "\n"
         "Commands:\n"
         "  capture   select a region (or a window) and write it as PNG\n"
         "  text      print the text recognised in an image\n"
         "\n"
         "Options:\n"
         "  -h, --help     show this help and exit\n"
         "  -V, --version  show the version and exit\n";
}

}  // namespace pictova
