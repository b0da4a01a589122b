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

constexpr const char* kConsolePattern = "%Y-%m-%d %H:%M:%S.%e %^%k%$ %N.%!:%# - %v";
constexpr const char* kFilePattern = "%H:%M:%S.%e %k %N.%!:%# - %v";
constexpr std::size_t kMaxFileSize = 5 * 1024 * 1024;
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
    if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    if (auto dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    dest.append(name.data(), name.data() + name.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<FileStemFlag>(); }
};

std::unique_ptr<spdlog::formatter> makeFormatter(const char* pattern) {
  auto formatter = std::make_unique<spdlog::pattern_formatter>();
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
    if (reg.file) {
      reg.root->remove_sink(reg.file);
      reg.file.reset();
    }
    if (!setup.fileDirectory.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(setup.fileDirectory, ec);
      const auto path = setup.fileDirectory / "pictova.log";
      try {
        auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(path.string(), kMaxFileSize, kMaxFiles);
        sink->set_formatter(makeFormatter(kFilePattern));
        reg.root->add_sink(sink);
        reg.file = sink;
        logFile = path;
      } catch (const spdlog::spdlog_ex& error) {
        PLOG_WARNING("Cannot open the log file {}: {}", path.string(), error.what());
      }
    }
  }
  PLOG_INFO("Debug log is enabled, log file is at: {}", logFile ? fileURL(*logFile) : std::string("(empty)"));
  PLOG_INFO("App version: {}", versionString());
  return logFile;
}

void write(Level level, const char* file, const char* function, int line, std::string message) {
  registry().logger->log(spdlog::source_loc{file, line, function}, toSpd(level), message);
}

void addSink(std::shared_ptr<spdlog::sinks::sink> sink) {
  sink->set_formatter(makeFormatter(kFilePattern));
  registry().root->add_sink(std::move(sink));
}

void removeSink(const std::shared_ptr<spdlog::sinks::sink>& sink) { registry().root->remove_sink(sink); }

void flush() { registry().logger->flush(); }

}  // namespace pictova::log
