#pragma once

#include "platform/call_observer.h"

#include <cstdio>
#include <string>

namespace platform {

// Writes every call as one text line ("circle 10 20 5"), so two runs compare with diff.
// Integers in decimal; outtextxy's text in double quotes with bytes outside 0x20 to 0x7E, and
// the quote and backslash, written as \xHH.
class CallLog final : public CallObserver {
  public:
    explicit CallLog(std::FILE* out) : out_(out) {}
    void on_call(const Call& call) override;

    // The line for a call, without its line end.
    static std::string format(const Call& call);

  private:
    std::FILE* out_;
};

} // namespace platform
