#pragma once

#include <span>
#include <string_view>

namespace pictova {

// One command of the running program: a GApplication action (exported on the session bus as
// "app.<name>"), the status menu item that activates it, and the command line that hands it over.
struct AppAction {
  const char* name;           // the action's name
  const char* parameterType;  // GVariant type string; nullptr: none
  const char* command;        // the command-line word ("pictova <command>"); several actions may share one
  const char* usage;          // the command line's arguments, for the help
  const char* summary;        // one line for the help
};

// Every action of the program, in the order of the help.
std::span<const AppAction> appActions();
// The action of that name; nullptr when there is none.
const AppAction* findAppAction(std::string_view name);

}  // namespace pictova
