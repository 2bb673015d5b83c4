// The key decoder gives the same keys however the bytes are cut into reads,
// and never a NUL character key (NUL starts an extended key's text). The
// first byte picks the key strings it knows: none, or those of one of the
// terminal entries tried.
#include <algorithm>
#include <string>
#include <vector>

#include "support.h"
#include "term/keydecoder.h"
#include "support/terminals.h"

namespace {

using plat::KeyDecoder;
using plat::KeyEvent;

constexpr std::size_t MaxBytes = 4096;
constexpr std::size_t MaxBytesCutInTwo = 256;  // every cut costs a full decode

using KeyStrings = std::vector<std::pair<std::string, plat::Key>>;
const KeyStrings* keyStrings = nullptr;

// Feeds the bytes in pieces of the given sizes (the last one takes the rest), then flushes.
std::vector<KeyEvent> decode(std::string_view in, const std::vector<std::size_t>& pieces) {
    KeyDecoder decoder;
    decoder.setKeyStrings(*keyStrings);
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
    std::string_view in = fuzz::bytes(data, std::min(size, MaxBytes));
    static const KeyStrings none;
    const auto& tried = testing_support::TriedTerminals;
    const std::size_t pick = in.empty() ? 0 : static_cast<unsigned char>(in[0]) % (tried.size() + 1);
    keyStrings = pick == 0 ? &none : &testing_support::terminalNamed(tried[pick - 1]).keys();
    if (!in.empty()) in.remove_prefix(1);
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
