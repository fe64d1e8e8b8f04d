#pragma once

#include <optional>
#include <string>

// What a web page's address asks of the program.
namespace platform {

// The `seed` parameter of the page's address, as given; none when the address has none.
std::optional<std::string> seed_parameter();

} // namespace platform
