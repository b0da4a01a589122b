/*
 * Registers the table's actions on the application and carries them out, whether they come from
 * the bus, the menu or a command line. An activation reaches activate() through one shared signal
 * handler, and a chain of name comparisons passes it on to the shell or a service.
 * handleCommandLine parses the caller's arguments and activates the same actions, except for
 * "open", which goes straight to the file opener so that the caller can be told about each refused
 * file. Answers about files may arrive later, so those callbacks hold either a guard or a shared
 * reply.
 */
#include "app/AppCommands.h"

#include <gtk/gtk.h>

#include <cstring>
#include <memory>

#include "app/AppActionTable.h"
#include "app/AppServices.h"
#include "app/ClipboardImageOpener.h"
#include "app/Editor.h"
#include "app/ImageFileOpener.h"
#include "app/SystemHandOff.h"
#include "app/ShellController.h"
#include "editor/AlertPresenter.h"
#include "foundation/Log.h"

namespace pictova {
namespace {

// Keeps the caller of "pictova open" waiting until every file has an answer (the last holder
// lets go); the caller exits with 1 when any file was refused.
class OpenReply {
 public:
  // Takes its own reference, because the file answers may come after handleCommandLine has
  // returned.
  explicit OpenReply(GApplicationCommandLine* commandLine)
      : commandLine_(G_APPLICATION_COMMAND_LINE(g_object_ref(commandLine))) {}
  // The status has to be set before the reference goes: GIO lets a waiting caller finish once the
  // last reference to its command line is dropped.
  ~OpenReply() {
    g_application_command_line_set_exit_status(commandLine_, failed_ ? 1 : 0);
    g_object_unref(commandLine_);
  }
  // A copy would release the same reference twice.
  OpenReply(const OpenReply&) = delete;
  OpenReply& operator=(const OpenReply&) = delete;

  // One refusal is enough to fail the whole call: with two files, one opened and one refused,
  // failed_ stays true and the status set at the end is 1.
  void refused(const std::string& file, const std::string& message) {
    failed_ = true;
    g_application_command_line_printerr(commandLine_, "pictova open: %s: %s\n", file.c_str(), message.c_str());
  }

 private:
  GApplicationCommandLine* commandLine_;
  bool failed_ = false;
};

}  // namespace

AppCommands::AppCommands(GtkApplication* application, AppServices& services, ShellController& shell,
                         std::function<void()> quit)
    : application_(application), services_(services), shell_(shell), quit_(std::move(quit)) {
  for (const AppAction& entry : appActions()) {
    GSimpleAction* action =
        g_simple_action_new(entry.name, entry.parameterType ? G_VARIANT_TYPE(entry.parameterType) : nullptr);
    // The handler gets a bare pointer to this object, which is why the destructor has to take the
    // actions off the application.
    g_signal_connect(action, "activate", G_CALLBACK(onActivate), this);
    g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(action));
    // The action map holds its own reference, so ours is given up here and removal from the map
    // can free the action.
    g_object_unref(action);
    actionNames_.push_back(entry.name);
  }
}

AppCommands::~AppCommands() {
  // The callbacks made in activate() capture this object, so they are cut off before anything else
  // is taken down.
  guard_.invalidate();
  for (const char* name : actionNames_) g_action_map_remove_action(G_ACTION_MAP(application_), name);
}

void AppCommands::onActivate(GSimpleAction* action, GVariant* parameter, void* self) {
  static_cast<AppCommands*>(self)->activate(g_action_get_name(G_ACTION(action)), parameter);
}

