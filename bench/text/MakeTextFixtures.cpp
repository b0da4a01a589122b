// Renders the text-recognition fixture set: realistic windows and pages written here, drawn by
// WebKitGTK offscreen at 1920 x 1080 in light and dark themes with UI fonts from 11 to 20 px, with
// e-mail addresses, card numbers, IPv4 and IPv6 addresses and API keys among ordinary text.
// For each fixture it writes NAME.png and NAME.json (where each sensitive string was drawn, in
// image points with the origin at the bottom-left).
//
// Usage: pictova_text_fixtures [--wide | --second-batch | ... | --fourteenth-batch] OUTPUT_FOLDER
// (needs a display)
// --wide makes the wider set instead, in OUTPUT_FOLDER/dev and OUTPUT_FOLDER/held-out;
// --second-batch makes more screens of other kinds, split the same way; --third-batch more of
// the second batch's kinds, drawn afresh; --fourth-batch more again; --fifth-batch more of
// every kind of the wider set and the batches; --sixth-batch to --fourteenth-batch more of those.

#include <cairo.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

namespace {

// One screen to render. The HTML is a complete page for the web view; name and subfolder give the
// paths of the PNG and the JSON, and zoom becomes the scale in the JSON. Names must differ within
// a subfolder, or a later screen overwrites an earlier one. An empty subfolder puts the files
// straight into the output folder.
struct Fixture {
  std::string name;
  std::string html;
  double zoom = 1;  // 2: a HiDPI capture, recognised knowing it has two pixels a point
  std::string subfolder;  // the wider set: "dev" or "held-out"
};

// All page content comes from this one generator, so each draw shifts the ones after it: adding,
// removing or reordering a pick() in one page changes every later screen of the same set. The
// plain set starts from this seed, while drawBatch() reseeds for its own.
std::mt19937 rng(20240611);

// Both ends are included: pick(0, 1) is a coin toss and pick(0, 2) == 0 holds one time in three.
// low must not exceed high.
int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }
// Returns a reference into the list, which must not be empty. With a temporary list the result has
// to be used within the same statement, as accessLogPage() does with its status codes.
template <typename T>
const T& pickOf(const std::vector<T>& items) { return items[std::size_t(pick(0, int(items.size()) - 1))]; }

// None of these words has a digit, a dot or an at sign, so filler text does not by itself form one
// of the marked strings.
const std::vector<std::string> kWords{
    "the", "project", "review", "meeting", "schedule", "update", "design", "release", "notes", "customer",
    "feedback", "quarter", "budget", "team", "please", "confirm", "attached", "draft", "before", "Friday",
    "deploy", "staging", "server", "issue", "resolved", "thanks", "again", "morning", "report", "figures",
    "invoice", "payment", "account", "settings", "profile", "network", "backup", "storage", "monitor", "alerts",
    "latency", "window", "editor", "export", "copy", "shared", "folder", "access", "request", "approved",
    "calendar", "reminder", "summary", "pipeline", "build", "tests", "passed", "failed", "retry", "version"};
const std::vector<std::string> kFirst{"maria", "john", "wei", "fatima", "olga", "pierre", "anna", "samuel", "yuki", "omar"};
const std::vector<std::string> kLast{"lopez", "smith", "chen", "haddad", "ivanova", "martin", "berg", "okafor", "tanaka", "silva"};
const std::vector<std::string> kDomains{"example.com", "corp.example.org", "mail.example.net", "acme.io", "studio.design"};

// The space goes before every word but the first, so there is none at either end. Words may
// repeat, and a count of 0 gives an empty string.
std::string words(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i ? " " : "") + pickOf(kWords);
  return text;
}

// The class and the data-rule attribute are what the script in collect() looks for, so a string
// drawn without this wrapper appears on the screen but not in the JSON. The text is inserted as
// HTML without escaping; the generators here use only letters, digits, spaces and a few marks that
// need none.
std::string secret(const std::string& rule, const std::string& text) {
  return "<span class=\"s\" data-rule=\"" + rule + "\">" + text + "</span>";
}

std::string email() {
  std::string local = pickOf(kFirst) + (pick(0, 1) ? "." : "_") + pickOf(kLast);
  if (pick(0, 2) == 0) local += std::to_string(pick(1, 99));
  return secret("emails", local + "@" + pickOf(kDomains));
}

// Built digit by digit rather than from a number, so leading zeros stay and the length is exactly
// n.
std::string digits(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += char('0' + pick(0, 9));
  return s;
}

// One card in five has 15 digits in groups of 4, 6 and 5, parted by spaces. The others have 16 in
// four groups, with hyphens one time in four. The digits are plain random ones; no check digit is
// worked out.
std::string card() {
  if (pick(0, 4) == 0) return secret("credit-cards", "3" + digits(3) + " " + digits(6) + " " + digits(5));
  std::string sep = pick(0, 3) == 0 ? "-" : " ";
  return secret("credit-cards", "4" + digits(3) + sep + digits(4) + sep + digits(4) + sep + digits(4));
}

// The first part stops at 223, below the multicast range, and the last leaves out 0 and 255.
std::string ipv4() {
  return secret("ip-addresses", std::to_string(pick(10, 223)) + "." + std::to_string(pick(0, 255)) + "." +
                                    std::to_string(pick(0, 255)) + "." + std::to_string(pick(1, 254)));
}

std::string hex(int n) {
  static const char* digitsHex = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < n; ++i) s += digitsHex[pick(0, 15)];
  return s;
}

// Both forms are shortened with a double colon: one puts it after the prefix and before four
// groups, the other before a last group of three digits. hex() keeps leading zeros, so a group may
// be drawn as 00a1.
std::string ipv6() {
  if (pick(0, 1)) return secret("ip-addresses", "fe80::" + hex(4) + ":" + hex(4) + ":" + hex(4) + ":" + hex(4));
  return secret("ip-addresses", "2001:db8:" + hex(4) + ":" + hex(4) + "::" + hex(3));
}

// The body has 32 to 40 characters, and the prefix comes on top: with the longest, of 8
// characters, the key has 40 to 48. The empty prefix gives a bare token. The index limit 61
// belongs to the 62 characters of the alphabet and must change with it.
std::string apiKey() {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string body;
  int length = pick(32, 40);
  for (int i = 0; i < length; ++i) body += alphabet[pick(0, 61)];
  const std::vector<std::string> prefixes{"sk_live_", "ghp_", "AKIA", "xoxb-", ""};
  return secret("api-keys", pickOf(prefixes) + body);
}

// The five cases are equally likely, but two of them carry the same rule, so ip-addresses turns up
// twice as often as each of the others.
std::string anySecret() {
  switch (pick(0, 4)) {
    case 0: return email();
    case 1: return card();
    case 2: return ipv4();
    case 3: return ipv6();
    default: return apiKey();
  }
}

