/*
 * Sends log lines through one process-wide spdlog logger to a distributing sink, behind which the
 * console, the file and extra sinks hang. A line arrives in detail::write with its text arguments
 * already turned into UTF-8 by Utf8Text, is formatted there with fmt, and is then laid out by each
 * sink's own pattern formatter. setUp only swaps sinks behind the logger, so lines logged before
 * it go to standard error.
 */
#include "foundation/Log.h"

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <cstring>
#include <mutex>
#include <system_error>

#include "foundation/AppVersion.h"
#include "foundation/XdgPaths.h"

namespace pictova::log {
namespace {

// %N and %k are the custom flags defined below; %^ and %$ bound the part that the console sink
// colours, here just the level word.
constexpr const char* kConsolePattern = "%Y-%m-%d %H:%M:%S.%e %^%k%$ %N.%!:%# - %v";
constexpr const char* kFilePattern = "%H:%M:%S.%e %k %N.%!:%# - %v";
constexpr std::size_t kMaxFileSize = 5 * 1024 * 1024;
// Counts the rotated files kept beside the current one, so the log takes up to about 4 x 5 MiB.
constexpr std::size_t kMaxFiles = 3;

const char* levelWord(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace: return "VERBOSE";
    case spdlog::level::debug: return "DEBUG";
    case spdlog::level::info: return "INFO";
    case spdlog::level::warn: return "WARNING";
    default: return "ERROR";
  }
}

// %k: the level word.
class LevelWordFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    const char* word = levelWord(msg.level);
    dest.append(word, word + std::strlen(word));
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelWordFlag>(); }
};

// %N: the source file name without folders and extension.
class FileStemFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    std::string_view name = msg.source.filename ? msg.source.filename : "";
    // Folders go first, so that a dot in a folder name cannot cut the text: ./src/Log.cpp becomes
    // Log.cpp, then Log.
    if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    if (auto dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    dest.append(name.data(), name.data() + name.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<FileStemFlag>(); }
};

std::unique_ptr<spdlog::formatter> makeFormatter(const char* pattern) {
  auto formatter = std::make_unique<spdlog::pattern_formatter>();
  // The flags must be registered before set_pattern, which compiles the pattern and looks them up
  // while doing so.
  formatter->add_flag<LevelWordFlag>('k');
  formatter->add_flag<FileStemFlag>('N');
  formatter->set_pattern(pattern);
  return formatter;
}

spdlog::level::level_enum toSpd(Level level) {
  switch (level) {
    case Level::Verbose: return spdlog::level::trace;
    case Level::Debug: return spdlog::level::debug;
    case Level::Info: return spdlog::level::info;
    case Level::Warning: return spdlog::level::warn;
    case Level::Error: return spdlog::level::err;
  }
  return spdlog::level::err;
}

// The sinks hang behind root, which has its own lock, so they can change while other threads log;
// setupMutex guards the console and file pointers that setUp replaces.
struct Registry {
  std::shared_ptr<spdlog::sinks::dist_sink_mt> root = std::make_shared<spdlog::sinks::dist_sink_mt>();
  std::shared_ptr<spdlog::sinks::sink> console;
  std::shared_ptr<spdlog::sinks::sink> file;
  std::shared_ptr<spdlog::logger> logger;
  std::mutex setupMutex;

  Registry() {
    console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    console->set_formatter(makeFormatter(kConsolePattern));
    root->add_sink(console);
    logger = std::make_shared<spdlog::logger>("pictova", root);
    // A new logger starts at info, which would drop Verbose and Debug lines. Flushing from trace
    // up writes out every line at once, so the last ones before a crash do not stay in a buffer.
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::trace);
  }
};

Registry& registry() {
  static Registry* instance = new Registry();  // lives until exit; logging may run from atexit paths
  return *instance;
}

std::string fileURL(const std::filesystem::path& path) {
  std::string url = "file://";
  for (unsigned char c : path.string()) {
    if (std::isalnum(c) || std::strchr("/-._~", c)) {
      url += static_cast<char>(c);
    } else {
      url += fmt::format("%{:02X}", c);
    }
  }
  return url;
}

}  // namespace

std::filesystem::path defaultLogDirectory() { return xdg::cacheHome() / "pictova"; }