// Actions with a parameter are matched only when one is present. Without it, or with an unknown
// name, the chain ends and nothing happens beyond the log line.
void AppCommands::activate(const char* name, GVariant* parameter) {
  PLOG_INFO("Command \"{}\"", name);
  const std::string_view command = name;
  using Zoom = ShellController::Zoom;
  if (command == "edit" || command == "edit-window") {
    services_.editor().activate(false, command == "edit-window");
  } else if (command == "copy" || command == "copy-window") {
    services_.editor().activate(true, command == "copy-window");
  } else if (command == "quit") {
    if (quit_) quit_();
  } else if (command == "open" && parameter) {
    gsize count = 0;
    // Only the array is ours to free; the strings in it belong to the variant. Each path is
    // therefore copied before it goes into a callback that may outlive the variant.
    g_autofree const gchar** paths = g_variant_get_strv(parameter, &count);
    for (gsize i = 0; i < count; ++i) {
      const std::string path = paths[i];
      // No caller is waiting for an answer here, so a refusal is shown as an alert, one for each
      // file that fails.
      services_.fileOpener().openFile(path, guard_.wrap([this, path](std::optional<std::string> error) {
        if (!error) return;
        PLOG_WARNING("cannot open {}: {}", path, *error);
        AlertRequest alert;
        alert.messageText = "Error";
        alert.informativeText = *error;
        alert.buttons = {"OK"};
        services_.alerts().runAlert(alert, [](std::optional<std::size_t>) {});
      }));
    }
  } else if (command == "open-file") {
    shell_.openFromFilePanel();
  } else if (command == "open-clipboard") {
    services_.clipboardOpener().activateFromClipboard();
  } else if (command == "open-url" && parameter) {
    services_.handOff().openURL(g_variant_get_string(parameter, nullptr));
  } else if (command == "reopen") {
    shell_.reopenLastClosed();
  } else if (command == "copy-detected-text" && parameter) {
    const gint32 index = g_variant_get_int32(parameter);
    // The check comes before the cast because a negative number would turn into a huge unsigned
    // index: -1 would become the largest std::size_t.
    if (index >= 0) shell_.copyDetectedText(static_cast<std::size_t>(index));
  } else if (command == "smart-wrap") {
    shell_.smartWrapText();
  } else if (command == "zoom-in") {
    shell_.zoom(Zoom::in);
  } else if (command == "zoom-out") {
    shell_.zoom(Zoom::out);
  } else if (command == "zoom-to-fit") {
    shell_.zoom(Zoom::toFit);
  } else if (command == "actual-size") {
    shell_.zoom(Zoom::actualSize);
  } else if (command == "archives") {
    shell_.showArchives();
  } else if (command == "preferences") {
    shell_.showPreferences();
  } else if (command == "hide-windows") {
    shell_.hideWindows();
  } else if (command == "factory-reset" && parameter) {
    shell_.factoryReset(g_variant_get_boolean(parameter));
  } else if (command == "acknowledgements") {
    shell_.showAcknowledgements();
  } else if (command == "detected-text-hint-seen") {
    shell_.detectedTextHintSeen();
  }
}

// Serves this process's own start as well as later ones handed over by the session bus. Returns 2
// for arguments that cannot be parsed and 0 otherwise; refused files are reported through
// OpenReply instead.
int AppCommands::handleCommandLine(GApplicationCommandLine* commandLine) {
  int argc = 0;
  g_auto(GStrv) argv = g_application_command_line_get_arguments(commandLine, &argc);
  std::vector<std::string> arguments;
  // Starts at 1 to leave out the program name.
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  const CommandLine line = CommandLine::parse(arguments);
  const bool remote = g_application_command_line_get_is_remote(commandLine);
  switch (line.action) {
    case CommandLine::Action::Invalid:
      g_application_command_line_printerr(commandLine, "pictova: %s (see pictova --help)\n", line.error.c_str());
      return 2;
    case CommandLine::Action::Command: {
      const AppCommand& command = *line.command;
      // The "open" action has no way to report back, so this command bypasses it and keeps the
      // command line for its answers.
      if (command.action == "open") {
        openFromCommandLine(commandLine, command.files);
        return 0;
      }
      if (remote) PLOG_INFO("Another start handed over the command \"{}\"", line.subcommand);
      GVariant* parameter = nullptr;
      // A new GVariant has a floating reference, which the activation takes over, so nothing is
      // released here. Commands other than these two pass null, as their actions declare no
      // parameter.
      if (command.action == "copy-detected-text") parameter = g_variant_new_int32(command.detectedTextIndex);
      if (command.action == "factory-reset") parameter = g_variant_new_boolean(command.restart);
      g_action_group_activate_action(G_ACTION_GROUP(application_), command.action.c_str(), parameter);
      return 0;
    }
    case CommandLine::Action::Run:
      if (line.rest.empty()) {
        // True only for the start that became the running program, false for one handed over
        // later.
        shell_.startedPlainly(!remote);
        return 0;
      }
      if (remote) PLOG_INFO("Another start handed over {} argument(s)", line.rest.size());
      // Relative arguments are resolved against the caller's folder, not this process's; when that
      // folder is unknown, nothing is opened.
      if (const gchar* folder = g_application_command_line_get_cwd(commandLine))
        services_.handOff().openArguments(line.rest, folder);
      return 0;
    case CommandLine::Action::Version:
    case CommandLine::Action::Help:
    case CommandLine::Action::Subcommand:
      // Answered by the start itself before it reaches the running program.
      return 0;
  }
  return 0;
}

void AppCommands::openFromCommandLine(GApplicationCommandLine* commandLine, const std::vector<std::string>& files) {
  // Shared by this function and each pending callback. The local holder keeps it alive through the
  // loop, so an early answer cannot finish the reply while files are still being handed out.
  auto reply = std::make_shared<OpenReply>(commandLine);
  for (const std::string& argument : files) {
    // Relative names are the caller's, taken from the folder it was started in.
    GFile* file = g_application_command_line_create_file_for_arg(commandLine, argument.c_str());
    g_autofree gchar* path = g_file_get_path(file);
    g_object_unref(file);
    // GIO gives no path for a file without a local one, such as a remote URI; the loop goes on
    // with the other files.
    if (!path) {
      reply->refused(argument, "not a local file");
      continue;
    }
    // Captures the reply and the name as the caller typed it, but not this object, so it needs no
    // guard_.
    services_.fileOpener().openFile(path, [reply, argument](std::optional<std::string> error) {
      if (error) reply->refused(argument, *error);
    });
  }
}

}  // namespace pictova
