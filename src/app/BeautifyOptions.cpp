/*
 * Turns the arguments of a beautify run into checked options, and later writes those options into
 * a settings store. Parsing goes through the arguments once and checks each value as it is met;
 * the first problem ends it with no result and one message in error, which must not be null. An
 * option that was not given stays an empty optional, and applyTo relies on that to leave the
 * stored setting alone. The watermark's text is the exception: only its visibility is stored, and
 * the caller passes the text on itself.
 */
#include "app/BeautifyOptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>

#include "foundation/Color.h"
#include "foundation/SettingsStore.h"
#include "style/PageStyle.h"
#include "style/RatioValue.h"

namespace pictova {
namespace {

// The names of the rules on the command line.
const std::map<std::string, DetectionRule>& ruleNames() {
  // A name added here also belongs in the error text of readRules and in usage, which both spell
  // the names out, and a new rule needs its case in setRule.
  static const std::map<std::string, DetectionRule> names{{"emails", DetectionRule::emails},
                                                          {"cards", DetectionRule::creditCards},
                                                          {"ips", DetectionRule::ipAddresses},
                                                          {"keys", DetectionRule::apiKeys}};
  return names;
}

// There is no default case, so a rule without a case of its own would leave the switches
// unchanged.
void setRule(DetectionRuleSwitches& switches, DetectionRule rule, bool on) {
  switch (rule) {
    case DetectionRule::emails:
      switches.emails = on;
      break;
    case DetectionRule::creditCards:
      switches.creditCards = on;
      break;
    case DetectionRule::ipAddresses:
      switches.ipAddresses = on;
      break;
    case DetectionRule::apiKeys:
      switches.apiKeys = on;
      break;
  }
}

// The number must fill the whole text. With a maximum of 400, "400" passes, "401" and "-1" fail
// the range check, "12px" fails because reading stops at the "p", and a number too large for an
// int fails through ec. A leading space or "+" is refused as well, as from_chars skips neither.
std::optional<int> readWhole(const std::string& name, const std::string& text, int maximum, std::string* error) {
  int value = -1;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0 || value > maximum) {
    *error = name + " takes a whole number from 0 to " + std::to_string(maximum) + ", not \"" + text + "\"";
    return std::nullopt;
  }
  return value;
}

// Cuts the text at its commas and adds up the rules named. For "emails,cards" the first name ends
// at 6 and the next starts at 7; the second ends at the text's length, 12, which puts start at 13
// and ends the loop. Empty names are looked up too, so "" and "emails," are refused as unknown
// rules.
std::optional<DetectionRuleSwitches> readRules(const std::string& text, std::string* error) {
  DetectionRuleSwitches switches{false, false, false, false};
  bool none = false;
  bool some = false;
  std::size_t start = 0;
  while (start <= text.size()) {
    // Without a further comma find gives npos, which min turns into the end of the text.
    const std::size_t end = std::min(text.find(',', start), text.size());
    const std::string name = text.substr(start, end - start);
    start = end + 1;
    if (name == "none") {
      none = true;
    } else if (name == "all") {
      // Takes the defaults of DetectionRuleSwitches as the full set, so changing those defaults
      // changes what "all" means.
      switches = DetectionRuleSwitches{};
      some = true;
    } else if (auto rule = ruleNames().find(name); rule != ruleNames().end()) {
      setRule(switches, rule->second, true);
      some = true;
    } else {
      *error = "--redact: unknown rule \"" + name + "\" (emails, cards, ips, keys, all or none)";
      return std::nullopt;
    }
  }
  // Checked after the loop so that the order does not matter: "none,emails" and "emails,none" are
  // both refused. "none" by itself returns the switches as they began, all off.
  if (none && some) {
    *error = "--redact: \"none\" cannot be combined with rules";
    return std::nullopt;
  }
  return switches;
}

std::string lower(std::string text) {
  // The character is taken as unsigned because tolower is undefined for negative values other than
  // EOF, which bytes outside ASCII can be where char is signed.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

// The limits are written out by hand here, while parse checks against the kMax constants; the two
// have to be changed together.
std::string BeautifyOptions::usage() {
  return "Usage: pictova beautify IN -o OUT [options]\n"
         "Sets the image file IN on the editor's background and writes the finished picture to OUT\n"
         "(.png or .jpg/.jpeg; \"-\" writes PNG to standard output). Options left out take your\n"
         "settings; the ones given apply to this run only.\n"
         "  --padding N          background padding, 0 to 400\n"
         "  --inset N            inset frame, 0 to 100\n"
         "  --radius N           corner radius, 0 to 100\n"
         "  --shadow N           shadow strength, 0 to 100\n"
         "  --background ID      a built-in background (nice, sky, transparent, ...) or #RRGGBB\n"
         "  --ratio R            auto, a proportion W:H or an exact size WxH\n"
         "  --watermark TEXT     the watermark line (\"\" for none)\n"
         "  --preset NAME        start from a preset (\"Default Preset\" or one you saved)\n"
         "  --redact RULES       automatic redaction: a comma list of emails, cards, ips, keys,\n"
         "                       or all, or none\n"
         "  --verbose            write the log to standard error as well\n"
         "Works without a display (a private X server is started for the run).\n"
         "Exit status: 0 written, 1 failed, 2 bad arguments.\n";
}

std::optional<BeautifyOptions::Format> BeautifyOptions::formatForOutput(const std::string& output) {
  if (output == "-") return Format::png;
  const std::string name = lower(output);
  const auto endsWith = [&](const std::string& suffix) {
    // The name must be longer than the suffix, so ".png" alone has no format, while "Shot.PNG" is
    // PNG because the name was put in lower case first.
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  if (endsWith(".png")) return Format::png;
  if (endsWith(".jpg") || endsWith(".jpeg")) return Format::jpeg;
  return std::nullopt;
}

bool BeautifyOptions::isKnownBackground(const std::string& id) {
  // "desktop" follows the desktop picture, "custom" the user's own background settings; every
  // other known identifier has a rule of its own in the page's style.
  if (id == "desktop" || id == "custom") return true;
  // Asks the page style for the rule of this identifier and takes an empty rule to mean unknown,
  // so no second list of backgrounds has to be kept here.
  RenderProperties probe;
  probe.backgroundID = id;
  BackgroundSources sources;
  // Answers each artwork request with a fixed text, as only whether the rule is empty matters and
  // no picture is needed for that.
  sources.artworkBase64 = [](std::string_view) { return std::string("probe"); };
  return !backgroundRuleText(probe, sources).empty();
}

// When an option is repeated the later value replaces the earlier one, whereas a second input file
// is an error.
std::optional<BeautifyOptions> BeautifyOptions::parse(const std::vector<std::string>& arguments, std::string* error) {
  BeautifyOptions options;
  bool onlyFiles = false;
  std::optional<std::string> output;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    // The test for an empty argument comes before argument[0] is looked at. A lone "-" counts as a
    // file name, and after "--" so does everything else, which lets an input name begin with a
    // dash.
    if (onlyFiles || argument.empty() || argument[0] != '-' || argument == "-") {
      if (!options.input.empty()) {
        *error = "only one input image at a time (\"" + argument + "\")";
        return std::nullopt;
      }
      // An empty input means "none given yet" in the checks before and after this, so an empty
      // name cannot be accepted.
      if (argument.empty()) {
        *error = "an empty input file name";
        return std::nullopt;
      }
      options.input = argument;
      continue;
    }
    if (argument == "--") {
      onlyFiles = true;
      continue;
    }
    if (argument == "--help" || argument == "-h") {
      options.help = true;
      continue;
    }
    if (argument == "--verbose" || argument == "-v") {
      options.verbose = true;
      continue;
    }
    // "--name value" or "--name=value".
    std::optional<std::string> inlineValue;
    // Splits at the first "=" only, so "--watermark=a=b" gives the value "a=b". Short options are
    // not split: "-o=x.png" stays whole and is refused as unknown.
    if (const auto equals = argument.find('='); argument.rfind("--", 0) == 0 && equals != std::string::npos) {
      inlineValue = argument.substr(equals + 1);
      argument.resize(equals);
    }
    // Each name here needs a branch below; without one its value would be consumed and ignored.
    static const std::vector<std::string> kValued = {"-o",     "--output", "--padding",   "--inset",
                                                     "--radius", "--shadow", "--background", "--ratio",
                                                     "--watermark", "--preset", "--redact"};
    if (std::find(kValued.begin(), kValued.end(), argument) == kValued.end()) {
      *error = "unknown option \"" + argument + "\"";
      return std::nullopt;
    }
    if (!inlineValue && i + 1 >= arguments.size()) {
      *error = argument + " needs a value";
      return std::nullopt;
    }
    // The next argument is taken as the value whatever it looks like, so "--watermark --help" sets
    // the text "--help". An inline value, even an empty one, leaves the next argument alone.
    const std::string value = inlineValue ? *inlineValue : arguments[++i];
    if (argument == "-o" || argument == "--output") {
      if (value.empty()) {
        *error = "-o needs a file name, or \"-\" for standard output";
        return std::nullopt;
      }
      output = value;
    } else if (argument == "--padding") {
      // The condition tests whether a number was read, not the number itself, so 0 is accepted.
      if (!(options.padding = readWhole(argument, value, kMaxPadding, error))) return std::nullopt;
    } else if (argument == "--inset") {
      if (!(options.inset = readWhole(argument, value, kMaxInset, error))) return std::nullopt;
    } else if (argument == "--radius") {
      if (!(options.radius = readWhole(argument, value, kMaxRadius, error))) return std::nullopt;
    } else if (argument == "--shadow") {
      if (!(options.shadow = readWhole(argument, value, kMaxShadow, error))) return std::nullopt;
    } else if (argument == "--background") {
      if (!value.empty() && value[0] == '#') {
        if (!isStrictHexColor(value)) {
          *error = "--background: \"" + value + "\" is not a colour of the form #RRGGBB";
          return std::nullopt;
        }
        options.backgroundID = "custom";
        options.backgroundColor = value;
      } else if (isKnownBackground(value)) {
        options.backgroundID = value;
        // Drops the colour of an earlier --background; otherwise applyTo would still write it
        // beside the new identifier.
        options.backgroundColor.reset();
      } else {
        *error = "--background: unknown background \"" + value + "\"";
        return std::nullopt;
      }
    } else if (argument == "--ratio") {
      if (auto problem = ratioValueProblem(value)) {
        *error = "--ratio: " + *problem;
        return std::nullopt;
      }
      options.ratio = value;
    } else if (argument == "--watermark") {
      if (value.find_first_of("\r\n") != std::string::npos) {
        *error = "--watermark takes one line of text";
        return std::nullopt;
      }
      options.watermark = value;
    } else if (argument == "--preset") {
      if (value.empty()) {
        *error = "--preset needs a name";
        return std::nullopt;
      }
      options.preset = value;
    } else if (argument == "--redact") {
      if (!(options.redact = readRules(value, error))) return std::nullopt;
    }
  }
  // Help needs neither input nor output, so it returns before those checks, but a bad argument
  // anywhere on the line has already been reported as an error.
  if (options.help) return options;
  if (options.input.empty()) {
    *error = "no input image given";
    return std::nullopt;
  }
  if (!output) {
    *error = "no output given (-o FILE, or -o - for standard output)";
    return std::nullopt;
  }
  const auto format = formatForOutput(*output);
  if (!format) {
    *error = "the output \"" + *output + "\" must end in .png, .jpg or .jpeg";
    return std::nullopt;
  }
  options.output = *output;
  options.format = *format;
  return options;
}

// Gathers the values first and hands them to the store in one call. Only the settings of options
// that were given are written, apart from the archive setting, which is always turned off.
void BeautifyOptions::applyTo(SettingsStore& store) const {
  std::map<std::string, SettingsValue> values;
  // Sliders keep doubles.
  if (padding) values["settings.padding"] = static_cast<double>(*padding);
  if (inset) values["settings.inset"] = static_cast<double>(*inset);
  if (radius) values["settings.border-radius"] = static_cast<double>(*radius);
  if (shadow) values["settings.shadow"] = static_cast<double>(*shadow);
  if (backgroundID) values["settings.background-id"] = *backgroundID;
  if (backgroundColor) {
    values["settings.bg-color.option"] = std::string("plain");
    values["settings.bg-color.plain"] = *backgroundColor;
  }
  if (ratio) values["settings.ratio"] = *ratio;
  // An empty text was still given, so --watermark "" turns the line off instead of keeping the
  // user's setting.
  if (watermark) values["settings.show-watermark"] = !watermark->empty();
  if (redact) {
    bool any = false;
    for (const auto& rule : detectionRules()) {
      const bool on = redact->isOn(rule.rule);
      // Rules that are off are written too, so one that is on in the user's settings does not stay
      // on. For "emails" that rule becomes true, the others false and automatic redaction true;
      // for "none" all of them become false.
      values[std::string(rule.settingKey)] = on;
      any = any || on;
    }
    values["settings.auto-redact"] = any;
  }
  // A run of the command is no screenshot of the user's: nothing goes to the archive.
  values["settings.save-screenshot"] = false;
  store.setMany(values);
}

}  // namespace pictova
