// Measures text recognition and the redaction rules on the fixture set made by
// pictova_text_fixtures: recall of the sensitive strings, false positives per image, and the
// time from the start of recognition to the rectangles; optionally beside the tesseract
// command-line program on the same images.
//
// Usage: pictova_text_bench FOLDER [--psm N] [--bands N] [--tesseract-invert] [--no-dark-invert]
//                           [--no-halve] [--small-text-upscale F] [--small-text-height PX] [--upscale F] [--no-broken-rows] [--no-unread-lines] [--no-doubtful-words] [--no-second-look] [--second-look-scale F]
//                           [--no-whitelist] [--repeat N] [--cli] [--only SUBSTRING] [--verbose]
// With --verbose every miss and false positive is printed with what the recogniser read there
// (and the character boxes when BENCH_BOXES is set).

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "FixtureTruth.h"
#include "foundation/ManualMainQueue.h"
#include "image/ImageDecoder.h"
#include "text/OpenMpThreadLimit.h"
#include "text/TesseractTextProvider.h"
#include "text/TextDetection.h"

// Each image is decoded once, then recognised and run through the redaction rules several times by
// one shared provider, with each run timed. The lines and rectangles of the last finished run are
// scored against the fixture's truth, first secret by secret for recall, then cover by cover for
// false positives. Strings out of the rules' reach leave the recall figures but still excuse a
// cover that lies on them. The totals gathered per image feed the summary at the end, and the exit
// status depends on recall alone.
extern char** environ;

using namespace pictova;

