/*
 * Implements WinZip AES entry encryption on OpenSSL. A password and salt go through
 * PBKDF2-HMAC-SHA1 to yield an AES key, an HMAC-SHA1 key and a two-byte password verifier, all
 * held in a private State. One of the two init calls must succeed first; until then encrypt and
 * decrypt do nothing and authCode gives zeros. Data then passes through encrypt or decrypt in
 * chunks of any size, each XORed with a counter-mode key stream made in 4 KiB batches and fed as
 * ciphertext to a running HMAC, which authCode reads without ending it.
 */
#include "winzip_aes.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <cstring>
#include <vector>

namespace qb::engine::crypto {

namespace {
constexpr int kIterations = 1000;
constexpr std::size_t kBlock = 16;
constexpr std::size_t kBatchBlocks = 256;  // key stream made 4 KiB at a time

// Maps a strength in bits to the AES key length in bytes; 0 for any other value, which init and
// saltSize treat as unsupported.
int keyBytes(int strengthBits) {
    switch (strengthBits) {
    case 128: return 16;
    case 192: return 24;
    case 256: return 32;
    default: return 0;
    }
}
}  // namespace

// Owns the OpenSSL objects and the key stream position; the destructor frees them together, and
// each init call on WinZipAes replaces the whole State so no earlier key survives.
struct WinZipAes::State {
    EVP_CIPHER_CTX* cipher = nullptr;
    EVP_MAC* mac = nullptr;
    EVP_MAC_CTX* macCtx = nullptr;
    std::uint64_t counter = 0;                    // last counter value used
    std::uint8_t stream[kBlock * kBatchBlocks]{};  // key stream not yet used
    // Starts at the end of the buffer so the first crypt call refills before any key stream byte
    // is used.
    std::size_t streamPos = sizeof stream;
    bool ready = false;

    ~State() {
        EVP_CIPHER_CTX_free(cipher);
        EVP_MAC_CTX_free(macCtx);
        EVP_MAC_free(mac);
    }

    bool init(std::string_view password, int strengthBits, const std::uint8_t* salt, std::uint8_t verifier[2]) {
        const int keyLength = keyBytes(strengthBits);
        if (keyLength == 0)
            return false;
        // Sized for the largest case: 256 bits needs 32 + 32 + 2 = 66 bytes.
        std::uint8_t derived[2 * 32 + 2];
        // Layout of the derived bytes: AES key, then an HMAC key of the same length, then the
        // verifier. For 128 bits that is bytes 0-15, 16-31 and 32-33.
        const int derivedLength = 2 * keyLength + 2;
        if (PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()), salt,
                                   static_cast<int>(WinZipAes::saltSize(strengthBits)), kIterations, derivedLength,
                                   derived) != 1)
            return false;
        verifier[0] = derived[2 * keyLength];
        verifier[1] = derived[2 * keyLength + 1];

        // ECB here only encrypts the counter blocks that refill builds, so the mode actually
        // applied to data is counter mode.
        const EVP_CIPHER* type = keyLength == 16 ? EVP_aes_128_ecb() : keyLength == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
        cipher = EVP_CIPHER_CTX_new();
        if (!cipher || EVP_EncryptInit_ex(cipher, type, nullptr, derived, nullptr) != 1)
            return false;
        // With padding off and a whole number of blocks, 4096 bytes in give exactly 4096 bytes out
        // in one update.
        EVP_CIPHER_CTX_set_padding(cipher, 0);

        mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        macCtx = mac ? EVP_MAC_CTX_new(mac) : nullptr;
        if (!macCtx)
            return false;
        char digest[] = "SHA1";
        OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end()};
        // The HMAC key is the second keyLength bytes of the derived output.
        if (EVP_MAC_init(macCtx, derived + keyLength, static_cast<std::size_t>(keyLength), params) != 1)
            return false;
        OPENSSL_cleanse(derived, sizeof derived);
        ready = true;
        return true;
    }

    // Counter mode with a little-endian counter starting at 1, as WinZip does it.
    void refill() {
        std::uint8_t blocks[kBlock * kBatchBlocks];
        for (std::size_t b = 0; b < kBatchBlocks; ++b) {
            // Incremented before use, so the first block ever made holds 1 and each later batch
            // continues from the last value.
            ++counter;
            std::uint8_t* block = blocks + b * kBlock;
            for (std::size_t i = 0; i < 8; ++i)
                block[i] = static_cast<std::uint8_t>(counter >> (8 * i));
            std::memset(block + 8, 0, 8);
        }
        int outLength = 0;
        EVP_EncryptUpdate(cipher, stream, &outLength, blocks, static_cast<int>(sizeof blocks));
        streamPos = 0;
    }

    // The key stream position persists between calls, so splitting the data into chunks of any
    // size gives the same bytes as one call.
    void crypt(std::uint8_t* data, std::size_t size) {
        for (std::size_t i = 0; i < size;) {
            if (streamPos == sizeof stream)
                refill();
            // Example: with 100 stream bytes left and 300 to do, n is 100; the next pass refills
            // and handles the other 200.
            std::size_t n = std::min(size - i, sizeof stream - streamPos);
            for (std::size_t k = 0; k < n; ++k)
                data[i + k] ^= stream[streamPos + k];
            streamPos += n;
            i += n;
        }
    }
};

std::size_t WinZipAes::saltSize(int strengthBits) {
    int k = keyBytes(strengthBits);
    // Half the key length: 8, 12 or 16 bytes for 128, 192 or 256 bits; 0 rejects any other
    // strength.
    return k == 0 ? 0 : static_cast<std::size_t>(k / 2);
}

WinZipAes::WinZipAes() : m_state(std::make_unique<State>()) {}
WinZipAes::~WinZipAes() = default;

bool WinZipAes::initForDecryption(std::string_view password, int strengthBits, const std::uint8_t* salt,
                                  const std::uint8_t verifier[kVerifierSize]) {
    // A fresh State each time, so the object can be initialised again and a failed derivation
    // leaves ready false.
    m_state = std::make_unique<State>();
    std::uint8_t computed[kVerifierSize];
    if (!m_state->init(password, strengthBits, salt, computed))
        return false;
    // Key derivation has succeeded here; only the two verifier bytes decide whether the password
    // is accepted.
    return computed[0] == verifier[0] && computed[1] == verifier[1];
}

bool WinZipAes::initForEncryption(std::string_view password, int strengthBits, std::uint8_t* saltOut,
                                  std::uint8_t verifierOut[kVerifierSize]) {
    m_state = std::make_unique<State>();
    const std::size_t salt = saltSize(strengthBits);
    // The salt must be filled before init, which reads it back from saltOut for the key
    // derivation.
    if (salt == 0 || RAND_bytes(saltOut, static_cast<int>(salt)) != 1)
        return false;
    return m_state->init(password, strengthBits, saltOut, verifierOut);
}

void WinZipAes::decrypt(std::uint8_t* data, std::size_t size) {
    if (!m_state->ready)
        return;
    // The MAC covers ciphertext, so it must see the data before crypt overwrites it with
    // plaintext.
    EVP_MAC_update(m_state->macCtx, data, size);
    m_state->crypt(data, size);
}

void WinZipAes::encrypt(std::uint8_t* data, std::size_t size) {
    if (!m_state->ready)
        return;
    m_state->crypt(data, size);
    // Reverse order to decrypt: the MAC sees the data only once it is encrypted.
    EVP_MAC_update(m_state->macCtx, data, size);
}

// Gives ten zero bytes when not ready or when duplicating or finalising the MAC fails.
std::array<std::uint8_t, WinZipAes::kAuthCodeSize> WinZipAes::authCode() {
    std::array<std::uint8_t, kAuthCodeSize> code{};
    if (!m_state->ready)
        return code;
    std::uint8_t full[EVP_MAX_MD_SIZE];
    std::size_t length = 0;
    // Finalising ends the MAC: work on a copy so authCode() may be asked again.
    EVP_MAC_CTX* copy = EVP_MAC_CTX_dup(m_state->macCtx);
    if (copy && EVP_MAC_final(copy, full, &length, sizeof full) == 1 && length >= kAuthCodeSize)
        std::memcpy(code.data(), full, kAuthCodeSize);
    EVP_MAC_CTX_free(copy);
    return code;
}

}  // namespace qb::engine::crypto
