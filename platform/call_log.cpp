/*
 * Turns each observed platform call into one line of text, for a file or for a string. Both
 * on_call and format go through put_call, which looks up the name and the number of values, writes
 * them into a LineWriter and adds the quoted text for outtextxy. A writer serves one line, and its
 * last bytes reach their destination only through a final hand_over.
 */
#include "platform/call_log.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace platform {

namespace {

struct CallShape {
    std::string_view name;
    int value_count;
};

// value_count is how many leading entries of values are logged, results included: random logs its
// argument and its result, kbhit just its result.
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
    // Reached only by a kind outside the enumerators, which still gets a line, without values.
    return {"unknown", 0};
}

// Builds one line in a fixed buffer, handing full buffers to a sink. A frame logs a few dozen
// calls, so a line costs no allocation and, for a file, one write.
class LineWriter {
  public:
    explicit LineWriter(std::FILE* out) : out_(out) {}
    explicit LineWriter(std::string* text) : text_(text) {}

    void put(char c) {
        if (used_ == sizeof buffer_) {
            hand_over();
        }
        buffer_[used_++] = c;
    }

    // Room for `size` characters at the returned cursor, to be followed by written(cursor).
    char* reserve(std::size_t size) {
        // The size asked for must not exceed the 256-byte buffer, since emptying it is the only
        // way to make room.
        if (sizeof buffer_ - used_ < size) {
            hand_over();
        }
        return buffer_ + used_;
    }
    void written(const char* cursor) { used_ = static_cast<std::size_t>(cursor - buffer_); }

    void hand_over() {
        if (out_ != nullptr) {
            std::fwrite(buffer_, 1, used_, out_);
        } else {
            text_->append(buffer_, used_);
        }
        used_ = 0;
    }

  private:
    std::FILE* out_ = nullptr;
    std::string* text_ = nullptr;
    char buffer_[256];
    std::size_t used_ = 0;
};

void put_text(LineWriter& line, const char* text) {
    static constexpr char hex[] = "0123456789abcdef";
    line.put('"');
    for (const char* p = text; *p != '\0'; ++p) {
        // Unsigned, so that a byte such as 0xB2 shifts down to 11 and indexes hex; it comes out as
        // \xb2.
        const auto byte = static_cast<unsigned char>(*p);
        if (byte >= 0x20 && byte <= 0x7E && byte != '"' && byte != '\\') {
            line.put(static_cast<char>(byte));
        } else {
            line.put('\\');
            line.put('x');
            line.put(hex[byte >> 4]);
            line.put(hex[byte & 15]);
        }
    }
    line.put('"');
}

// The longest name, and four values of at most eleven characters each with a space before.
constexpr std::size_t head_room = 16 + 4 * 12;

void put_call(LineWriter& line, const Call& call) {
    const CallShape shape = shape_of(call.kind);
    char* cursor = line.reserve(head_room);
    std::memcpy(cursor, shape.name.data(), shape.name.size());
    cursor += shape.name.size();
    for (int index = 0; index < shape.value_count; ++index) {
        *cursor++ = ' ';
        // Eleven characters hold even -2147483648, so the conversion always fits. It adds no
        // terminator; ptr is where the next value goes.
        cursor = std::to_chars(cursor, cursor + 11, call.values[index]).ptr;
    }
    line.written(cursor);
    if (call.kind == CallKind::outtextxy) {
        line.put(' ');
        // A null text is written as an empty pair of quotes.
        put_text(line, call.text != nullptr ? call.text : "");
    }
}

} // namespace

std::string CallLog::format(const Call& call) {
    std::string text;
    LineWriter line(&text);
    put_call(line, call);
    line.hand_over();
    return text;
}

void CallLog::on_call(const Call& call) {
    LineWriter line(out_);
    put_call(line, call);
    line.put('\n');
    // Text that overfills the buffer has gone out in earlier pieces; this sends the rest, newline
    // included.
    line.hand_over();
}

} // namespace platform