namespace {

// Counts the processor time of all threads of this process, so with several threads at work it can
// exceed the time on the clock. Child processes such as the tesseract command are not in it.
double cpuNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A steady clock does not jump when the system time is set, but its starting point is arbitrary:
// only the difference of two calls means anything.
double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Seconds the tesseract program takes on the image (output thrown away), or a negative number.
double tesseractCommandSeconds(const std::filesystem::path& image) {
  // Keeps the path's characters alive, since args below holds only a pointer into them.
  std::string file = image.string();
  const char* args[] = {"tesseract", file.c_str(), "stdout", "--psm", "3", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptors 1 and 2 are redirected in the child only, so the recognised text and the program's
  // messages don't mix with the table printed here.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Started before the spawn, so the figure includes loading the program and reading the image,
  // which the in-process timings leave out.
  double started = now();
  pid_t pid = 0;
  int status = 0;
  int failed = posix_spawnp(&pid, "tesseract", &actions, nullptr, const_cast<char**>(args), environ);
  posix_spawn_file_actions_destroy(&actions);
  // A command that is not installed, dies from a signal or exits with an error yields -1 rather
  // than a misleadingly short time.
  if (failed != 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return now() - started;
}

// The part of a fixture's string that scoring needs: the rule's name for the tally per rule, and
// the box in image points, with y growing upwards.
struct Secret {
  std::string rule;
  TextRect box;
};

// How much of the secret's width the rectangles cover on its middle line.
double coverage(const Secret& secret, const std::vector<TextRect>& rects) {
  double middle = secret.box.y + secret.box.height / 2;
  std::vector<std::pair<double, double>> spans;
  for (const auto& rect : rects) {
    // Only rectangles that cross the secret's middle height count, so a cover on the line above or
    // below adds nothing.
    if (rect.y > middle || rect.maxY() < middle) continue;
    double left = std::max(rect.x, secret.box.x);
    double right = std::min(rect.maxX(), secret.box.maxX());
    if (right > left) spans.push_back({left, right});
  }
  // The sweep below moves only to the right, so the spans have to be in order of their left edges.
  std::sort(spans.begin(), spans.end());
  double covered = 0;
  // Everything left of reach is already counted, so overlapping rectangles don't count twice. For
  // a box from 10 to 110 with spans 10..60 and 40..110, the first adds 50, the second is cut to
  // 60..110 and adds 50, and the result is 100/100 = 1.
  double reach = secret.box.x;
  for (auto [left, right] : spans) {
    left = std::max(left, reach);
    if (right > left) covered += right - left;
    reach = std::max(reach, right);
  }
  return secret.box.width > 0 ? covered / secret.box.width : 0;
}

// What the recogniser read inside a rectangle in image points, line by line.
std::vector<std::string> readingsIn(const std::vector<TextObservation>& lines, const TextRect& area, double pointsWide,
                                    double pointsHigh) {
  std::vector<std::string> readings;
  double middle = area.y + area.height / 2;
  for (const auto& line : lines) {
    const TextCandidate* candidate = line.topCandidate();
    if (!candidate) continue;
    // Starts as an empty range: if no character falls in the area, from stays above to and the
    // line gives no reading.
    std::size_t from = std::string::npos, to = 0;
    for (const auto& character : candidate->characters()) {
      // Character boxes are fractions of the image's size, so they are scaled to points before
      // they are compared with the area.
      double left = character.box.x * pointsWide, right = character.box.maxX() * pointsWide;
      double bottom = character.box.y * pointsHigh, top = character.box.maxY() * pointsHigh;
      if (right < area.x || left > area.maxX() || bottom > middle || top < middle) continue;
      from = std::min(from, character.begin);
      to = std::max(to, character.end);
    }
    // The reading runs from the first to the last character hit, so anything between them in the
    // string, such as a space, is included.
    if (from < to) readings.push_back(candidate->string().substr(from, to - from));
  }
  return readings;
}

// What a rule matches as it is written though it is no secret: a clock time ("18:39", "12:17:35",
// "14:29:30.994", "2026:22:35:31" of a log's date) for the IP rule, a commit's 40 hexadecimal digits for the key
// rule. Covers there are counted apart from the other false positives.
bool matchedAsWritten(DetectionRule rule, const std::string& reading) {
  static const std::regex time("^[^0-9]*[0-9]{1,8}(:[0-9]{2}){1,3}([.,][0-9]{1,6})?[^0-9:]*$");
  if (rule == DetectionRule::ipAddresses) return std::regex_match(reading, time);
  if (rule != DetectionRule::apiKeys || reading.size() < 38 || reading.size() > 42) return false;
  const auto hex = std::count_if(reading.begin(), reading.end(), [](unsigned char c) { return std::isxdigit(c); });
  // Leaves room for misread characters: nine in ten must be hexadecimal, so 40 characters need 36
  // of them (360 >= 360). The length check above likewise allows two characters more or fewer than
  // 40.
  return hex * 10 >= std::ptrdiff_t(reading.size()) * 9;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before anything is parsed, printed or built, so a restart loses no work.
  restartWithOpenMpThreadLimit(argv);
  if (argc < 2) {
    std::fprintf(stderr, "Usage: %s FOLDER [options]\n", argv[0]);
    return 2;
  }
  std::filesystem::path folder = argv[1];
  TesseractOptions options;
  // The number of warm runs; the cold run comes on top of it.
  int repeat = 3;
  bool cli = false;
  bool verbose = false;
  std::string only;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument and moves i past it, so the loop does not read the value as an
    // option. With nothing left it returns an empty string.
    auto value = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (a == "--psm") options.pageSegmentationMode = std::stoi(value());
    else if (a == "--bands") options.bands = std::stoi(value());
    else if (a == "--tesseract-invert") options.tesseractInversionPass = true;
    else if (a == "--no-dark-invert") options.invertDarkBands = false;
    else if (a == "--dictionaries") options.dictionaries = true;
    else if (a == "--no-halve") options.halveFromScale = 0;
    else if (a == "--small-text-upscale") options.smallTextUpscale = std::atof(value().c_str());
    else if (a == "--small-text-height") options.smallTextLineHeight = std::atoi(value().c_str());
    else if (a == "--upscale") options.upscale = std::stod(value());
    else if (a == "--no-second-look") options.secondLook = false;
    else if (a == "--no-broken-rows") options.brokenRowLook = false;
    else if (a == "--no-unread-lines") options.unreadLineLook = false;
    else if (a == "--no-doubtful-words") options.doubtfulWordLook = false;
    else if (a == "--second-look-scale") options.secondLookScale = std::stod(value());
    else if (a == "--no-whitelist") options.secondLookWhitelist = false;
    else if (a == "--repeat") repeat = std::max(1, std::stoi(value()));
    else if (a == "--cli") cli = true;
    else if (a == "--only") only = value();
    else if (a == "--verbose") verbose = true;
    else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }

  std::error_code error;
  // With the error code passed in, a path that is missing or can't be read gives false instead of
  // throwing.
  if (!std::filesystem::is_directory(folder, error)) {
    std::fprintf(stderr, "Usage: %s FOLDER [options]\n%s is not a folder of fixtures\n", argv[0], folder.c_str());
    return 2;
  }
  const std::vector<std::filesystem::path> images = bench::fixtureImages(folder, only);
  if (images.empty()) {
    std::fprintf(stderr, "no fixtures in %s\n", folder.c_str());
    return 1;
  }

  ManualMainQueue queue;  // the provider posts nothing the bench would have to run
  // Built after the options are parsed and shared by all images, so what it sets up once falls
  // into the first image's cold time.
  TesseractTextProvider provider(queue, options);
  std::printf("OpenMP thread limit %d; psm %d, bands %d, tesseract inversion %s, dark inversion %s, halve 2x %s\n",
              openMpThreadLimit(), options.pageSegmentationMode, options.bands, options.tesseractInversionPass ? "on" : "off",
              options.invertDarkBands ? "on" : "off",
              options.halveFromScale > 0 ? ("from " + std::to_string(int(options.halveFromScale)) + "x").c_str() : "off");
  std::printf("%-28s %7s %7s %6s %9s %9s %9s %9s\n", "image", "secrets", "found", "FP", "cold s", "warm s", "cpu s",
              "cli s");
  double totalCpu = 0;

  int totalSecrets = 0, totalFound = 0, totalFalse = 0, totalAsWritten = 0;
  std::map<std::string, std::pair<int, int>> perRule;
  std::vector<double> warmTimes;
  std::vector<std::string> unreachable;
  for (const auto& path : images) {
    const auto truth = bench::readFixtureTruth(path);
    // An image without readable truth is passed over without a message and enters no total.
    if (!truth) continue;
    DecodeResult decoded = decodeImageFile(path);
    if (!decoded) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), decoded.message.c_str());
      continue;
    }
    double scale = truth->scale;
    // The pixels are moved out of decoded, so from here on only bitmap may be used for them.
    auto bitmap = std::make_shared<const PixelBuffer>(std::move(decoded.image->pixels));

