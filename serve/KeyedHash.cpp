#include "serve/KeyedHash.h"

#include "rtl/Exceptions.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>

namespace {

[[noreturn]] void CryptoFailure(const char* what)
{
    throw Exception(std::string("libcrypto failed to ") + what);
}

} // namespace

TKeyedHash::TKeyedHash(std::span<const std::uint8_t> key)
{
    EVP_MAC* const hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (hmac == nullptr)
        CryptoFailure("find HMAC");
    FKeyed = EVP_MAC_CTX_new(hmac);
    EVP_MAC_free(hmac);
    char digest[] = "SHA256";
    const OSSL_PARAM parameters[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                     OSSL_PARAM_construct_end()};
    if (FKeyed == nullptr || EVP_MAC_init(FKeyed, key.data(), key.size(), parameters) != 1) {
        EVP_MAC_CTX_free(FKeyed);
        CryptoFailure("key HMAC-SHA256");
    }
}

TKeyedHash::~TKeyedHash()
{
    EVP_MAC_CTX_free(FKeyed);
}

TDigest TKeyedHash::Of(std::string_view first, std::string_view second) const
{
    TDigest digest{};
    const std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> hash(EVP_MAC_CTX_dup(FKeyed),
                                                                         &EVP_MAC_CTX_free);
    std::size_t length = 0;
    if (!hash ||
        EVP_MAC_update(hash.get(), reinterpret_cast<const unsigned char*>(first.data()), first.size()) != 1 ||
        EVP_MAC_update(hash.get(), reinterpret_cast<const unsigned char*>(second.data()), second.size()) !=
            1 ||
        EVP_MAC_final(hash.get(), digest.data(), &length, digest.size()) != 1 || length != digest.size())
        CryptoFailure("hash");
    return digest;
}
