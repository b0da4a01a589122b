// What the window list makes of sway's tree: the views of visible workspaces, front to back.
#include <gtest/gtest.h>

#include "capture/wayland/SwayWindowLister.h"

namespace pictova {
namespace {

// Both tests pass JSON text straight to SwayWindowLister::parseTree, so no compositor has to run.
// The first checks which views of a two-workspace tree are listed, in what order and with which
// frames. The second checks that unusable text yields no list and a reason.
std::vector<std::string> titles(const std::vector<WaylandWindow>& windows) {
  std::vector<std::string> out;
  for (const auto& w : windows) out.push_back(w.title);
  return out;
}

// Floating views are listed in reverse of the JSON, where the later one is on top, and tiled views
// follow in tree order. The tabbed container 11 is not listed itself, only its visible child.
TEST(SwayWindowListerTest, FloatingTopmostFirstThenTiledAndHiddenViewsLeftOut) {
  const std::string tree = R"({"type":"root","id":1,"rect":{"x":0,"y":0,"width":1280,"height":800},"nodes":[
    {"type":"output","name":"X11-1","nodes":[
      {"type":"workspace","name":"1","nodes":[
        {"type":"con","id":10,"pid":100,"visible":true,"name":"left","border":"normal","rect":{"x":0,"y":25,"width":640,"height":775},"deco_rect":{"x":0,"y":0,"width":640,"height":25}},
        {"type":"con","id":11,"layout":"tabbed","nodes":[
          {"type":"con","id":12,"pid":101,"visible":true,"name":"shown tab","rect":{"x":640,"y":0,"width":640,"height":800}},
          {"type":"con","id":13,"pid":102,"visible":false,"name":"hidden tab","rect":{"x":640,"y":0,"width":640,"height":800}}]}],
       "floating_nodes":[
        {"type":"floating_con","id":20,"pid":103,"visible":true,"name":"below","rect":{"x":10,"y":20,"width":300,"height":200}},
        {"type":"floating_con","id":21,"pid":104,"visible":true,"name":"above","rect":{"x":50,"y":60,"width":300,"height":200}}]},
      {"type":"workspace","name":"2","nodes":[
        {"type":"con","id":30,"pid":105,"visible":false,"name":"other workspace","rect":{"x":0,"y":0,"width":1280,"height":800}}]}]}]})";
  std::string error;
  const auto windows = SwayWindowLister::parseTree(tree, &error);
  ASSERT_TRUE(windows) << error;
  EXPECT_EQ(titles(*windows), (std::vector<std::string>{"above", "below", "left", "shown tab"}));
  EXPECT_EQ((*windows)[0].id, 21u);
  EXPECT_EQ((*windows)[0].processID, 104);
  EXPECT_DOUBLE_EQ((*windows)[0].logicalFrame.x, 50);
  EXPECT_DOUBLE_EQ((*windows)[0].logicalFrame.height, 200);
  // The title bar above a normal border belongs to the window.
  EXPECT_DOUBLE_EQ((*windows)[2].logicalFrame.y, 0);
  // The rect starts at y 25 and is 775 high; adding the 25 of deco_rect gives y 0 and height 800.
  EXPECT_DOUBLE_EQ((*windows)[2].logicalFrame.height, 800);
}

TEST(SwayWindowListerTest, WhatIsNotATreeIsRefusedWithAReason) {
  // The inputs fail at different depths: no JSON at all, a list where an object is due, a top node
  // that is not the root, and a proper root holding a view whose rect is a string. That last one
  // refuses the whole tree; the view is not just skipped.
  for (const char* text : {"", "[]", "{\"type\":\"output\"}", "not json",
                           R"({"type":"root","nodes":[{"type":"con","pid":1,"visible":true,"rect":"wide"}]})"}) {
    std::string error;
    EXPECT_FALSE(SwayWindowLister::parseTree(text, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

}  // namespace
}  // namespace pictova
