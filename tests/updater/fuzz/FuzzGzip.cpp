// Fuzz target of the gzip inflater.
//
// The first byte picks how the rest, a gzip stream, is cut into pieces; the pieces are fed one after
// another. Whatever the cut, the inflater must say what zlib says of the whole stream at once: whole
// (Complete), broken (Corrupt, and Feed false from then on) or short (neither), with the same bytes out.
// A refusal of the output ends the inflation without calling the stream corrupt.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include <zlib.h>

#include "updater/uGzip.h"

namespace {

constexpr std::size_t kMaxOut = 1 << 20;

void Check(bool ok) {
    if (!ok)
        std::abort();
}

enum class State { Whole, Short, Broken, TooLong };

// zlib on the whole stream, each member inflated in one call into a buffer that holds it all.
State Reference(const std::string& in, std::string& out) {
    std::size_t at = 0;
    static std::vector<unsigned char> buffer(kMaxOut + 1);
    do {
        z_stream z{};
        if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
            std::abort();
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + at));
        z.avail_in = static_cast<uInt>(in.size() - at);
        z.next_out = buffer.data();
        z.avail_out = static_cast<uInt>(kMaxOut + 1 - out.size());
        const int rc = inflate(&z, Z_FINISH);
        out.append(reinterpret_cast<const char*>(buffer.data()), z.total_out);
        at += z.total_in;
        inflateEnd(&z);
        if (out.size() > kMaxOut)
            return State::TooLong;
        if (rc == Z_BUF_ERROR && at == in.size())
            return State::Short;
        if (rc != Z_STREAM_END)
            return State::Broken;
    } while (at < in.size());
    return State::Whole;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string stream(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Piece lengths from 1 to 64, cycling through a small sequence the first byte seeds.
    std::uint32_t cut = data[0] * 2654435761u + 1;

    std::string out;
    bool refused = false;
    const GzipInflater::Output take = [&](const char* bytes, qsizetype n) {
        Check(n > 0);
        out.append(bytes, static_cast<std::size_t>(n));
        refused = out.size() > kMaxOut;
        return !refused;
    };
    GzipInflater inflater;
    bool fed = true;
    for (std::size_t at = 0; at < stream.size() && fed;) {
        cut = cut * 1103515245u + 12345u;
        const std::size_t n =
            std::min<std::size_t>(stream.size() - at, data[0] == 0 ? 1 : 1 + (cut >> 16) % 64);
        fed = inflater.Feed(QByteArrayView(stream.data() + at, static_cast<qsizetype>(n)), take);
        at += n;
    }
    Check(!(inflater.Complete() && inflater.Corrupt()));
    if (refused) {
        Check(!fed && !inflater.Corrupt());
        return 0;
    }
    Check(fed == !inflater.Corrupt());
    if (inflater.Corrupt())
        Check(!inflater.Feed(QByteArrayView("\x1f\x8b", 2), take));

    std::string expected;
    const State state = Reference(stream, expected);
    if (state == State::TooLong)
        return 0;
    Check(inflater.Complete() == (state == State::Whole));
    Check(inflater.Corrupt() == (state == State::Broken));
    Check(out == expected);
    return 0;
}
