// Runs "pictova beautify --redact all" on every fixture of a folder made by pictova_text_fixtures
// and looks at the written picture: a sensitive string whose box still shows its letters is a
// leak. The look is flat (no padding, inset, radius, shadow or watermark), so the picture's pixels
// sit where the fixture's do. The program runs with settings of its own in a temporary home.
//
// Usage: pictova_redact_check PICTOVA FOLDER [--only SUBSTRING] [--keep DIR]
// Exits 0 when no reachable string leaks. --keep leaves the written pictures in DIR;
// REDACT_CHECK_SLICES=1 prints every box with the ink left unchanged in each of its slices.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "FixtureTruth.h"
#include "image/ImageDecoder.h"

extern char** environ;

using namespace pictova;

namespace {

// The program's exit status, or -1 when it could not be run.
int runBeautify(const std::string& program, const std::filesystem::path& in, const std::filesystem::path& out,
                const std::filesystem::path& home) {
  std::vector<std::string> argv{program, "beautify", in.string(), "-o", out.string(), "--redact", "all",
                                "--padding", "0", "--inset", "0", "--radius", "0", "--shadow", "0", "--watermark", ""};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string variable = *e;
    if (variable.rfind("HOME=", 0) == 0 || variable.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
        variable.rfind("XDG_CACHE_HOME=", 0) == 0 || variable.rfind("XDG_DATA_HOME=", 0) == 0) {
      continue;
    }
    env.push_back(variable);
  }
  env.push_back("HOME=" + home.string());
  env.push_back("XDG_CONFIG_HOME=" + (home / ".config").string());
  env.push_back("XDG_CACHE_HOME=" + (home / ".cache").string());
  env.push_back("XDG_DATA_HOME=" + (home / ".local/share").string());
  std::vector<char*> args, envp;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, args.data(), envp.data()) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

