#pragma once

#include "organism/rules.h"

#include <string>
#include <string_view>

namespace variant {

// Reads rules from the text of a rules file into `variant` (rules not named keep their values).
// The file is TOML: `NAME = VALUE` lines, where a name's dots may also be written as tables
// (`[trait2]` then `kill = 0`). Empty on success, else one line: "FILE:LINE: what is wrong".
std::string read_rules_text(rules& variant, std::string_view text, const std::string& file_name);

// The same from a file on disk.
std::string read_rules_file(rules& variant, const std::string& path);

} // namespace variant
