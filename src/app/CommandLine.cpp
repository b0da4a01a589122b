/*
 * Turns the program's arguments into one CommandLine value; nothing is carried out here. The first
 * word decides the path: a subcommand keeps its arguments unparsed for its own parser, a command
 * word becomes an AppCommand, and other words are collected as files or URLs unless they look like
 * options. The table behind appActions() serves both the recognition of command words and the help
 * text, so a command added there appears in both. Errors are returned as a value with the Invalid
 * action and a message, not thrown.
 */
#include "app/CommandLine.h"

#include <set>

#include "app/AppActionTable.h"

namespace pictova {
namespace {

// Recognised only as the first argument, before the command words. The help text lists them by
// hand, so a new one must be added there too.
const std::set<std::string> kSubcommands = {"capture", "text", "beautify"};

CommandLine invalid(std::string error) {
  CommandLine line;
  line.action = CommandLine::Action::Invalid;
  line.error = std::move(error);
  return line;
}

bool isCommandWord(const std::string& word) {
  // Some actions have no command word; the null test must come first, as a string cannot be
  // compared with a null pointer.
  for (const AppAction& action : appActions())
    if (action.command && word == action.command) return true;
  return false;
}

// "open FILE...", "open --clipboard" or "open" alone (choose the files).
std::optional<std::string> parseOpen(const std::vector<std::string>& arguments, AppCommand& command) {
  // Set by the first "--"; after it every argument that is not empty is a file name, so "open --
  // -c" opens a file called "-c".
  bool onlyFiles = false;
  bool clipboard = false;
  for (const std::string& argument : arguments) {
    if (!onlyFiles && argument == "--") {
      onlyFiles = true;
    } else if (!onlyFiles && (argument == "--clipboard" || argument == "-c")) {
      clipboard = true;
    } else if (!onlyFiles && !argument.empty() && argument[0] == '-') {
      return "open: unknown option '" + argument + "'";
    } else if (argument.empty()) {
      return std::string("open: an empty file name");
    } else {
      command.files.push_back(argument);
    }
  }
  // Checked after the loop so that the order does not matter: "-c a.png" and "a.png -c" are both
  // refused.
  if (clipboard && !command.files.empty()) return std::string("open: --clipboard takes no file");
  // The three forms become three different actions: the clipboard, a choice of files when none was
  // named, or the files given.
  command.action = clipboard ? "open-clipboard" : command.files.empty() ? "open-file" : "open";
  return std::nullopt;
}

// "copy-text [N]": N from 1 (the newest) to 5.
std::optional<std::string> parseCopyText(const std::vector<std::string>& arguments, AppCommand& command) {
  if (arguments.size() > 1) return "copy-text: unexpected argument '" + arguments[1] + "'";
  // The index counts from 0 while the user counts from 1: "1" gives 0 and "5" gives 4. Without N
  // it stays 0, the newest. "10" is refused by its length, before its first digit could pass as 1.
  command.detectedTextIndex = 0;
  if (!arguments.empty()) {
    const std::string& n = arguments[0];
    if (n.size() != 1 || n[0] < '1' || n[0] > '5') return "copy-text: N is a number from 1 to 5, not '" + n + "'";
    command.detectedTextIndex = n[0] - '1';
  }
  return std::nullopt;
}

// The arguments after a command word.
CommandLine parseCommand(const std::string& word, const std::vector<std::string>& arguments) {
  AppCommand command;
  // The word is the action's name unless a branch below replaces it, as "open", "copy-text" and
  // the --window forms do.
  command.action = word;
  std::optional<std::string> error;
  if (word == "open") {
    error = parseOpen(arguments, command);
  } else if (word == "copy-text") {
    command.action = "copy-detected-text";
    error = parseCopyText(arguments, command);
  } else {
    for (const std::string& argument : arguments) {
      if ((word == "edit" || word == "copy") && (argument == "--window" || argument == "-w")) {
        // Built from the word, not from the current action, so giving the flag twice still yields
        // "edit-window". The other commands accept no window flag and end in the error below.
        command.action = word + "-window";
      } else if (word == "factory-reset" && argument == "--no-restart") {
        command.restart = false;
      } else {
        error = word + ": unexpected argument '" + argument + "'";
        break;
      }
    }
  }
  if (error) return invalid(*error);
  CommandLine line;
  line.action = CommandLine::Action::Command;
  line.subcommand = word;
  line.command = std::move(command);
  line.rest = arguments;
  return line;
}

}  // namespace

CommandLine CommandLine::parse(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return parse(arguments);
}

// The order of the tests matters. A first word such as "capture" returns before a later --help is
// looked at, so "capture --help" reaches the subcommand's own help. After a file name, --help and
// --version still win, and the files collected so far are not used.
CommandLine CommandLine::parse(const std::vector<std::string>& arguments) {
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
    if (i == 0 && isCommandWord(arg)) {
      // "--help" anywhere still asks for the help.
      for (std::size_t j = 1; j < arguments.size(); ++j)
        if (arguments[j] == "--help" || arguments[j] == "-h") {
          line.action = Action::Help;
          return line;
        }
      // --version has no such exception: "open --version" is refused by parseOpen() as an unknown
      // option.
      return parseCommand(arg, {arguments.begin() + 1, arguments.end()});
    }
    // Started by the session bus (the D-Bus service file) to carry out an action: GApplication
    // takes the option, and no command line reaches the program, so no window shows.
    if (arg == "--gapplication-service" && arguments.size() == 1) return line;
    // Has to follow the known options above, which also start with a dash. An empty argument is no
    // option and is passed on in rest.
    if (!arg.empty() && arg[0] == '-') return invalid("unknown option '" + arg + "'");
    line.rest.push_back(arg);  // files or pictova:// URLs handed to the running program
  }
  // Reached with no arguments or with files and URLs only; the action is then still the one a new
  // CommandLine starts with.
  return line;
}

