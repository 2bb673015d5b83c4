#pragma once
// What both consoles do with the bytes of one read of the keyboard.
#include <cstddef>
#include <deque>
#include <vector>

#include "term/key.h"
#include "term/keydecoder.h"

namespace plat::keyReading {

// After a read fed to the decoder: true when its keys are complete (no
// sequence or character is left half read, or its rest did not come in time
// and was flushed); false when the rest is there to be read at once.
bool complete(int fd, KeyDecoder& decoder, std::vector<KeyEvent>& events);

// The keys queued from `from` on, typed while a device was waited for, are
// dropped; true when an Escape was among them.
bool escapeAmongDropped(std::deque<Key>& keys, std::size_t from);

}  // namespace plat::keyReading
