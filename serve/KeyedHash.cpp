// The SHA-256 steps HMAC is made of, which libcrypto 3 still offers but marks as old.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "serve/KeyedHash.h"

#include "rtl/Exceptions.h"

#include <openssl/crypto.h>

#include <string>

namespace {

[[noreturn]] void CryptoFailure(const char* what)
{
    throw Exception(std::string("libcrypto failed to ") + what);
}

// One SHA-256 block, 64 bytes: HMAC pads the key to this length before xoring it with a pad.
constexpr std::size_t ShaBlock = SHA256_CBLOCK;

// The state after one block of the key, padded with zeros and xored with pad.
SHA256_CTX PaddedKeyState(const std::array<std::uint8_t, ShaBlock>& key, std::uint8_t pad)
{
    // The block holds key material, so it is wiped before the state is returned.
    std::array<std::uint8_t, ShaBlock> block{};
    for (std::size_t i = 0; i < ShaBlock; ++i)
        block[i] = key[i] ^ pad;
    SHA256_CTX state{};
    if (SHA256_Init(&state) != 1 || SHA256_Update(&state, block.data(), block.size()) != 1)
        CryptoFailure("key HMAC-SHA256");
    OPENSSL_cleanse(block.data(), block.size());
    return state;
}

} // namespace

TKeyedHash::TKeyedHash(std::span<const std::uint8_t> key)
{
    std::array<std::uint8_t, ShaBlock> padded{};
    // A key longer than a block is first hashed to 32 bytes and the rest left zero; a shorter one
    // is zero-padded: a 100-byte key becomes its digest followed by 32 zeros.
    if (key.size() > ShaBlock) {
        if (SHA256(key.data(), key.size(), padded.data()) == nullptr)
            CryptoFailure("key HMAC-SHA256");
    } else {
        std::copy(key.begin(), key.end(), padded.begin());
    }
    // 0x36 and 0x5c are HMAC's inner and outer pads; each state has taken in exactly one block.
    FInner = PaddedKeyState(padded, 0x36);
    FOuter = PaddedKeyState(padded, 0x5c);
    OPENSSL_cleanse(padded.data(), padded.size());
}

TDigest TKeyedHash::Of(std::string_view first, std::string_view second) const
{
    TDigest digest{};
    // Copies are worked on, so the stored states stay as made and Of can run on many threads at
    // once.
    SHA256_CTX inner = FInner;
    SHA256_CTX outer = FOuter;
    // The texts are hashed as one stream, so ("ab", "c") and ("a", "bc") give one digest; the
    // inner digest is written into digest, fed to the outer state, then overwritten by the final
    // one.
    if (SHA256_Update(&inner, first.data(), first.size()) != 1 ||
        SHA256_Update(&inner, second.data(), second.size()) != 1 ||
        SHA256_Final(digest.data(), &inner) != 1 ||
        SHA256_Update(&outer, digest.data(), digest.size()) != 1 || SHA256_Final(digest.data(), &outer) != 1)
        CryptoFailure("hash");
    return digest;
}
