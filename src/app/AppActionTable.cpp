/*
 * Keeps one constant table of the program's actions and hands it out whole, as a span, or one row
 * at a time by name. AppCommands registers an action for each row and keeps the name pointers,
 * which stay valid because the strings are literals. A row only makes the action exist: what it
 * does is decided by the name comparisons in AppCommands::activate, so a new row needs a branch
 * there too.
 */
#include "app/AppActionTable.h"

namespace pictova {
namespace {

// The parameter type must agree with how AppCommands::activate unpacks the value: "i" is read as a
// 32-bit integer, "b" as a boolean, "s" as a string and "as" as a string array.
constexpr AppAction kActions[] = {
    {"edit", nullptr, "edit", "", "select a region and open it in the editor"},
    {"edit-window", nullptr, "edit", "--window", "select a window and open it in the editor"},
    {"copy", nullptr, "copy", "", "select a region and copy the finished picture"},
    {"copy-window", nullptr, "copy", "--window", "select a window and copy the finished picture"},
    {"open", "as", "open", "FILE...", "open image files in editors"},
    {"open-file", nullptr, "open", "", "choose image files to open in editors"},
    {"open-clipboard", nullptr, "open", "--clipboard", "open the image on the clipboard in an editor"},
    {"reopen", nullptr, "reopen", "", "reopen the screenshot closed last"},
    {"copy-detected-text", "i", "copy-text", "[N]", "copy the Nth newest text found in screenshots (1 to 5)"},
    {"smart-wrap", nullptr, "smart-wrap", "", "wrap the text of the current editor's image"},
    {"zoom-in", nullptr, "zoom-in", "", "zoom the current editor in"},
    {"zoom-out", nullptr, "zoom-out", "", "zoom the current editor out"},
    {"zoom-to-fit", nullptr, "zoom-to-fit", "", "fit the current editor's picture into its window"},
    {"actual-size", nullptr, "actual-size", "", "show the current editor's picture at 100%"},
    {"archives", nullptr, "archives", "", "show the screenshot archive folder"},
    {"preferences", nullptr, "preferences", "", "show the preferences"},
    {"hide-windows", nullptr, "hide-windows", "", "close the preferences and every editor window"},
    {"factory-reset", "b", "factory-reset", "[--no-restart]",
     "reset every setting (asks first), then start again"},
    {"acknowledgements", nullptr, "acknowledgements", "", "show who Pictova is built on"},
    {"quit", nullptr, "quit", "", "quit the running program"},
    // A pictova:// address or a file handed over by the share helper (a command line hands them
    // over without a command word).
    {"open-url", "s", nullptr, nullptr, nullptr},
    // The detected-text hint's "Got it" button.
    {"detected-text-hint-seen", nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

std::span<const AppAction> appActions() { return kActions; }

// Compares by content, so the name need not be null-terminated; the result points into the static
// table and must not be freed.
const AppAction* findAppAction(std::string_view name) {
  for (const AppAction& action : kActions)
    if (name == action.name) return &action;
  return nullptr;
}

}  // namespace pictova
