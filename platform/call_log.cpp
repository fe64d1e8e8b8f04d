#include "call_log.h"

#include <charconv>

namespace platform {

namespace {

struct CallShape {
    const char* name;
    int value_count;
};

CallShape shape_of(CallKind kind) {
    switch (kind) {
    case CallKind::srand: return {"srand", 1};
    case CallKind::initgraph: return {"initgraph", 0};
    case CallKind::random: return {"random", 2};
    case CallKind::setcolor: return {"setcolor", 1};
    case CallKind::circle: return {"circle", 3};
    case CallKind::line: return {"line", 4};
    case CallKind::putpixel: return {"putpixel", 3};
    case CallKind::rectangle: return {"rectangle", 4};
    case CallKind::outtextxy: return {"outtextxy", 2};
    case CallKind::cleardevice: return {"cleardevice", 0};
    case CallKind::kbhit: return {"kbhit", 1};
    case CallKind::delay: return {"delay", 1};
    case CallKind::sleep: return {"sleep", 1};
    case CallKind::closegraph: return {"closegraph", 0};
    }
    return {"unknown", 0};
}

void append_text(std::string& line, const char* text) {
    static constexpr char hex[] = "0123456789abcdef";
    line += '"';
    for (const char* p = text; *p != '\0'; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte >= 0x20 && byte <= 0x7E && byte != '"' && byte != '\\') {
            line += static_cast<char>(byte);
        } else {
            line += "\\x";
            line += hex[byte >> 4];
            line += hex[byte & 15];
        }
    }
    line += '"';
}

} // namespace

std::string CallLog::format(const Call& call) {
    const CallShape shape = shape_of(call.kind);
    std::string line = shape.name;
    for (int index = 0; index < shape.value_count; ++index) {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, call.values[index]).ptr;
        line += ' ';
        line.append(digits, end);
    }
    if (call.kind == CallKind::outtextxy) {
        line += ' ';
        append_text(line, call.text != nullptr ? call.text : "");
    }
    return line;
}

void CallLog::on_call(const Call& call) {
    const std::string line = format(call);
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fputc('\n', out_);
}

} // namespace platform
