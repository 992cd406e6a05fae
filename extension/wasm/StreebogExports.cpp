// The extension's Streebog: the host's own implementation built for WebAssembly, so that a
// document can be hashed beside the page instead of passing through the messages to the host,
// which carry a few megabytes a second. An instance hashes one document: begin, then each
// piece written to input() and given to update, then finish, which answers where the digest
// is.
#include <new>

#include "Streebog.h"

namespace {

constexpr std::size_t kPieceSize = 1 << 20;

alignas(gost::Streebog) unsigned char storage[sizeof(gost::Streebog)];
gost::Streebog* hash = nullptr;
std::uint8_t piece[kPieceSize];
std::uint8_t digest[64];

} // namespace

extern "C" {

// A module without a C library has its own; with bulk memory, the compiler makes each a single
// instruction.
void* memcpy(void* to, const void* from, std::size_t size) {
    __builtin_memcpy(to, from, size);
    return to;
}

void* memset(void* to, int value, std::size_t size) {
    __builtin_memset(to, value, size);
    return to;
}

[[clang::export_name("pieceSize")]] std::size_t pieceSize() {
    return kPieceSize;
}

[[clang::export_name("input")]] std::uint8_t* input() {
    return piece;
}

// digestSize is 32 or 64.
[[clang::export_name("begin")]] void begin(std::size_t digestSize) {
    hash = new (storage) gost::Streebog(digestSize);
}

[[clang::export_name("update")]] void update(std::size_t size) {
    hash->update(piece, size < kPieceSize ? size : kPieceSize);
}

[[clang::export_name("finish")]] std::uint8_t* finish() {
    hash->finish(digest);
    return digest;
}
}
