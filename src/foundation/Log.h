#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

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

// Text from outside the program (file names, recognised text, what a file or another program
// said) made safe for a log line: bytes that are not UTF-8 become \xNN, control characters are
// escaped (\n, \t, \r, \xNN) and so is the backslash itself.
std::string printable(std::string_view text);
// printable(text) in double quotes, with a double quote inside escaped.
std::string quoted(std::string_view text);

namespace detail {

// A string argument of a log call, passed on as UTF-8: any byte that is not UTF-8 becomes the
// text \xNN, so that no format directive (fmt's "{:?}" stops the program on such bytes)
// meets what it cannot handle.
class Utf8Text {
 public:
  explicit Utf8Text(std::string_view text);
  std::string_view view() const { return repaired_ ? std::string_view(*repaired_) : text_; }

 private:
  std::string_view text_;
  std::optional<std::string> repaired_;
};

template <typename T>
constexpr bool kIsText = std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> ||
                         std::is_same_v<T, const char*> || std::is_same_v<T, char*> ||
                         (std::is_array_v<T> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>);

template <typename T>
decltype(auto) argument(const T& value) {
  if constexpr (kIsText<T>) {
    if constexpr (std::is_pointer_v<T>) {
      if (!value) return Utf8Text("(null)");
    }
    return Utf8Text(value);
  } else {
    return (value);
  }
}

template <typename T>
using Argument = decltype(argument(std::declval<const std::remove_cvref_t<T>&>()));

// Formats and writes one line; a format that fails at run time is logged as its raw text.
void write(Level level, const char* file, const char* function, int line, fmt::string_view format,
           fmt::format_args arguments);

}  // namespace detail

template <typename... T>
void write(Level level, const char* file, const char* function, int line,
           fmt::format_string<detail::Argument<T>...> format, T&&... arguments) {
  std::tuple<detail::Argument<T>...> converted(detail::argument(arguments)...);
  std::apply([&](auto&... values) { detail::write(level, file, function, line, format, fmt::make_format_args(values...)); },
             converted);
}

// Extra destinations, for tests that read what was logged. Lines reach them in the file format.
void addSink(std::shared_ptr<spdlog::sinks::sink> sink);
void removeSink(const std::shared_ptr<spdlog::sinks::sink>& sink);
void flush();

}  // namespace pictova::log

template <>
struct fmt::formatter<pictova::log::detail::Utf8Text> : fmt::formatter<fmt::string_view> {
  template <typename FormatContext>
  auto format(const pictova::log::detail::Utf8Text& text, FormatContext& context) const {
    const std::string_view view = text.view();
    return fmt::formatter<fmt::string_view>::format(fmt::string_view(view.data(), view.size()), context);
  }
};

#define PLOG_AT(level, ...) ::pictova::log::write(level, __FILE__, __func__, __LINE__, __VA_ARGS__)
#define PLOG_VERBOSE(...) PLOG_AT(::pictova::log::Level::Verbose, __VA_ARGS__)
#define PLOG_DEBUG(...) PLOG_AT(::pictova::log::Level::Debug, __VA_ARGS__)
#define PLOG_INFO(...) PLOG_AT(::pictova::log::Level::Info, __VA_ARGS__)
#define PLOG_WARNING(...) PLOG_AT(::pictova::log::Level::Warning, __VA_ARGS__)
#define PLOG_ERROR(...) PLOG_AT(::pictova::log::Level::Error, __VA_ARGS__)
