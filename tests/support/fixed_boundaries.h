// Multipart boundaries that a test chooses: handed out in order, then "ZZZZZZZZZZ", with a count
// of how many were drawn.
#pragma once
#include <deque>
#include <string>

#include "view/multipart_body.h"

namespace testsupport {

struct FixedBoundaries {
    std::deque<std::string> queue;
    int drawn = 0;
    BoundarySource Source() {
        return [this] {
            ++drawn;
            if (queue.empty()) return std::string("ZZZZZZZZZZ");
            std::string b = queue.front();
            queue.pop_front();
            return b;
        };
    }
};

}  // namespace testsupport