// Wraps a body in the style all pages share. The nowrap on .s keeps each sensitive string on one
// line, so its bounding box covers that string alone. Hidden overflow keeps scroll bars out of the
// capture. drawBatch() searches the result for the exact font list of the .mono rule, so a change
// to that text has to be made there too.
std::string page(bool dark, int font, const std::string& family, const std::string& body) {
  std::string bg = dark ? "#1e1f22" : "#ffffff";
  std::string fg = dark ? "#dcdde0" : "#1d1d1f";
  std::string panel = dark ? "#2b2d31" : "#f3f4f6";
  std::string muted = dark ? "#9a9ca3" : "#5f6368";
  std::string line = dark ? "#3a3c42" : "#e2e4e8";
  return "<!doctype html><html><head><meta charset=\"utf-8\"><style>"
         "html,body{margin:0;height:100%;overflow:hidden;background:" + bg + ";color:" + fg + ";font-family:'" + family +
         "',sans-serif;font-size:" + std::to_string(font) + "px;line-height:1.45}"
         ".s{white-space:nowrap}.row{display:flex}.side{width:240px;background:" + panel +
         ";padding:16px;box-sizing:border-box;height:100vh}.main{flex:1;padding:20px 28px;overflow:hidden}"
         ".muted{color:" + muted + "}.item{padding:8px 0;border-bottom:1px solid " + line + "}"
         "table{border-collapse:collapse;width:100%}td,th{text-align:left;padding:6px 10px;border-bottom:1px solid " + line +
         "}.mono{font-family:'DejaVu Sans Mono',monospace}.bubble{background:" + panel +
         ";border-radius:12px;padding:8px 12px;margin:8px 0;max-width:70%}"
         "h1{font-size:1.5em;margin:0 0 12px}h2{font-size:1.2em;margin:12px 0 8px}p{margin:0 0 10px}"
         "</style></head><body>" + body + "</body></html>";
}

std::string mailPage() {
  std::string side = "<div class=\"side\"><b>Mail</b>";
  for (auto folder : {"Inbox", "Starred", "Sent", "Drafts", "Archive", "Spam", "Trash"}) {
    side += "<div class=\"item\">" + std::string(folder) + " <span class=\"muted\">" + std::to_string(pick(0, 40)) + "</span></div>";
  }
  side += "</div>";
  // The inline width wins over the 240px of the .side class, whose padding and background are
  // kept.
  std::string list = "<div class=\"side\" style=\"width:420px\">";
  for (int i = 0; i < 9; ++i) {
    list += "<div class=\"item\"><b>" + email() + "</b><br>" + words(5) + "<br><span class=\"muted\">" + words(7) + "</span></div>";
  }
  list += "</div>";
  std::string message = "<div class=\"main\"><h1>Re: " + words(4) + "</h1><p class=\"muted\">From " + email() + " to " + email() +
                        "</p>";
  // Each paragraph puts its string between two runs of words, so where it falls on a wrapped line
  // varies with the word counts drawn.
  for (int i = 0; i < 6; ++i) {
    message += "<p>" + words(pick(14, 26)) + " " + anySecret() + " " + words(pick(8, 20)) + ".</p>";
  }
  message += "<p>Card on file: " + card() + ", billing contact " + email() + ".</p><p>" + words(20) + "</p></div>";
  return "<div class=\"row\">" + side + list + message + "</div>";
}

std::string terminalPage() {
  std::string body = "<div class=\"main mono\">";
  // The prefix length stands outside the marked span: the JSON text holds the address only, and
  // its "after" field gets the first two characters that follow, here "/2".
  body += "<div>$ ip addr show eth0</div><div>inet " + ipv4() + "/24 brd " + ipv4() + " scope global eth0</div>";
  body += "<div>inet6 " + ipv6() + "/64 scope link</div><div>$ env | grep TOKEN</div>";
  body += "<div>GITHUB_TOKEN=" + apiKey() + "</div><div>STRIPE_KEY=" + apiKey() + "</div>";
  for (int i = 0; i < 18; ++i) {
    std::string time = std::to_string(pick(10, 23)) + ":" + std::to_string(pick(10, 59)) + ":" + std::to_string(pick(10, 59));
    // The 18 lines go round three forms, six of each: a connection with an address, a message with
    // an e-mail address, and a timing line without any marked string.
    if (i % 3 == 0) {
      body += "<div>[" + words(1) + "] accepted connection from " + ipv4() + " port " + std::to_string(pick(1024, 65000)) + "</div>";
    } else if (i % 3 == 1) {
      body += "<div>" + words(pick(6, 10)) + " user " + email() + "</div>";
    } else {
      body += "<div>" + words(pick(8, 14)) + " (" + std::to_string(pick(2, 900)) + " ms)</div>";
    }
    (void)time;
  }
  body += "<div>$ ssh deploy@" + ipv4() + "</div><div>" + words(12) + "</div></div>";
  return body;
}

std::string dashboardPage() {
  std::string body = "<div class=\"row\"><div class=\"side\"><b>Console</b>";
  for (auto item : {"Overview", "API keys", "Webhooks", "Billing", "Team", "Logs", "Settings"}) {
    body += "<div class=\"item\">" + std::string(item) + "</div>";
  }
  body += "</div><div class=\"main\"><h1>API keys</h1><table><tr><th>Name</th><th>Key</th><th>Created by</th><th>Last used from</th></tr>";
  for (int i = 0; i < 7; ++i) {
    // A string alone in its cell has no following sibling, so its "after" field comes out empty.
    body += "<tr><td>" + words(2) + "</td><td class=\"mono\">" + apiKey() + "</td><td>" + email() + "</td><td>" + ipv4() + "</td></tr>";
  }
  body += "</table><h2>Billing</h2><p>Default card " + card() + " · backup card " + card() + "</p>";
  body += "<h2>Allowed networks</h2><p>" + ipv6() + " and " + ipv4() + " " + words(10) + "</p>";
  for (int i = 0; i < 3; ++i) body += "<p>" + words(pick(20, 30)) + "</p>";
  body += "</div></div>";
  return body;
}

std::string chatPage() {
  std::string body = "<div class=\"row\"><div class=\"side\"><b>Chats</b>";
  for (int i = 0; i < 8; ++i) body += "<div class=\"item\">" + pickOf(kFirst) + " " + pickOf(kLast) + "<br><span class=\"muted\">" + words(3) + "</span></div>";
  body += "</div><div class=\"main\">";
  for (int i = 0; i < 12; ++i) {
    std::string text = words(pick(6, 16));
    // Only the even bubbles get a string, 6 of the 12; the others are plain text in which nothing
    // should be found.
    if (i % 2 == 0) text += " " + anySecret() + " " + words(pick(2, 6));
    body += "<div class=\"bubble\"" + std::string(i % 3 == 1 ? " style=\"margin-left:auto\"" : "") + ">" + text + "</div>";
  }
  body += "</div></div>";
  return body;
}

// A page packed with text from edge to edge: the speed case.
std::string documentPage() {
  std::string body = "<div class=\"main\" style=\"columns:3;column-gap:40px\"><h1>" + words(5) + "</h1>";
  // The 40 paragraphs are 25 to 45 words long before any string is added, and every second one has
  // a string. Those that end up below the window are not in the capture, and collect() drops their
  // strings as well.
  for (int i = 0; i < 40; ++i) {
    std::string paragraph = words(pick(25, 45));
    if (i % 2 == 0) paragraph += " " + anySecret() + " " + words(pick(5, 15));
    body += "<p>" + paragraph + ".</p>";
  }
  body += "</div>";
  return body;
}

