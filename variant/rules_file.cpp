#include "variant/rules_file.h"

#include "variant/rule_table.h"

#include <toml++/toml.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace variant {

namespace {

std::string where(const std::string& file_name, const toml::source_region& source) {
    return file_name + ":" + std::to_string(source.begin.line) + ": ";
}

// Walks the tables depth first, naming each value by its path of keys joined with dots.
std::string read_table(rules& variant, const toml::table& table, const std::string& prefix,
                       const std::string& file_name) {
    for (const auto& [key, node] : table) {
        const std::string name = prefix + std::string(key.str());
        if (const toml::table* inner = node.as_table()) {
            if (std::string problem = read_table(variant, *inner, name + ".", file_name);
                !problem.empty()) {
                return problem;
            }
            continue;
        }
        const Rule* rule = find_rule(name);
        if (rule == nullptr) {
            return where(file_name, key.source()) + set_rule(variant, name, "0");
        }
        const toml::value<std::int64_t>* number = node.as_integer();
        if (number == nullptr) {
            return where(file_name, node.source()) + "rule " + name +
                   ": not a whole number (a whole number from " + std::to_string(rule->lowest) +
                   " to " + std::to_string(rule->highest) + ")";
        }
        if (std::string problem = set_rule(variant, name, std::to_string(number->get()));
            !problem.empty()) {
            return where(file_name, node.source()) + problem;
        }
    }
    return {};
}

// Rules are whole numbers named in ASCII; comments may be in any language. toml++ 3.3 reaches
// __builtin_unreachable on some characters beyond ASCII where it skips whitespace, in strings
// too, so a file with no quote (no string) has them only in its comments, where it skips none.
std::string unsafe_character(std::string_view text, const std::string& file_name) {
    std::size_t line = 1;
    bool comment = false;
    for (const char c : text) {
        const std::string where = file_name + ":" + std::to_string(line) + ": ";
        if (c == '\n') {
            ++line;
            comment = false;
        } else if (comment) {
            continue;
        } else if (c == '#') {
            comment = true;
        } else if (c == '"' || c == '\'') {
            return where + "a quote: a rule's value is a whole number, NAME = VALUE";
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            return where + "a character beyond ASCII outside a comment (rules are NAME = VALUE)";
        }
    }
    return {};
}

} // namespace

std::string read_rules_text(rules& variant, std::string_view text, const std::string& file_name) {
    if (std::string problem = unsafe_character(text, file_name); !problem.empty()) {
        return problem;
    }
    toml::parse_result parsed = toml::parse(text, file_name);
    if (!parsed) {
        const toml::parse_error& error = parsed.error();
        std::string description(error.description());
        for (char& c : description) {
            if (c == '\n' || c == '\r') {
                c = ' ';
            }
        }
        return where(file_name, error.source()) + description;
    }
    rules read = variant;
    if (std::string problem = read_table(read, parsed.table(), "", file_name); !problem.empty()) {
        return problem;
    }
    variant = read;
    return {};
}

std::string read_rules_file(rules& variant, const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return path + ": " + std::strerror(errno);
    }
    // A rules file is a few lines; a device or a huge file is refused before it fills memory.
    constexpr std::size_t largest = 1 << 20;
    std::string text(largest + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (file.bad()) {
        return path + ": could not be read";
    }
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > largest) {
        return path + ": larger than 1 MiB, not a rules file";
    }
    return read_rules_text(variant, text, path);
}

} // namespace variant