std::optional<std::filesystem::path> setUp(const LogSetup& setup) {
  Registry& reg = registry();
  std::optional<std::filesystem::path> logFile;
  {
    std::lock_guard lock(reg.setupMutex);
    if (!setup.console && reg.console) {
      reg.root->remove_sink(reg.console);
      reg.console.reset();
    }
    // A repeated call replaces the file sink; with the old one still attached, each line would be
    // written twice.
    if (reg.file) {
      reg.root->remove_sink(reg.file);
      reg.file.reset();
    }
    if (!setup.fileDirectory.empty()) {
      std::error_code ec;
      // ec is not read: when the folder cannot be made, opening the file below throws and is
      // reported there.
      std::filesystem::create_directories(setup.fileDirectory, ec);
      const auto path = setup.fileDirectory / "pictova.log";
      try {
        auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(path.string(), kMaxFileSize, kMaxFiles);
        sink->set_formatter(makeFormatter(kFilePattern));
        reg.root->add_sink(sink);
        reg.file = sink;
        logFile = path;
      } catch (const spdlog::spdlog_ex& error) {
        // Logging while setupMutex is held cannot deadlock, because writing a line does not take
        // it. logFile stays empty, so the caller gets no path.
        PLOG_WARNING("Cannot open the log file {}: {}", path.string(), error.what());
      }
    }
  }
  PLOG_INFO("Debug log is enabled, log file is at: {}", logFile ? fileURL(*logFile) : std::string("(empty)"));
  PLOG_INFO("App version: {}", versionString());
  return logFile;
}

namespace {

// The length of the UTF-8 sequence at the start of text, or 0 when it is not one (a stray or
// missing continuation byte, an overlong form, a surrogate, or beyond U+10FFFF).
std::size_t utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // Reads the first byte unchecked, so text must not be empty; the callers loop only while
  // something is left.
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // Some lead bytes narrow the range of the second byte: E0 80 80 would be overlong, ED A0 80 is
    // the surrogate U+D800, and F4 90 80 80 is U+110000.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

void appendHexByte(std::string& out, unsigned char value) { out += fmt::format("\\x{:02x}", value); }

// Copies text, writing every byte that is not UTF-8 as \xNN; with escapeAll, also escapes
// control characters, the backslash and (with quote) the double quote.
std::string escaped(std::string_view text, bool escapeAll, bool quote) {
  std::string out;
  out.reserve(text.size() + 2);
  while (!text.empty()) {
    const std::size_t length = utf8SequenceLength(text);
    const unsigned char c = static_cast<unsigned char>(text[0]);
    if (length == 0) {
      appendHexByte(out, c);
      // Only one byte is skipped, so decoding resumes at the very next one: E2 82 41 gives
      // \xe2\x82A.
      text.remove_prefix(1);
      continue;
    }
    if (escapeAll && length == 1) {
      if (c == '\n') {
        out += "\\n";
      } else if (c == '\t') {
        out += "\\t";
      } else if (c == '\r') {
        out += "\\r";
      } else if (c == '\\' || (quote && c == '"')) {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c < 0x20 || c == 0x7F) {
        appendHexByte(out, c);
      } else {
        out += static_cast<char>(c);
      }
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out;
}

bool isUtf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = utf8SequenceLength(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

}  // namespace

std::string printable(std::string_view text) { return escaped(text, true, false); }

std::string quoted(std::string_view text) { return "\"" + escaped(text, true, true) + "\""; }

namespace detail {

// Valid text is viewed, not copied, so the caller's bytes must outlive this object. A repaired
// copy is made only when needed, and leaves newlines and backslashes as they are.
Utf8Text::Utf8Text(std::string_view text) : text_(text) {
  if (!isUtf8(text)) repaired_ = escaped(text, false, false);
}

void write(Level level, const char* file, const char* function, int line, fmt::string_view format,
           fmt::format_args arguments) {
  std::string message;
  try {
    message = fmt::vformat(format, arguments);
  } catch (const fmt::format_error& error) {
    message = printable(std::string_view(format.data(), format.size())) +
              " [the arguments could not be formatted: " + error.what() + "]";
  }
  // The message goes in as finished text, so braces that came from an argument are not read as a
  // format again.
  registry().logger->log(spdlog::source_loc{file, line, function}, toSpd(level),
                         spdlog::string_view_t(message.data(), message.size()));
}

}  // namespace detail

void addSink(std::shared_ptr<spdlog::sinks::sink> sink) {
  sink->set_formatter(makeFormatter(kFilePattern));
  registry().root->add_sink(std::move(sink));
}

void removeSink(const std::shared_ptr<spdlog::sinks::sink>& sink) { registry().root->remove_sink(sink); }

void flush() { registry().logger->flush(); }

}  // namespace pictova::log
