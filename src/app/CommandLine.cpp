#include "app/CommandLine.h"

#include <set>

namespace pictova {
namespace {

const std::set<std::string> kSubcommands = {"capture", "text", "beautify"};

CommandLine invalid(std::string error) {
  CommandLine line;
  line.action = CommandLine::Action::Invalid;
  line.error = std::move(error);
  return line;
}

// The arguments after "edit", "copy", "open" or "quit".
CommandLine parseCommand(const std::string& name, const std::vector<std::string>& arguments) {
  AppCommand command;
  command.kind = name == "edit"   ? AppCommand::Kind::edit
                 : name == "copy" ? AppCommand::Kind::copy
                 : name == "open" ? AppCommand::Kind::open
                                  : AppCommand::Kind::quit;
  bool onlyFiles = false;
  for (const std::string& argument : arguments) {
    if (command.kind == AppCommand::Kind::open) {
      if (!onlyFiles && argument == "--") {
        onlyFiles = true;
      } else if (!onlyFiles && argument == "--clipboard") {
        command.fromClipboard = true;
      } else if (!onlyFiles && !argument.empty() && argument[0] == '-') {
        return invalid("open: unknown option '" + argument + "'");
      } else if (argument.empty()) {
        return invalid("open: an empty file name");
      } else {
        command.files.push_back(argument);
      }
      continue;
    }
    if ((command.kind == AppCommand::Kind::edit || command.kind == AppCommand::Kind::copy) &&
        (argument == "--window" || argument == "-w")) {
      command.onlyWindow = true;
      continue;
    }
    return invalid(name + ": unexpected argument '" + argument + "'");
  }
  if (command.kind == AppCommand::Kind::open && command.fromClipboard && !command.files.empty())
    return invalid("open: files and --clipboard together");
  if (command.kind == AppCommand::Kind::open && !command.fromClipboard && command.files.empty())
    return invalid("open: no file given");
  CommandLine line;
  line.action = CommandLine::Action::Command;
  line.subcommand = name;
  line.command = std::move(command);
  line.rest = arguments;
  return line;
}

}  // namespace

const char* AppCommand::actionName() const {
  switch (kind) {
    case Kind::edit:
      return "edit";
    case Kind::copy:
      return "copy";
    case Kind::open:
      return fromClipboard ? "open-clipboard" : "open";
    case Kind::quit:
      return "quit";
  }
  return "edit";
}

CommandLine CommandLine::parse(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return parse(arguments);
}

CommandLine CommandLine::parse(const std::vector<std::string>& arguments) {
  static const std::set<std::string> kCommands = {"edit", "copy", "open", "quit"};
  CommandLine line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (arg == "--version" || arg == "-V") {
      line.action = Action::Version;
      return line;
    }
    if (arg == "--help" || arg == "-h") {
      line.action = Action::Help;
      return line;
    }
    if (i == 0 && kSubcommands.count(arg)) {
      line.action = Action::Subcommand;
      line.subcommand = arg;
      line.rest.assign(arguments.begin() + 1, arguments.end());
      return line;
    }
    if (i == 0 && kCommands.count(arg)) {
      // "--help" anywhere still asks for the help.
      for (std::size_t j = 1; j < arguments.size(); ++j)
        if (arguments[j] == "--help" || arguments[j] == "-h") {
          line.action = Action::Help;
          return line;
        }
      return parseCommand(arg, {arguments.begin() + 1, arguments.end()});
    }
    if (!arg.empty() && arg[0] == '-') return invalid("unknown option '" + arg + "'");
    line.rest.push_back(arg);  // files or pictova:// URLs handed to the running program
  }
  return line;
}

std::string CommandLine::helpText() {
  return "Usage: pictova [FILE|URL...]\n"
         "       pictova edit [--window]\n"
         "       pictova copy [--window]\n"
         "       pictova open FILE...\n"
         "       pictova open --clipboard\n"
         "       pictova quit\n"
         "       pictova capture [--window] [--delay MS] [-o FILE|-]\n"
         "       pictova text IMAGE [--json]\n"
         "       pictova beautify IN -o OUT|- [--padding N] [--inset N] [--radius N] [--shadow N]\n"
         "                [--background ID|#RRGGBB] [--ratio R] [--watermark TEXT] [--preset NAME]\n"
         "                [--redact RULES]\n"
         "\n"
         "Without a command, starts the tray program (or hands the arguments to the one\n"
         "already running).\n"
         "\n"
         "Commands to the running program (started first when it is not running):\n"
         "  edit      select a region (or with --window a window) and open it in the editor\n"
         "  copy      select a region (or a window) and copy the finished picture\n"
         "  open      open image files in editors (--clipboard: the clipboard's image)\n"
         "  quit      quit the running program\n"
         "\n"
         "Commands of their own:\n"
         "  capture   select a region (or a window) and write it as PNG\n"
         "  text      print the text recognised in an image\n"
         "  beautify  set an image file on the editor's background and write the finished\n"
         "            picture as PNG or JPEG, without showing a window (see beautify --help)\n"
         "\n"
         "Options:\n"
         "  -h, --help     show this help and exit\n"
         "  -V, --version  show the version and exit\n";
}

}  // namespace pictova