    // Declared outside the loop because scoring uses what the last finished run left here. If a
    // later run fails, the results and times of the runs before it still stand.
    TextDetectionResult result;
    std::vector<TextObservation> lines;
    std::vector<double> times;
    std::vector<double> cpuTimes;
    // One run more than repeat: the first is the cold one, the others are warm.
    for (int r = 0; r < repeat + 1; ++r) {
      double started = now();
      double cpuStarted = cpuNow();
      auto observed = observeAndWait(provider, bitmap, scale);
      if (!std::holds_alternative<std::vector<TextObservation>>(observed)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), std::get<TextProcessingError>(observed).description().c_str());
        break;
      }
      lines = std::move(std::get<std::vector<TextObservation>>(observed));
      // Inside the timed span, so the figures cover recognition and rules together; decoding the
      // image stays outside.
      result = detectText(lines, {}, *bitmap, scale);
      times.push_back(now() - started);
      cpuTimes.push_back(cpuNow() - cpuStarted);
    }
    // Only happens when the very first run failed; the image's secrets then don't enter the recall
    // either.
    if (times.empty()) continue;
    double cold = times.front();
    std::vector<double> warm(times.begin() + 1, times.end());
    std::sort(warm.begin(), warm.end());
    // For an even count this is the upper of the two middle times: with four runs, index 2.
    // Without any warm run the cold time stands in.
    double warmMedian = warm.empty() ? cold : warm[warm.size() / 2];
    // Gets exactly one entry per measured image, which is why its size serves as the image count
    // in the averages at the end.
    warmTimes.push_back(warmMedian);

    std::vector<Secret> secrets;
    // Keeps the order and length of truth->secrets, as the loop below uses one index for both.
    for (const auto& s : truth->secrets) secrets.push_back({s.rule, s.box});
    auto rects = result.sensitiveRects();
    int found = 0, outOfReach = 0;
    for (std::size_t i = 0; i < secrets.size(); ++i) {
      const auto& written = truth->secrets[i];
      if (!bench::withinRuleReach(written)) {
        // Listed, not counted: no reading can make the rule cover it.
        unreachable.push_back(path.stem().string() + ": \"" + written.text + written.after + "\"");
        // Subtracted from the image's secret count in the table and in the total, so recall is
        // taken over reachable strings only.
        ++outOfReach;
        continue;
      }
      double covered = coverage(secrets[i], rects);
      // A small gap at the ends is tolerated: a box 200 points wide may stay bare for 10 of them.
      bool ok = covered >= 0.95;
      found += ok;
      auto& rule = perRule[secrets[i].rule];
      // The pair holds the reachable strings first and the found ones second.
      ++rule.first;
      rule.second += ok;
      if (!ok && verbose) {
        std::printf("   missed %-12s %s (covered %.0f%%)\n", secrets[i].rule.c_str(),
                    truth->secrets[i].text.c_str(), covered * 100);
        // What the recogniser read there.
        double pointsWide = bitmap->width() / scale, pointsHigh = bitmap->height() / scale;
        double middle = secrets[i].box.y + secrets[i].box.height / 2;
        for (const auto& line : lines) {
          const TextCandidate* candidate = line.topCandidate();
          if (!candidate || candidate->characters().empty()) continue;
          auto box = candidate->boundingBox(0, candidate->string().size());
          if (!box) continue;
          TextRect points{box->x * pointsWide, box->y * pointsHigh, box->width * pointsWide, box->height * pointsHigh};
          // Keeps only lines that cross the secret's middle height and touch it sideways.
          if (points.y > middle || points.maxY() < middle || points.maxX() < secrets[i].box.x ||
              points.x > secrets[i].box.maxX()) {
            continue;
          }
          // Widens a range as readingsIn does, but tests only the horizontal position, since the
          // line as a whole has already passed the height test.
          std::size_t from = std::string::npos, to = 0;
          for (const auto& character : candidate->characters()) {
            double left = character.box.x * pointsWide, right = character.box.maxX() * pointsWide;
            if (right < secrets[i].box.x || left > secrets[i].box.maxX()) continue;
            from = std::min(from, character.begin);
            to = std::max(to, character.end);
          }
          if (from < to) std::printf("      read \"%s\"\n", candidate->string().substr(from, to - from).c_str());
          if (from < to && std::getenv("BENCH_BOXES")) {
            std::printf("      secret x %.1f..%.1f:", secrets[i].box.x, secrets[i].box.maxX());
            for (const auto& character : candidate->characters()) {
              if (character.begin < from || character.end > to) continue;
              std::printf(" %s[%.1f,%.1f]", candidate->string().substr(character.begin, character.end - character.begin).c_str(),
                          character.box.x * pointsWide, character.box.maxX() * pointsWide);
            }
            std::printf("\n");
          }
        }
      }
    }
    int falsePositives = 0, asWritten = 0;
    for (const auto& item : result.sensitive) {
      bool onSecret = false;
      for (const auto& secret : secrets) {
        // A cover belongs to a secret when its centre lies within 3 points of the box: for a box
        // from x 100 to 150, centres from 97 to 153 count. The rule is not compared, and secrets
        // out of reach count here too, so covering one is no false positive.
        TextRect grown{secret.box.x - 3, secret.box.y - 3, secret.box.width + 6, secret.box.height + 6};
        double cx = item.rect.x + item.rect.width / 2, cy = item.rect.y + item.rect.height / 2;
        if (cx >= grown.x && cx <= grown.maxX() && cy >= grown.y && cy <= grown.maxY()) onSecret = true;
      }
      if (onSecret) continue;
      const auto readings = readingsIn(lines, item.rect, bitmap->width() / scale, bitmap->height() / scale);
      // Asks for exactly one reading: a cover over several lines, or one where nothing was read,
      // stays a false positive.
      if (readings.size() == 1 && matchedAsWritten(item.rule, readings.front())) {
        ++asWritten;
        continue;
      }
      ++falsePositives;
      if (verbose) {
        std::printf("   false %-12s at %.0f,%.0f %.0fx%.0f\n", std::string(detectionRuleInfo(item.rule).name).c_str(),
                    item.rect.x, item.rect.y, item.rect.width, item.rect.height);
        for (const auto& reading : readings) std::printf("      read \"%s\"\n", reading.c_str());
      }
    }
    totalSecrets += int(secrets.size()) - outOfReach;
    totalFound += found;
    totalFalse += falsePositives;
    totalAsWritten += asWritten;
    // The column shows 0 without --cli and -1 when the command failed.
    double cliSeconds = cli ? tesseractCommandSeconds(path) : 0;
    // The last finished run, so a warm one unless only the cold run succeeded. The list can't be
    // empty here, as it is filled together with times.
    double cpu = cpuTimes.back();
    totalCpu += cpu;
    std::printf("%-28s %7zu %7d %6d %9.3f %9.3f %9.3f %9.3f\n", path.stem().c_str(), secrets.size() - outOfReach, found, falsePositives,
                cold, warmMedian, cpu, cliSeconds);
    std::fflush(stdout);
  }
  // Sorted so that the middle entry is the median over the images and the last one the maximum.
  std::sort(warmTimes.begin(), warmTimes.end());
  std::printf("\nrecall %d/%d = %.1f%%, false positives %.2f per image (%d over %zu images), median warm %.3f s, max warm %.3f s\n",
              totalFound, totalSecrets, totalSecrets ? 100.0 * totalFound / totalSecrets : 0.0,
              double(totalFalse) / double(warmTimes.size()), totalFalse, warmTimes.size(),
              warmTimes.empty() ? 0.0 : warmTimes[warmTimes.size() / 2], warmTimes.empty() ? 0.0 : warmTimes.back());
  std::printf("clock times and commit hashes, covered as the rules are written: %.2f per image (%d), not counted above\n",
              double(totalAsWritten) / double(std::max<std::size_t>(1, warmTimes.size())), totalAsWritten);
  std::printf("mean CPU %.3f s per image\n", totalCpu / double(std::max<std::size_t>(1, warmTimes.size())));
  for (const auto& [rule, counts] : perRule) std::printf("  %-13s %d/%d\n", rule.c_str(), counts.second, counts.first);
  if (!unreachable.empty()) {
    std::printf("not counted, out of the rules' reach as written (%zu):\n", unreachable.size());
    for (const auto& line : unreachable) std::printf("  %s\n", line.c_str());
  }
  // Every reachable string must be found for a 0; false positives and times are reported but don't
  // change the status.
  return totalFound == totalSecrets ? 0 : 1;
}
