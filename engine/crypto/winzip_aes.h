#pragma once
// WinZip AES encryption (AE-1 / AE-2): PBKDF2-HMAC-SHA1 key derivation (1000
// rounds), AES in counter mode with a little-endian counter starting at 1, and
// an HMAC-SHA1 authentication code (first 10 bytes) over the encrypted data.
// All primitives come from OpenSSL's libcrypto. One object per entry.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace qb::engine::crypto {

class WinZipAes {
public:
    // strengthBits: 128, 192 or 256.
    static std::size_t saltSize(int strengthBits);
    static constexpr std::size_t kVerifierSize = 2;
    static constexpr std::size_t kAuthCodeSize = 10;

    WinZipAes();
    ~WinZipAes();
    WinZipAes(const WinZipAes&) = delete;
    WinZipAes& operator=(const WinZipAes&) = delete;

    // Derives the keys from the password and salt; false when the password
    // verifier does not match `verifier` (a wrong password) or on a libcrypto failure.
    bool initForDecryption(std::string_view password, int strengthBits, const std::uint8_t* salt,
                           const std::uint8_t verifier[kVerifierSize]);
    // Derives the keys from the password and a fresh random salt; writes the
    // salt (saltSize bytes) and the password verifier to put in front of the data.
    bool initForEncryption(std::string_view password, int strengthBits, std::uint8_t* saltOut,
                           std::uint8_t verifierOut[kVerifierSize]);

    // Decrypt: authenticates the ciphertext, then decrypts it in place.
    void decrypt(std::uint8_t* data, std::size_t size);
    // Encrypt: encrypts in place, then authenticates the ciphertext.
    void encrypt(std::uint8_t* data, std::size_t size);

    // The authentication code over everything passed so far.
    std::array<std::uint8_t, kAuthCodeSize> authCode();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace qb::engine::crypto
