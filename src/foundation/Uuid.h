#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pictova {

// A random (version 4) UUID. Its text is the canonical upper-case form
// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
class Uuid {
 public:
  Uuid();  // the nil UUID
  static Uuid generate();
  // Accepts the canonical form in either case; anything else gives no value.
  static std::optional<Uuid> parse(std::string_view text);

  std::string string() const;
  bool isNil() const;

  auto operator<=>(const Uuid&) const = default;

 private:
  std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace pictova
