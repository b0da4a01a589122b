#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

namespace spdlog::sinks {
class sink;
}

namespace pictova::log {

enum class Level { Verbose, Debug, Info, Warning, Error };

struct LogSetup {
  // Folder of the log file; no file destination when empty.
  std::filesystem::path fileDirectory;
  bool console = true;
};

// Configures the console and file destinations and writes the two start-up lines. Returns the
// log file's path when a file destination was set up.
std::optional<std::filesystem::path> setUp(const LogSetup& setup);

// The default folder of the log file: $XDG_CACHE_HOME/pictova.
std::filesystem::path defaultLogDirectory();

void write(Level level, const char* file, const char* function, int line, std::string message);

// Extra destinations, for tests that read what was logged. Lines reach them in the file format.
void addSink(std::shared_ptr<spdlog::sinks::sink> sink);
void removeSink(const std::shared_ptr<spdlog::sinks::sink>& sink);
void flush();

}  // namespace pictova::log

#define PLOG_AT(level, ...) \
  ::pictova::log::write(level, __FILE__, __func__, __LINE__, ::fmt::format(__VA_ARGS__))
#define PLOG_VERBOSE(...) PLOG_AT(::pictova::log::Level::Verbose, __VA_ARGS__)
#define PLOG_DEBUG(...) PLOG_AT(::pictova::log::Level::Debug, __VA_ARGS__)
#define PLOG_INFO(...) PLOG_AT(::pictova::log::Level::Info, __VA_ARGS__)
#define PLOG_WARNING(...) PLOG_AT(::pictova::log::Level::Warning, __VA_ARGS__)
#define PLOG_ERROR(...) PLOG_AT(::pictova::log::Level::Error, __VA_ARGS__)