std::string CommandLine::helpText() {
  std::string text =
      "Usage: pictova [FILE|URL...]\n"
      "       pictova COMMAND [ARGUMENTS]\n"
      "       pictova capture [--window] [--delay MS] [-o FILE|-]\n"
      "       pictova text IMAGE [--json]\n"
      "       pictova beautify IN -o OUT|- [--padding N] [--inset N] [--radius N] [--shadow N]\n"
      "                [--background ID|#RRGGBB] [--ratio R] [--watermark TEXT] [--preset NAME]\n"
      "                [--redact RULES]\n"
      "\n"
      "Without a command, starts the tray program (or hands the arguments to the one\n"
      "already running). Started with nothing at all, it shows its preferences (at launch\n"
      "unless \"Don't show this window at launch\" is ticked).\n"
      "\n"
      "Commands to the running program (started first when it is not running); each is also\n"
      "the action app.pictova.Pictova of the same name on the session bus:\n";
  for (const AppAction& action : appActions()) {
    if (!action.command) continue;
    std::string usage = std::string("pictova ") + action.command;
    if (*action.usage) usage += std::string(" ") + action.usage;
    // Summaries line up at column 36: two spaces of indent and 34 for the usage. A usage of 20
    // characters gets 14 spaces; one of 34 or more puts its summary on the next line, indented by
    // 36. action.usage must not be null; an empty string means no arguments.
    if (usage.size() < 34) usage.resize(34, ' ');
    else usage += "\n" + std::string(36, ' ');
    text += "  " + usage + action.summary + "\n";
  }
  text +=
      "\n"
      "Commands of their own:\n"
      "  capture   select a region (or a window) and write it as PNG\n"
      "  text      print the text recognised in an image\n"
      "  beautify  set an image file on the editor's background and write the finished\n"
      "            picture as PNG or JPEG, without showing a window (see beautify --help)\n"
      "\n"
      "Options:\n"
      "  -h, --help     show this help and exit\n"
      "  -V, --version  show the version and exit\n"
      "\n"
      "Environment:\n"
      "  PICTOVA_BACKEND  how the screen is read: x11, wlroots (a wlroots compositor's screen\n"
      "                   copies) or portal (the desktop portal); when unset, Wayland sessions use\n"
      "                   the first of the two Wayland ways their desktop offers, others X11\n";
  return text;
}

}  // namespace pictova