// The wider set ------------------------------------------------------------------------------------
// Screens as users capture them beyond the five windows above: code editors with syntax colours,
// terminals with ssh and ip commands, forms with values in capitals, dense tables of cards with
// hyphens or spaces, mail lists and chat bubbles, in the DejaVu and Liberation families.

std::string upper(std::string text) {
  // toupper() is undefined for negative values other than EOF, and char may be signed, hence the
  // cast. The text is a copy, so the caller's string keeps its case.
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string upperFirst(std::string text) {
  // The check keeps an empty string from being written to; it comes back unchanged.
  if (!text.empty()) text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

// Gives the address without its span so that callers can change the case first. Calling upper() on
// the result of secret() would put the class name and the rule name in capitals too, and the
// script would no longer find the string.
std::string plainEmail() {
  std::string local = pickOf(kFirst) + (pick(0, 1) ? "." : "_") + pickOf(kLast);
  if (pick(0, 2) == 0) local += std::to_string(pick(1, 99));
  return local + "@" + pickOf(kDomains);
}

// One address in three is in capitals. The case is changed before wrapping, so the JSON holds the
// address as drawn.
std::string anyCaseEmail() {
  const std::string address = plainEmail();
  return secret("emails", pick(0, 2) == 0 ? upper(address) : address);
}

// The separator is the same throughout the number, and the first digit plus 3, 4, 4 and 4 make 16
// digits.
std::string groupedCard(const std::string& separator) {
  return secret("credit-cards", std::string(pick(0, 1) ? "4" : "5") + digits(3) + separator + digits(4) + separator +
                                    digits(4) + separator + digits(4));
}

// Two fixed groups and six random ones make all eight, with no double colon: 32 digits and 7
// colons, the longest address drawn here at 39 characters.
std::string fullIpv6() {
  std::string text = "2001:0db8";
  for (int i = 0; i < 6; ++i) text += ":" + hex(4);
  return secret("ip-addresses", text);
}

// Three shapes that differ in where the double colon stands and in how long the groups beside it
// are, including groups of two and three digits.
std::string shortIpv6() {
  switch (pick(0, 2)) {
    case 0: return secret("ip-addresses", "fe80::" + hex(3) + ":" + hex(4) + ":" + hex(4) + ":" + hex(4));
    case 1: return secret("ip-addresses", "2a02:" + hex(4) + ":" + hex(3) + "::" + hex(2));
    default: return secret("ip-addresses", "2001:db8:" + hex(4) + "::" + hex(4) + ":" + hex(4));
  }
}

// Tokens whose body has "_" and "-" in it as well as letters and digits.
std::string punctuatedKey() {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string body;
  const int length = pick(30, 44);
  for (int i = 0; i < length; ++i) {
    // The first four and the last three characters are always letters or digits, so a body never
    // starts or ends with a mark. In between, one position in ten becomes "_" or "-": for a length
    // of 30 that concerns positions 4 to 26.
    body += (i > 3 && i < length - 3 && pick(0, 9) == 0) ? (pick(0, 1) ? '_' : '-') : alphabet[pick(0, 61)];
  }
  const std::vector<std::string> prefixes{"sk_test_", "ghp_", "xoxp-", "glpat-", "AKIA", ""};
  return secret("api-keys", pickOf(prefixes) + body);
}

// palette() fills these by position, and all of them are strings, so a changed order would compile
// and quietly swap colours.
struct Palette {
  std::string keyword, string, comment, number, gutter;
};

Palette palette(bool dark) {
  if (dark) return {"#c678dd", "#98c379", "#7f848e", "#d19a66", "#4b5263"};
  return {"#a626a4", "#50a14f", "#8a8f98", "#986801", "#9da5b4"};
}

// Returns only the body; page() adds the style around it. The pre setting keeps the indentation,
// which HTML would otherwise collapse, and leaves long lines unwrapped.
std::string codePage(bool dark) {
  const Palette c = palette(dark);
  const auto span = [](const std::string& colour, const std::string& text) {
    return "<span style=\"color:" + colour + "\">" + text + "</span>";
  };
  std::string body = "<div class=\"main mono\" style=\"white-space:pre\">";
  int line = 1;
  // Puts the number in the gutter and counts on. One space before numbers below 10 is enough to
  // align them, since the page has 49 lines: 3 at the top, 5 blocks of 9 and 1 at the end.
  const auto add = [&](const std::string& text) {
    body += "<div>" + span(c.gutter, (line < 10 ? " " : "") + std::to_string(line)) + "  " + text + "</div>";
    ++line;
  };
  add(span(c.comment, "// Maintainer: " + anyCaseEmail()));
  add(span(c.keyword, "import") + " { client } " + span(c.keyword, "from") + " " + span(c.string, "'./" + words(1) + "'") + ";");
  add("");
  for (int block = 0; block < 5; ++block) {
    add(span(c.keyword, "const") + " " + words(1) + "Config = {");
    // The quotes are coloured in spans of their own and the value is left between them in the text
    // colour. The closing quote is then the next sibling and ends up in the "after" field.
    add("  host: " + span(c.string, "\"") + (pick(0, 1) ? ipv4() : shortIpv6()) + span(c.string, "\"") + ",");
    add("  token: " + span(c.string, "\"") + punctuatedKey() + span(c.string, "\"") + ",");
    add("  retries: " + span(c.number, std::to_string(pick(1, 9))) + ",");
    // Here the address sits inside the comment's span, so it takes the comment colour, and as the
    // last thing in that span it has an empty "after" field.
    add("  " + span(c.comment, "// " + words(pick(3, 6)) + " " + anyCaseEmail()));
    add("};");
    add(span(c.keyword, "export function") + " " + words(1) + "(" + words(1) + ") {");
    add("  " + span(c.keyword, "return") + " client." + words(1) + "(" + span(c.string, "'" + words(2) + "'") + ");");
    add("}");
  }
  // The comment span is closed before the address and opened again behind it, so the address is
  // drawn in the text colour and its "after" field is "]:".
  add(span(c.comment, "/* listen [") + fullIpv6() + span(c.comment, "]:443 */"));
  body += "</div>";
  return body;
}

// The theme is not needed here, since page() sets the colours, but the parameter has to stay for
// the function to fit Kind::make.
std::string sshTerminalPage(bool) {
  std::string body = "<div class=\"main mono\">";
  body += "<div>$ ssh -i ~/.ssh/id_ed25519 deploy@" + ipv4() + "</div>";
  body += "<div>Last login: " + words(3) + " from " + ipv4() + "</div>";
  body += "<div>$ ip -6 addr show dev eth0</div>";
  body += "<div>    inet6 " + fullIpv6() + "/64 scope global dynamic</div>";
  body += "<div>    inet6 " + shortIpv6() + "/64 scope link</div>";
  body += "<div>$ ping6 -c 1 " + shortIpv6() + "</div>";
  body += "<div>64 bytes from " + shortIpv6() + ": icmp_seq=1 ttl=64 time=" + std::to_string(pick(1, 40)) + " ms</div>";
  body += "<div>$ curl -H \"Authorization: Bearer " + punctuatedKey() + "\" https://api." + pickOf(kDomains) + "/v1</div>";
  for (int i = 0; i < 14; ++i) {
    // Over 14 lines the first two forms come four times each and the last two three times each.
    switch (i % 4) {
      case 0: body += "<div>" + words(pick(3, 6)) + " from " + ipv4() + " port " + std::to_string(pick(1024, 65000)) + "</div>"; break;
      case 1: body += "<div>[" + words(1) + "] " + words(pick(3, 6)) + " " + shortIpv6() + "</div>"; break;
      case 2: body += "<div>export API_TOKEN=" + punctuatedKey() + "</div>"; break;
      default: body += "<div>git config user.email " + anyCaseEmail() + "</div>"; break;
    }
  }
  body += "<div>$ " + words(3) + "</div></div>";
  return body;
}

std::string formPage(bool) {
  std::string body = "<div class=\"main\"><h1>" + upper(words(3)) + "</h1><table>";
  // The fields hold functions, not values, so each of the three rounds draws new strings for the
  // same five labels. The lambdas must stay without captures to convert to plain function
  // pointers.
  const std::vector<std::pair<std::string, std::string (*)()>> fields{
      {"E-MAIL ADDRESS", [] { return secret("emails", upper(plainEmail())); }},
      {"CARD NUMBER", [] { return groupedCard(pick(0, 1) ? "-" : " "); }},
      {"BILLING E-MAIL", [] { return anyCaseEmail(); }},
      {"SERVER ADDRESS", [] { return pick(0, 1) ? ipv4() : shortIpv6(); }},
      {"ACCESS TOKEN", [] { return punctuatedKey(); }},
  };
  for (int round = 0; round < 3; ++round) {
    for (const auto& [label, value] : fields) {
      body += "<tr><th style=\"width:260px\">" + label + "</th><td>" + value() + "</td><td class=\"muted\">" +
              upper(words(pick(2, 4))) + "</td></tr>";
    }
  }
  body += "</table><p>" + words(30) + "</p></div>";
  return body;
}

std::string cardTablePage(bool) {
  std::string body = "<div class=\"main\" style=\"padding:8px 12px\"><table style=\"font-size:0.92em\">"
                     "<tr><th>Customer</th><th>Card</th><th>E-mail</th><th>Last address</th><th>Amount</th><th>Note</th></tr>";
  // The smaller font and the tight line height set on this table are there to fit more of the 22
  // rows into the window. Two cards in three have hyphens.
  for (int i = 0; i < 22; ++i) {
    body += "<tr style=\"line-height:1.1\"><td>" + pickOf(kFirst) + " " + pickOf(kLast) + "</td><td>" +
            groupedCard(pick(0, 2) == 0 ? " " : "-") + "</td><td>" + anyCaseEmail() + "</td><td>" + ipv4() +
            "</td><td>" + std::to_string(pick(10, 9999)) + "." + digits(2) + "</td><td>" + words(2) + "</td></tr>";
  }
  body += "</table></div>";
  return body;
}

std::string mailListPage(bool) {
  std::string body = "<div class=\"main\">";
  // Every row opens with an address; rows 0, 3, 6, 9 and 12 have one more string of a random kind
  // at the end of their text.
  for (int i = 0; i < 14; ++i) {
    body += "<div class=\"item\"><b>" + anyCaseEmail() + "</b> <span class=\"muted\">" + words(pick(4, 8)) +
            "</span><br>" + words(pick(6, 12)) + (i % 3 == 0 ? " " + anySecret() : "") + "</div>";
  }
  body += "</div>";
  return body;
}

std::string chatBubblesPage(bool) {
  std::string body = "<div class=\"main\">";
  for (int i = 0; i < 14; ++i) {
    std::string text = words(pick(4, 12));
    // The remainder fixes which kind of string a bubble holds, so every screen has all four kinds,
    // while the words around them vary. Odd bubbles are pushed to the right.
    switch (i % 4) {
      case 0: text += " " + anyCaseEmail() + " " + words(pick(1, 4)); break;
      case 1: text += " " + groupedCard(pick(0, 1) ? "-" : " "); break;
      case 2: text += " " + punctuatedKey(); break;
      default: text += " " + shortIpv6() + " " + words(2); break;
    }
    body += "<div class=\"bubble\"" + std::string(i % 2 ? " style=\"margin-left:auto\"" : "") + ">" + text + "</div>";
  }
  body += "</div>";
  return body;
}

// A kind of screen and the font families it is drawn in.
struct Kind {
  const char* name;
  // Returns the body only. It is told the theme because some pages set colours inline that must
  // suit the background page() chooses.
  std::string (*make)(bool dark);
  // Must not be empty, because one is picked for each screen. When a family is not installed, the
  // style falls back to another font while the file name still shows the one asked for.
  std::vector<std::string> families;
};

// perTheme screens of each kind in light and dark, drawn from seed, then split once by splitSeed
// into a development half (tune on it) and a held-out half (only measure it). With hidpi, one
// screen in four is a HiDPI capture.
std::vector<Fixture> drawBatch(const std::vector<Kind>& kinds, unsigned seed, unsigned splitSeed, int perTheme,
                               bool hidpi) {
  // Starting from the given seed makes a batch independent of whatever was drawn before it.
  rng.seed(seed);
  std::vector<Fixture> list;
  for (const auto& kind : kinds) {
    for (bool dark : {false, true}) {
      for (int n = 0; n < perTheme; ++n) {
        // The draws are separate statements to keep their order fixed: font, family, HiDPI, then
        // the page's content. Without hidpi the third draw is not made at all, so switching it on
        // changes the content of the screens too, not just their zoom.
        const int font = pick(11, 20);
        const std::string family = pickOf(kind.families);
        // Two pixels a point, the font in points.
        const double zoom = hidpi && pick(0, 3) == 0 ? 2 : 1;
        // Makes the family fit for a file name: "DejaVu Sans Mono" becomes "dejavu-sans-mono".
        std::string tag = family;
        for (char& ch : tag) ch = ch == ' ' ? '-' : char(std::tolower(static_cast<unsigned char>(ch)));
        // The number at the end keeps names apart when two screens of a kind and theme draw the
        // same font and size. The third dark code screen could be
        // "code-dark-14px-dejavu-sans-mono-2x-3".
        const std::string name = std::string(kind.name) + (dark ? "-dark-" : "-light-") + std::to_string(font) + "px-" + tag +
                                 (zoom == 2 ? "-2x-" : "-") + std::to_string(n + 1);
        std::string html = page(dark, font, family, kind.make(dark));
        // Monospaced pages keep their family for every line.
        if (family.find("Mono") != std::string::npos) {
          // Has to match the text in page() character for character; otherwise nothing is replaced
          // and .mono blocks stay in DejaVu Sans Mono whatever the file name says.
          const std::string from = "'DejaVu Sans Mono',monospace";
          // The search goes on one character past the last match. For DejaVu Sans Mono the
          // replacement equals what it replaces, so searching from the same place again would
          // never end.
          for (auto at = html.find(from); at != std::string::npos; at = html.find(from, at + 1))
            html.replace(at, from.size(), "'" + family + "',monospace");
        }
        list.push_back({name, html, zoom, ""});
      }
    }
  }
  // The split, made once: the same seed always puts the same screens in the same half.
  std::vector<std::size_t> order(list.size());
  // Shuffles indices instead of the screens, so the list keeps the order in which it was drawn.
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The split has a generator of its own, so it depends on its seed and the number of screens but
  // not on their content. Adding a kind or changing perTheme moves screens between the halves.
  std::shuffle(order.begin(), order.end(), std::mt19937(splitSeed));
  // Two themes make the count even, so the halves are equal: 6 kinds with 3 screens per theme give
  // 36, 18 in each.
  for (std::size_t i = 0; i < order.size(); ++i) list[order[i]].subfolder = i < order.size() / 2 ? "dev" : "held-out";
  return list;
}

// The order of this list is part of what a seed means: a kind inserted in the middle changes every
// screen after it. The code and ssh pages get only families with "Mono" in the name, which is what
// drawBatch() looks for when it sets the fixed-width font.
std::vector<Kind> wideKinds() {
  return {
      {"code", codePage, {"DejaVu Sans Mono", "Liberation Mono"}},
      {"ssh", sshTerminalPage, {"DejaVu Sans Mono", "Liberation Mono"}},
      {"form", formPage, {"Liberation Sans", "DejaVu Sans", "Liberation Serif"}},
      {"cards", cardTablePage, {"Liberation Sans", "DejaVu Sans"}},
      {"maillist", mailListPage, {"DejaVu Sans", "Liberation Serif", "Liberation Sans"}},
      {"bubbles", chatBubblesPage, {"DejaVu Sans", "Liberation Sans"}},
  };
}

std::vector<Fixture> wideFixtures() { return drawBatch(wideKinds(), 20261214, 1214, 3, false); }

// The second batch ----------------------------------------------------------------------------
// More of what users capture, drawn with a seed of its own so the first batch stays as it was:
// git history with addresses in angle brackets, structured logs with values inside quotes and
// brackets, a web server's access log, dotenv files, spreadsheets in narrow fonts with grid lines,
// profile pages with underlined links and bold values, replies quoting a whole thread, and chats
// with coloured names and mentions. Some screens are HiDPI captures.

std::string sha(int n) { return hex(n); }

std::string gitLogPage(bool dark) {
  const std::string yellow = dark ? "#e5c07b" : "#b58900";
  std::string body = "<div class=\"main mono\">";
  for (int i = 0; i < 7; ++i) {
    body += "<div style=\"color:" + yellow + "\">commit " + sha(40) + "</div>";
    // The angle brackets are written as entities, or the browser would read the address as a tag
    // and not draw it. The closing one becomes the "after" field.
    body += "<div>Author: " + upperFirst(pickOf(kFirst)) + " " + upperFirst(pickOf(kLast)) + " &lt;" + anyCaseEmail() + "&gt;</div>";
    body += "<div>Date:   " + words(2) + " " + std::to_string(pick(10, 28)) + " " + std::to_string(pick(10, 23)) + ":" +
            std::to_string(pick(10, 59)) + " 2026 +0100</div><div>&nbsp;</div>";
    // HTML collapses ordinary spaces, so the indentation of the message is made of non-breaking
    // ones. The same character keeps the otherwise empty lines at full height.
    body += "<div>&nbsp;&nbsp;&nbsp;&nbsp;" + words(pick(4, 9)) + (i % 2 ? " (" + ipv4() + ")" : "") + "</div>";
    if (i % 3 == 0) body += "<div>&nbsp;&nbsp;&nbsp;&nbsp;Co-authored-by: " + upperFirst(pickOf(kFirst)) + " &lt;" + anyCaseEmail() + "&gt;</div>";
    body += "<div>&nbsp;</div>";
  }
  body += "</div>";
  return body;
}

std::string jsonLogPage(bool dark) {
  const Palette c = palette(dark);
  const auto key = [&](const std::string& name) { return "<span style=\"color:" + c.keyword + "\">\"" + name + "\"</span>:"; };
  // Only the quotes are coloured. The inner text stays between the two spans, so it may hold a
  // marked string, and the closing quote is then that string's next sibling.
  const auto str = [&](const std::string& inner) {
    return "<span style=\"color:" + c.string + "\">\"</span>" + inner + "<span style=\"color:" + c.string + "\">\"</span>";
  };
  std::string body = "<div class=\"main mono\" style=\"font-size:0.9em\">";
  for (int i = 0; i < 24; ++i) {
    std::string line = "{" + key("ts") + str(std::to_string(pick(10, 23)) + ":" + std::to_string(pick(10, 59)) + ":" +
                                              std::to_string(pick(10, 59)) + "." + digits(3)) + ",";
    line += key("level") + str(pick(0, 3) ? "info" : "warn") + ",";
    switch (i % 5) {
      case 0: line += key("user") + str(anyCaseEmail()) + "," + key("msg") + str(words(pick(2, 4))); break;
      case 1: line += key("client") + str(pick(0, 1) ? ipv4() : shortIpv6()) + "," + key("path") + str("/" + words(1) + "/" + words(1)); break;
      case 2: line += key("card") + str(groupedCard(pick(0, 1) ? "-" : " ")) + "," + key("amount") + std::to_string(pick(1, 900)); break;
      case 3: line += key("token") + str(punctuatedKey()); break;
      // The port follows the address inside the same quotes but outside the marked span, so the
      // JSON text ends before the colon and "after" holds the colon and the first digit of the
      // port.
      default: line += key("msg") + str(words(pick(3, 7))) + "," + key("peer") + str(ipv4() + ":" + std::to_string(pick(1024, 65000))); break;
    }
    body += "<div style=\"white-space:nowrap\">" + line + "}</div>";
  }
  body += "</div>";
  return body;
}

std::string accessLogPage(bool) {
  static const std::vector<std::string> methods{"GET", "POST", "PUT", "DELETE"};
  std::string body = "<div class=\"main mono\" style=\"font-size:0.92em\">";
  for (int i = 0; i < 26; ++i) {
    const std::string client = i % 4 == 3 ? shortIpv6() : ipv4();
    body += "<div style=\"white-space:nowrap\">" + client + " - - [" + std::to_string(pick(10, 28)) + "/Dec/2026:" +
            std::to_string(pick(10, 23)) + ":" + std::to_string(pick(10, 59)) + ":" + std::to_string(pick(10, 59)) +
            " +0000] \"" + pickOf(methods) + " /" + words(1) + "/" + words(1) + "?id=" + digits(pick(2, 5)) +
            " HTTP/1.1\" " + std::to_string(pickOf(std::vector<int>{200, 200, 204, 301, 404, 500})) + " " + digits(pick(3, 5)) +
            (i % 6 == 1 ? " \"" + anyCaseEmail() + "\"" : "") + "</div>";
  }
  body += "</div>";
  return body;
}

std::string dotenvPage(bool dark) {
  const Palette c = palette(dark);
  // The equals sign stands outside the coloured span, directly before the value, with no space
  // between them.
  const auto name = [&](const std::string& text) { return "<span style=\"color:" + c.keyword + "\">" + text + "</span>="; };
  std::string body = "<div class=\"main mono\" style=\"white-space:pre\">";
  const auto line = [&](const std::string& text) { body += "<div>" + text + "</div>"; };
  for (int block = 0; block < 4; ++block) {
    line("<span style=\"color:" + c.comment + "\"># " + words(pick(2, 5)) + " (owner " + anyCaseEmail() + ")</span>");
    line(name("DB_HOST") + (pick(0, 2) ? ipv4() : shortIpv6()));
    line(name("DB_PORT") + std::to_string(pick(1024, 65000)));
    line(name(upper(words(1)) + "_API_KEY") + punctuatedKey());
    line(name("ALERT_EMAIL") + anyCaseEmail());
    line(name("BILLING_TEST_CARD") + "\"" + groupedCard(pick(0, 1) ? " " : "-") + "\"");
    line("");
  }
  body += "</div>";
  return body;
}

std::string spreadsheetPage(bool dark) {
  const std::string grid = dark ? "#44474f" : "#c8ccd2";
  const std::string head = dark ? "#33363c" : "#eceef1";
  // Set inline on each cell because page() gives table cells only a bottom border and wider
  // padding; the inline style wins over both.
  std::string cell = "border:1px solid " + grid + ";padding:1px 4px;white-space:nowrap";
  // The automatic width overrides the full width from page(), so columns shrink to their content
  // as in a real sheet.
  std::string body = "<div style=\"padding:4px\"><table style=\"border-collapse:collapse;width:auto\"><tr>";
  // The empty first heading stands over the row numbers. Each row below has to fill the same seven
  // columns.
  for (auto column : {"", "A", "B", "C", "D", "E", "F"}) body += "<th style=\"" + cell + ";background:" + head + "\">" + column + "</th>";
  body += "</tr>";
  for (int row = 1; row <= 30; ++row) {
    body += "<tr><td style=\"" + cell + ";background:" + head + "\">" + std::to_string(row) + "</td>";
    body += "<td style=\"" + cell + "\">" + upperFirst(pickOf(kFirst)) + " " + upperFirst(pickOf(kLast)) + "</td>";
    body += "<td style=\"" + cell + "\">" + anyCaseEmail() + "</td>";
    body += "<td style=\"" + cell + "\">" + groupedCard(pick(0, 2) ? " " : "-") + "</td>";
    body += "<td style=\"" + cell + ";text-align:right\">" + std::to_string(pick(1, 9999)) + "." + digits(2) + "</td>";
    // Every third row has words in place of an address, so 10 of the 30 rows have none in this
    // column.
    body += "<td style=\"" + cell + "\">" + (row % 3 ? ipv4() : words(2)) + "</td>";
    body += "<td style=\"" + cell + "\">" + words(pick(1, 3)) + "</td></tr>";
  }
  body += "</table></div>";
  return body;
}

std::string profilePage(bool dark) {
  const std::string link = dark ? "#8ab4f8" : "#1a0dab";
  // These anchors have no href, so the browser would not style them as links; the colour and the
  // underline have to be given here.
  const auto linked = [&](const std::string& inner) {
    return "<a style=\"color:" + link + ";text-decoration:underline\">" + inner + "</a>";
  };
  std::string body = "<div class=\"main\" style=\"max-width:1100px\"><h1>" + upperFirst(words(2)) + "</h1>";
  for (int i = 0; i < 6; ++i) {
    body += "<h2>" + upperFirst(words(pick(1, 3))) + "</h2><p>";
    body += "Contact: " + linked(anyCaseEmail()) + " · Recovery address <b>" + anyCaseEmail() + "</b><br>";
    body += "Signed in from <b>" + (pick(0, 1) ? ipv4() : shortIpv6()) + "</b> " + words(pick(2, 5)) + "<br>";
    // The four digits alone are not wrapped by secret(), so they are drawn but not listed as
    // sensitive; only the full number after them is.
    body += "Card ending in " + digits(4) + " replaced by <b>" + groupedCard(pick(0, 1) ? " " : "-") + "</b><br>";
    if (i % 2 == 0) body += "Personal access token " + linked(punctuatedKey()) + "<br>";
    body += words(pick(10, 20)) + "</p>";
  }
  body += "</div>";
  return body;
}

std::string threadReplyPage(bool dark) {
  const std::string bar = dark ? "#5a5d66" : "#c0c4cc";
  std::string body = "<div class=\"main\">";
  body += "<p class=\"muted\">To: " + anyCaseEmail() + ", " + anyCaseEmail() + "<br>Cc: " + anyCaseEmail() + "</p>";
  body += "<p>" + words(pick(15, 30)) + ".</p>";
  std::string quote;
  // The thread is built from the inside out: each pass wraps the quote so far in a new one, so the
  // text drawn first ends up innermost, behind three bars.
  for (int depth = 0; depth < 3; ++depth) {
    quote = "<p>On " + words(1) + ", " + upperFirst(pickOf(kFirst)) + " " + upperFirst(pickOf(kLast)) + " &lt;" + anyCaseEmail() +
            "&gt; wrote:</p><div style=\"border-left:3px solid " + bar + ";padding-left:10px\" class=\"muted\"><p>" +
            words(pick(10, 25)) + " " + anySecret() + " " + words(pick(5, 12)) + ".</p>" + quote + "</div>";
  }
  body += quote;
  body += "<p>--<br>" + upperFirst(pickOf(kFirst)) + " " + upperFirst(pickOf(kLast)) + " | " + anyCaseEmail() + "<br>" +
          words(3) + "</p></div>";
  return body;
}

std::string mentionChatPage(bool dark) {
  static const std::vector<std::string> light{"#c0392b", "#2471a3", "#1e8449", "#8e44ad"};
  static const std::vector<std::string> darkColours{"#ff7b72", "#79c0ff", "#7ee787", "#d2a8ff"};
  std::string body = "<div class=\"main\">";
  for (int i = 0; i < 16; ++i) {
    // Both lists are static, so the reference picked from either stays valid; the name is drawn in
    // that colour.
    const std::string colour = pickOf(dark ? darkColours : light);
    std::string text = words(pick(3, 10));
    switch (i % 5) {
      // The mentioned name is ordinary text and is not marked; only the address after it goes into
      // the JSON, with "?" as what follows.
      case 0: text += " @" + pickOf(kFirst) + " can you mail " + anyCaseEmail() + "?"; break;
      case 1: text += ": " + (pick(0, 1) ? ipv4() : shortIpv6()) + "," + " " + words(2); break;
      case 2: text += " (" + groupedCard(pick(0, 1) ? " " : "-") + ")"; break;
      case 3: text += " `" + punctuatedKey() + "`"; break;
      default: text += " " + words(pick(2, 6)); break;
    }
    body += "<div style=\"margin:6px 0\"><b style=\"color:" + colour + "\">" + upperFirst(pickOf(kFirst)) + "</b> <span class=\"muted\">" +
            std::to_string(pick(10, 23)) + ":" + std::to_string(pick(10, 59)) + "</span><br>" + text + "</div>";
  }
  body += "</div>";
  return body;
}

std::vector<Kind> logAndPageKinds() {
  return {
      {"gitlog", gitLogPage, {"DejaVu Sans Mono", "Liberation Mono"}},
      {"jsonlog", jsonLogPage, {"DejaVu Sans Mono", "Liberation Mono"}},
      {"accesslog", accessLogPage, {"DejaVu Sans Mono", "Liberation Mono"}},
      {"dotenv", dotenvPage, {"DejaVu Sans Mono", "Liberation Mono"}},
      {"sheet", spreadsheetPage, {"Liberation Sans Narrow", "Liberation Sans", "DejaVu Sans Condensed"}},
      {"profile", profilePage, {"Liberation Serif", "DejaVu Serif", "Liberation Sans"}},
      {"reply", threadReplyPage, {"DejaVu Sans", "Liberation Sans", "Liberation Serif"}},
      {"mentions", mentionChatPage, {"DejaVu Sans", "Liberation Sans"}},
  };
}

// Eight kinds in two themes: 3 screens per theme give 48, and 2 give 32. HiDPI captures are
// switched on for all of these batches.
std::vector<Fixture> batchOfLogsAndPages(unsigned seed, unsigned splitSeed, int perTheme) {
  return drawBatch(logAndPageKinds(), seed, splitSeed, perTheme, true);
}

std::vector<Fixture> secondBatchFixtures() { return batchOfLogsAndPages(20270103, 103, 3); }
// More screens of the same kinds, drawn afresh, once the second batch's development half had
// few misses left to study.
std::vector<Fixture> thirdBatchFixtures() { return batchOfLogsAndPages(20270104, 104, 2); }
// And a fourth, once the third's development half was studied too.
std::vector<Fixture> fourthBatchFixtures() { return batchOfLogsAndPages(20270105, 105, 3); }
// Every kind of the wider set and the batches together.
std::vector<Kind> everyKind() {
  // The wider set's six kinds come first, then the eight of the later batches. With 3 screens per
  // theme a batch has 84, with 2 it has 56. A kind added to either list changes every batch built
  // on this one.
  std::vector<Kind> kinds = wideKinds();
  for (auto& kind : logAndPageKinds()) kinds.push_back(kind);
  return kinds;
}
// A fifth, of every kind, once the fourth's development half had few misses left.
std::vector<Fixture> fifthBatchFixtures() { return drawBatch(everyKind(), 20270106, 106, 2, true); }
// A sixth of the same kinds, larger, once the fifth's development half was studied.
std::vector<Fixture> sixthBatchFixtures() { return drawBatch(everyKind(), 20270107, 107, 3, true); }
// A seventh, once the sixth's development half was studied.
std::vector<Fixture> seventhBatchFixtures() { return drawBatch(everyKind(), 20270108, 108, 3, true); }
// An eighth, once the seventh's development half was studied and covers grew over unread ink.
std::vector<Fixture> eighthBatchFixtures() { return drawBatch(everyKind(), 20270109, 109, 3, true); }
// A ninth and a tenth, once the development halves held only a few misses each: fresh screens
// to find what is still read wrong.
std::vector<Fixture> ninthBatchFixtures() { return drawBatch(everyKind(), 20270110, 110, 3, true); }
std::vector<Fixture> tenthBatchFixtures() { return drawBatch(everyKind(), 20270111, 111, 3, true); }
// An eleventh and a twelfth, once the ninth's and tenth's development halves were studied.
std::vector<Fixture> eleventhBatchFixtures() { return drawBatch(everyKind(), 20270112, 112, 3, true); }
std::vector<Fixture> twelfthBatchFixtures() { return drawBatch(everyKind(), 20270113, 113, 3, true); }
// A thirteenth, once the eleventh's and twelfth's development halves were studied.
std::vector<Fixture> thirteenthBatchFixtures() { return drawBatch(everyKind(), 20270114, 114, 3, true); }
// A fourteenth, once the thirteenth's development half was studied.
std::vector<Fixture> fourteenthBatchFixtures() { return drawBatch(everyKind(), 20270115, 115, 3, true); }

// Holds a function rather than a finished list, so only the set that was asked for is drawn.
struct FixtureSet {
  const char* flag;
  std::vector<Fixture> (*make)();
};
// main() compares its first argument with these flags, so a new batch can be asked for only once
// it has a row here.
const FixtureSet kSets[] = {{"--wide", wideFixtures},
                            {"--second-batch", secondBatchFixtures},
                            {"--third-batch", thirdBatchFixtures},
                            {"--fourth-batch", fourthBatchFixtures},
                            {"--fifth-batch", fifthBatchFixtures},
                            {"--sixth-batch", sixthBatchFixtures},
                            {"--seventh-batch", seventhBatchFixtures},
                            {"--eighth-batch", eighthBatchFixtures},
                            {"--ninth-batch", ninthBatchFixtures},
                            {"--tenth-batch", tenthBatchFixtures},
                            {"--eleventh-batch", eleventhBatchFixtures},
                            {"--twelfth-batch", twelfthBatchFixtures},
                            {"--thirteenth-batch", thirteenthBatchFixtures},
                            {"--fourteenth-batch", fourteenthBatchFixtures}};

// The default set: 5 kinds, 2 themes and 2 sizes make 20 screens, and two HiDPI ones bring it to
// 22. It does not reseed, so its content follows from the generator's initial seed. The local Kind
// hides the outer one: its pages take no theme and have one fixed family.
std::vector<Fixture> fixtures() {
  std::vector<Fixture> list;
  struct Kind {
    const char* name;
    std::string (*make)();
    const char* family;
  };
  const std::vector<Kind> kinds{{"mail", mailPage, "DejaVu Sans"},
                                {"terminal", terminalPage, "DejaVu Sans Mono"},
                                {"dashboard", dashboardPage, "Liberation Sans"},
                                {"chat", chatPage, "DejaVu Sans"},
                                {"document", documentPage, "Liberation Sans"}};
  // Rows match the kinds above by position, so the terminal, second in the list, is drawn at 13
  // and 17 px. A new kind needs a row here as well.
  const int sizes[][2] = {{11, 15}, {13, 17}, {12, 20}, {14, 16}, {13, 18}};
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    for (bool dark : {false, true}) {
      for (int s = 0; s < 2; ++s) {
        int font = sizes[k][s];
        std::string name = std::string(kinds[k].name) + (dark ? "-dark-" : "-light-") + std::to_string(font) + "px";
        list.push_back({name, page(dark, font, kinds[k].family, kinds[k].make()), 1, ""});
      }
    }
  }
  // Drawn after the loop, so these two do not disturb the draws of the screens before them.
  list.push_back({"mail-light-13px-2x", page(false, 13, "DejaVu Sans", mailPage()), 2, ""});
  list.push_back({"dashboard-dark-12px-2x", page(true, 12, "Liberation Sans", dashboardPage()), 2, ""});
  return list;
}

// The state all callbacks share, passed to them as a plain pointer. Screens go one at a time
// through the single view: next() loads a page, loadChanged() waits, collect() runs the script,
// scriptDone() keeps the boxes and asks for the picture, and snapshotDone() writes both files and
// calls next() again. It lives in main(), which stays in the main loop until the last screen is
// done.
struct Run {
  std::filesystem::path folder;
  std::vector<Fixture> fixtures;
  std::size_t index = 0;
  WebKitWebView* view = nullptr;
  GMainLoop* loop = nullptr;
  // The boxes of the current screen only: scriptDone() replaces them and snapshotDone() reads them
  // before moving on.
  nlohmann::json secrets;
  // Counts the snapshots that failed. The run goes on with the next screen, but the exit status
  // becomes 1.
  int failures = 0;
};

void next(Run* run);

void snapshotDone(GObject* source, GAsyncResult* result, gpointer data) {
  auto* run = static_cast<Run*>(data);
  GError* error = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  const Fixture& fixture = run->fixtures[run->index];
  if (!surface) {
    std::fprintf(stderr, "snapshot of %s failed: %s\n", fixture.name.c_str(), error ? error->message : "?");
    g_clear_error(&error);
    ++run->failures;
  } else {
    // For the plain set the subfolder is empty and this is the output folder itself; otherwise the
    // half's folder is created when its first screen arrives.
    const auto folder = run->folder / fixture.subfolder;
    std::filesystem::create_directories(folder);
    auto png = folder / (fixture.name + ".png");
    cairo_surface_write_to_png(surface, png.c_str());
    // The size is read here because the surface is released just below.
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    cairo_surface_destroy(surface);
    // Height in points, which the flip below needs: 1080 pixels are 1080 points at zoom 1 and 540
    // at zoom 2.
    double pointsHigh = height / fixture.zoom;
    nlohmann::json truth;
    truth["scale"] = fixture.zoom;
    truth["pixelWidth"] = width;
    truth["pixelHeight"] = height;
    // Set as an array from the start, so a screen without strings gets an empty list rather than
    // null.
    truth["secrets"] = nlohmann::json::array();
    for (auto& s : run->secrets) {
      // The script measures y down from the top. A box at y = 100 that is 20 high gets 1080 - 100
      // - 20 = 960 at zoom 1, and 540 - 100 - 20 = 420 at zoom 2.
      double x = s["x"], y = s["y"], w = s["width"], h = s["height"];
      // CSS pixels of the zoomed page are image points; flip to the bottom-left origin.
      truth["secrets"].push_back({{"rule", s["rule"]}, {"text", s["text"]}, {"after", s.value("after", std::string())}, {"x", x}, {"y", pointsHigh - y - h},
                                  {"width", w}, {"height", h}});
    }
    std::ofstream(folder / (fixture.name + ".json")) << truth.dump(1);
    std::printf("%s: %dx%d, %zu sensitive strings\n", fixture.name.c_str(), width, height, truth["secrets"].size());
  }
  // Reached after a failure as well, so one bad screen does not stop the others. It comes last
  // because the fixture and its name are looked up by this index.
  ++run->index;
  next(run);
}

void scriptDone(GObject* source, GAsyncResult* result, gpointer data) {
  auto* run = static_cast<Run*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  // Clears the previous screen's boxes, so when the script fails they are not written beside the
  // wrong picture.
  run->secrets = nlohmann::json::array();
  if (value) {
    char* text = jsc_value_to_string(value);
    // The last argument makes malformed text give a discarded value instead of an exception, which
    // would otherwise be thrown inside a callback made from C.
    run->secrets = nlohmann::json::parse(text ? text : "[]", nullptr, false);
    g_free(text);
    g_object_unref(value);
  } else {
    std::fprintf(stderr, "script failed: %s\n", error ? error->message : "?");
    g_clear_error(&error);
  }
  // Asked for only after the script has answered, so the boxes and the picture come from the same
  // finished page. The visible region is the view's own size, not the full length of the content.
  webkit_web_view_get_snapshot(WEBKIT_WEB_VIEW(source), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                               nullptr, snapshotDone, run);
}

// Measures every marked string in the laid-out page and passes the list back as one JSON string.
// "after" takes two characters from the next sibling, or nothing when there is none. Boxes without
// width or reaching past any edge of the window are left out.
gboolean collect(gpointer data) {
  auto* run = static_cast<Run*>(data);
  // Only strings drawn completely inside the window count.
  const char* script =
      "JSON.stringify(Array.from(document.querySelectorAll('.s')).map(e => { const r = e.getBoundingClientRect();"
      " const next = e.nextSibling ? e.nextSibling.textContent.slice(0, 2) : '';"
      " return {rule: e.dataset.rule, text: e.textContent, after: next, x: r.left, y: r.top, width: r.width, height: r.height}; })"
      ".filter(r => r.width > 0 && r.x >= 0 && r.y >= 0 && r.x + r.width <= window.innerWidth &&"
      " r.y + r.height <= window.innerHeight))";
  webkit_web_view_evaluate_javascript(run->view, script, -1, nullptr, nullptr, nullptr, scriptDone, run);
  // A timeout repeats until it is removed; without this the same page would be measured and
  // captured again every 400 ms.
  return G_SOURCE_REMOVE;
}

void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // The signal comes at several stages of a load. Only the last one starts the chain, so each page
  // is captured once.
  if (event == WEBKIT_LOAD_FINISHED) g_timeout_add(400, collect, data);  // let fonts settle
}

