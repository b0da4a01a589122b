/*
 * Asks sway for its window tree and flattens it into a list of the windows on show. Each listing
 * opens a connection, sends one request and hands the JSON to the parser, which walks the tree
 * recursively and turns each view into a window. JSON errors thrown during that walk are caught in
 * the parser, so the helpers need not check the type of each field. An empty list means that no
 * window is shown, while no list means a failure.
 */
#include "capture/wayland/SwayWindowLister.h"

#include <nlohmann/json.hpp>

#include "capture/wayland/SwayIpc.h"

namespace pictova {
namespace {

using nlohmann::json;

// Containers that only group others carry no pid, which sets them apart from windows. A node
// without a visible flag counts as hidden.
bool isView(const json& node) {
  const auto type = node.value("type", "");
  return (type == "con" || type == "floating_con") && node.contains("pid") && node.value("visible", false);
}

std::optional<WaylandWindow> describe(const json& node) {
  const json& rect = node.at("rect");
  WaylandWindow window;
  window.id = node.value("id", 0u);
  window.logicalFrame = {rect.value("x", 0.0), rect.value("y", 0.0), rect.value("width", 0.0), rect.value("height", 0.0)};
  // A window with a normal border has its title bar drawn above its rectangle: part of the window
  // as the user sees it.
  if (node.value("border", "") == "normal" && node.contains("deco_rect")) {
    // With y 30, height 500 and a title of 20, the frame becomes y 10, height 520: the bottom edge
    // stays put.
    const double title = node.at("deco_rect").value("height", 0.0);
    window.logicalFrame.y -= title;
    window.logicalFrame.height += title;
  }
  if (node.at("pid").is_number_integer()) window.processID = node.at("pid").get<int>();
  if (node.contains("name") && node.at("name").is_string()) window.title = node.at("name").get<std::string>();
  if (window.logicalFrame.width <= 0 || window.logicalFrame.height <= 0) return std::nullopt;
  return window;
}

// Collects the views under a node, front to back: its floating children, the last one (the
// topmost) first, then its tiled ones.
void collect(const json& node, std::vector<WaylandWindow>& out) {
  if (node.contains("floating_nodes") && node.at("floating_nodes").is_array()) {
    const json& floating = node.at("floating_nodes");
    for (auto it = floating.rbegin(); it != floating.rend(); ++it) collect(*it, out);
  }
  if (isView(node)) {
    if (auto window = describe(node)) out.push_back(std::move(*window));
  }
  if (node.contains("nodes") && node.at("nodes").is_array())
    for (const json& child : node.at("nodes")) collect(child, out);
}

}  // namespace

std::optional<std::vector<WaylandWindow>> SwayWindowLister::parseTree(const std::string& text, std::string* error) {
  const json tree = json::parse(text, nullptr, /*allow_exceptions=*/false);
  // The object test has to come first, since value() throws on anything else.
  if (!tree.is_object() || tree.value("type", "") != "root") {
    if (error) *error = "sway's window tree cannot be read";
    return std::nullopt;
  }
  std::vector<WaylandWindow> windows;
  try {
    collect(tree, windows);
  } catch (const json::exception& e) {
    if (error) *error = std::string("sway's window tree is malformed: ") + e.what();
    return std::nullopt;
  }
  return windows;
}

std::optional<std::vector<WaylandWindow>> SwayWindowLister::listWindows(std::string* error) {
  auto ipc = SwayIpc::connect(socketPath_, error);
  if (!ipc) return std::nullopt;
  auto reply = ipc->request(SwayIpc::MessageType::GetTree, {}, error);
  if (!reply) return std::nullopt;
  return parseTree(*reply, error);
}

}  // namespace pictova
