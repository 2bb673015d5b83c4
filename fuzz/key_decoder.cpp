// The key decoder gives the same keys however the bytes are cut into reads,
// and never a NUL character key (NUL starts an extended key's text).
#include <algorithm>
#include <string>
#include <vector>

#include "support.h"
#include "term/keydecoder.h"

namespace {

using plat::KeyDecoder;
using plat::KeyEvent;

constexpr std::size_t MaxBytes = 4096;
constexpr std::size_t MaxBytesCutInTwo = 256;  // every cut costs a full decode

// Feeds the bytes in pieces of the given sizes (the last one takes the rest), then flushes.
std::vector<KeyEvent> decode(std::string_view in, const std::vector<std::size_t>& pieces) {
    KeyDecoder decoder;
    std::vector<KeyEvent> keys;
    std::size_t at = 0;
    for (std::size_t n : pieces) {
        n = std::min(n, in.size() - at);
        decoder.feed(in.substr(at, n), keys);
        at += n;
    }
    decoder.feed(in.substr(at), keys);
    decoder.flush(keys);
    fuzz::check(!decoder.pending(), "nothing pending after flush");
    return keys;
}

void expectSame(const std::vector<KeyEvent>& want, const std::vector<KeyEvent>& got, const char* how,
                std::size_t detail) {
    if (want != got)
        fuzz::fail("keys differ when the input is cut", std::string(how) + " " + std::to_string(detail));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in = fuzz::bytes(data, std::min(size, MaxBytes));
    const std::vector<KeyEvent> whole = decode(in, {});
    for (const KeyEvent& e : whole)
        fuzz::check(!(e.kind == KeyEvent::Kind::Key && e.key.isChar() && e.key.code == 0), "no NUL key");

    expectSame(whole, decode(in, std::vector<std::size_t>(in.size(), 1)), "byte by byte", 0);
    if (in.size() <= MaxBytesCutInTwo)
        for (std::size_t cut = 1; cut < in.size(); ++cut) expectSame(whole, decode(in, {cut}), "cut at", cut);
    // Pieces of 1 to 8 bytes, sized by the bytes themselves.
    std::vector<std::size_t> pieces;
    for (std::size_t at = 0; at < in.size(); at += pieces.back())
        pieces.push_back(1 + static_cast<unsigned char>(in[at]) % 8);
    expectSame(whole, decode(in, pieces), "pieces", pieces.size());
    return 0;
}