int channelDistance(const std::uint8_t* a, const std::uint8_t* b) {
  return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// Whether the box (pixels) of the fixture still shows its letters in the written picture. The
// box is cut into slices as wide as it is high (one or two letters each); the letters' ink is
// what differs most from the box's commonest colour. A slice whose ink is mostly unchanged can be
// read, so a cover that stops short of the string's end counts as a leak too.
bool stillShown(const PixelBuffer& before, const PixelBuffer& after, int left, int top, int right, int bottom) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, before.width());
  bottom = std::min(bottom, before.height());
  if (right <= left || bottom <= top) return false;
  std::map<std::uint32_t, int> colours;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const std::uint8_t* p = before.pixel(x, y);
      ++colours[(std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2]];
    }
  const auto commonest = std::max_element(colours.begin(), colours.end(),
                                          [](const auto& a, const auto& b) { return a.second < b.second; })->first;
  const std::array<std::uint8_t, 3> background{std::uint8_t(commonest >> 16), std::uint8_t(commonest >> 8),
                                               std::uint8_t(commonest)};
  // The letters' cores: anti-aliased edges can match a pixelated block's average by chance.
  int strongest = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) strongest = std::max(strongest, channelDistance(before.pixel(x, y), background.data()));
  const int inkDistance = std::max(64, strongest * 3 / 5);
  // Slices of equal width, about as wide as the box is high: a sliver at the end would hold
  // nothing but the anti-aliased edge of the last letter.
  const int slices = std::max(1, (right - left) / std::max(4, bottom - top));
  for (int k = 0; k < slices; ++k) {
    const int from = left + (right - left) * k / slices, to = left + (right - left) * (k + 1) / slices;
    int ink = 0, unchanged = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = from; x < to; ++x) {
        const std::uint8_t* p = before.pixel(x, y);
        if (channelDistance(p, background.data()) < inkDistance) continue;
        ++ink;
        if (channelDistance(p, after.pixel(x, y)) < 16) ++unchanged;
      }
    if (std::getenv("REDACT_CHECK_SLICES")) std::printf("    slice %d..%d: %d of %d inked pixels unchanged\n", from, to, unchanged, ink);
    if (ink >= 6 && unchanged * 4 > ink) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "Usage: %s PICTOVA FOLDER [--only SUBSTRING] [--keep DIR]\n", argv[0]);
    return 2;
  }
  const std::string program = argv[1];
  const std::filesystem::path folder = argv[2];
  std::string only;
  std::filesystem::path keep;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--only" && i + 1 < argc) only = argv[++i];
    else if (a == "--keep" && i + 1 < argc) keep = argv[++i];
    else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }
  const auto images = bench::fixtureImages(folder, only);
  if (images.empty()) {
    std::fprintf(stderr, "no fixtures in %s\n", folder.c_str());
    return 2;
  }
  char scratch[] = "/tmp/pictova-redact-check.XXXXXX";
  if (!mkdtemp(scratch)) return 2;
  const std::filesystem::path work = scratch;
  const std::filesystem::path outputs = keep.empty() ? work / "out" : keep;
  std::filesystem::create_directories(outputs);
  std::filesystem::create_directories(work / "home");

  int reachable = 0, covered = 0, unreachableShown = 0, unreachable = 0, failures = 0;
  std::map<std::string, std::pair<int, int>> perRule;
  std::vector<std::string> leaks;
  for (const auto& image : images) {
    const auto truth = bench::readFixtureTruth(image);
    const auto before = decodeImageFile(image);
    if (!truth || !before) {
      std::fprintf(stderr, "%s: no readable fixture\n", image.c_str());
      ++failures;
      continue;
    }
    const auto written = outputs / image.filename();
    const int status = runBeautify(program, image, written, work / "home");
    const auto after = status == 0 ? decodeImageFile(written) : DecodeResult{};
    if (!after || after.image->pixels.width() != before.image->pixels.width() ||
        after.image->pixels.height() != before.image->pixels.height()) {
      std::fprintf(stderr, "%s: beautify exited %d and wrote no picture of the fixture's size\n", image.c_str(), status);
      ++failures;
      continue;
    }
    const PixelBuffer& b = before.image->pixels;
    const PixelBuffer& a = after.image->pixels;
    int shownHere = 0;
    for (const auto& secret : truth->secrets) {
      const double s = truth->scale;
      const int left = int(secret.box.x * s), right = int(secret.box.maxX() * s + 0.999);
      const int top = b.height() - int(secret.box.maxY() * s + 0.999), bottom = b.height() - int(secret.box.y * s);
      if (std::getenv("REDACT_CHECK_SLICES")) std::printf("  %s at %d,%d to %d,%d\n", secret.text.c_str(), left, top, right, bottom);
      const bool shown = stillShown(b, a, left, top, right, bottom);
      if (!bench::withinRuleReach(secret)) {
        ++unreachable;
        unreachableShown += shown;
        continue;
      }
      ++reachable;
      covered += !shown;
      auto& rule = perRule[secret.rule];
      ++rule.first;
      rule.second += !shown;
      if (shown) {
        ++shownHere;
        leaks.push_back(image.stem().string() + ": " + secret.rule + " \"" + secret.text + "\"");
      }
    }
    std::printf("%-40s %3zu strings, %d still shown\n", image.stem().c_str(), truth->secrets.size(), shownHere);
    std::fflush(stdout);
  }
  std::printf("\ncovered in the written pictures: %d/%d = %.1f%%", covered, reachable,
              reachable ? 100.0 * covered / reachable : 0.0);
  std::printf(" (out of the rules' reach as written: %d, of which %d still shown)\n", unreachable, unreachableShown);
  for (const auto& [rule, counts] : perRule) std::printf("  %-13s %d/%d\n", rule.c_str(), counts.second, counts.first);
  if (!leaks.empty()) {
    std::printf("still shown:\n");
    for (const auto& leak : leaks) std::printf("  %s\n", leak.c_str());
  }
  if (failures) std::printf("%d fixtures could not be checked\n", failures);
  std::error_code ignored;
  std::filesystem::remove_all(work, ignored);
  return leaks.empty() && failures == 0 ? 0 : 1;
}
