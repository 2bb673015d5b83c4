#include "key_reading.h"

#include <algorithm>

#include <poll.h>

namespace plat::keyReading {

namespace {
// How long the rest of an escape sequence may take to arrive before a lone
// ESC counts as the Escape key.
constexpr int EscapeWaitMs = 50;
}  // namespace

bool complete(int fd, KeyDecoder& decoder, std::vector<KeyEvent>& events) {
    if (!decoder.midSequence()) {
        // A mark for the last letter comes in the same read: no wait for it.
        decoder.releaseHeld(events);
        return true;
    }
    // The rest of a sequence follows at once.
    pollfd more{fd, POLLIN, 0};
    if (poll(&more, 1, EscapeWaitMs) > 0) return false;
    decoder.flush(events);
    return true;
}

bool escapeAmongDropped(std::deque<Key>& keys, std::size_t from) {
    const auto typed = keys.begin() + static_cast<std::ptrdiff_t>(std::min(from, keys.size()));
    const bool escape = std::any_of(typed, keys.end(), [](const Key& k) { return k.is(Key::Escape); });
    keys.erase(typed, keys.end());
    return escape;
}

}  // namespace plat::keyReading