// Only starts a load and returns; the rest happens in callbacks from the main loop. That is why
// snapshotDone() can call it for every screen without the calls nesting deeper. Past the last
// screen it ends the loop, which lets main() go on.
void next(Run* run) {
  if (run->index >= run->fixtures.size()) {
    g_main_loop_quit(run->loop);
    return;
  }
  const Fixture& fixture = run->fixtures[run->index];
  // Set for every screen, because the view is reused and a HiDPI one would leave its zoom of 2 to
  // the next.
  webkit_web_view_set_zoom_level(run->view, fixture.zoom);
  webkit_web_view_load_html(run->view, fixture.html.c_str(), "about:blank");
}

}  // namespace

int main(int argc, char** argv) {
  const FixtureSet* chosen = nullptr;
  if (argc == 3) {
    for (const auto& candidate : kSets)
      if (std::string(argv[1]) == candidate.flag) chosen = &candidate;
  }
  // One argument means the plain set and two mean a flag and a folder. An unknown flag leaves
  // chosen empty and ends here too, with status 2 to tell wrong usage from a failed capture.
  if (argc != 2 && !chosen) {
    std::fprintf(stderr, "Usage: %s [--wide | --second-batch | ... | --fourteenth-batch] OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  Run run;
  // The folder comes after the flag when there is one.
  run.folder = argv[chosen ? 2 : 1];
  std::filesystem::create_directories(run.folder);
  // All pages of the set are made before the first is loaded, so the random draws do not depend on
  // how the browser's callbacks are timed.
  run.fixtures = chosen ? chosen->make() : fixtures();
  run.loop = g_main_loop_new(nullptr, FALSE);

  GtkWidget* window = gtk_offscreen_window_new();
  run.view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  // This size is both the size of the pictures and the window against which collect() checks the
  // boxes.
  gtk_widget_set_size_request(GTK_WIDGET(run.view), 1920, 1080);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(run.view));
  gtk_widget_show_all(window);
  // Connected before the first load is started, so its end cannot be missed.
  g_signal_connect(run.view, "load-changed", G_CALLBACK(loadChanged), &run);

  next(&run);
  g_main_loop_run(run.loop);
  // The view belongs to the window and goes with it, which is done only after the loop has ended
  // and no more screens are loaded.
  gtk_widget_destroy(window);
  g_main_loop_unref(run.loop);
  return run.failures == 0 ? 0 : 1;
}
