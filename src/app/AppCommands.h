#pragma once

#include <functional>
#include <vector>

#include "app/CommandLine.h"
#include "foundation/WeakGuard.h"

typedef struct _GtkApplication GtkApplication;
typedef struct _GApplicationCommandLine GApplicationCommandLine;
typedef struct _GSimpleAction GSimpleAction;
typedef struct _GVariant GVariant;

namespace pictova {

class AppServices;
class ShellController;

// The program's commands as GApplication actions, which GApplication exports on the session
// bus: those of the action table ("edit", "copy-window", "open" with an array of absolute paths,
// "open-url" with a pictova:// address or a file, "zoom-in", "quit", ...). The status menu activates them, and the command lines that later
// starts hand over ("pictova edit", "pictova open FILE...") run the same actions. Main thread
// only.
class AppCommands {
 public:
  AppCommands(GtkApplication* application, AppServices& services, ShellController& shell, std::function<void()> quit);
  ~AppCommands();  // the actions go with it
  AppCommands(const AppCommands&) = delete;
  AppCommands& operator=(const AppCommands&) = delete;

  // Carries out a command line of this start or of a later one; returns its exit status, or,
  // for "open", answers the caller once every file has gone to an editor or been refused.
  int handleCommandLine(GApplicationCommandLine* commandLine);

 private:
  static void onActivate(GSimpleAction* action, GVariant* parameter, void* self);
  void activate(const char* name, GVariant* parameter);
  void openFromCommandLine(GApplicationCommandLine* commandLine, const std::vector<std::string>& files);

  GtkApplication* application_;
  AppServices& services_;
  ShellController& shell_;
  std::function<void()> quit_;
  std::vector<const char*> actionNames_;
  WeakGuard guard_;  // last: invalidated first
};

}  // namespace pictova
