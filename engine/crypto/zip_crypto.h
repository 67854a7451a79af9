#pragma once
// Traditional PKWARE encryption ("ZipCrypto"): the key schedule and the
// stream cipher, in both directions, plus the 12-byte encryption header.
// Weak by design; kept for old readers. Not thread-safe: one object per entry.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qb::engine::crypto {

class ZipCryptoCipher {
public:
    explicit ZipCryptoCipher(std::string_view password);

    void decrypt(std::uint8_t* data, std::size_t size);
    void encrypt(std::uint8_t* data, std::size_t size);

    static constexpr std::size_t kHeaderSize = 12;

    // Decrypts the 12-byte header in place and tells whether its last byte
    // matches `checkByte` (the high byte of the CRC, or of the DOS time when
    // the entry uses a data descriptor).
    bool checkHeader(std::uint8_t header[kHeaderSize], std::uint8_t checkByte);

    // Makes an encrypted header from 11 random bytes and `checkByte`.
    std::array<std::uint8_t, kHeaderSize> makeHeader(std::uint8_t checkByte);

private:
    void update(std::uint8_t plain);
    std::uint8_t streamByte() const;
    std::uint32_t m_keys[3];
};

}  // namespace qb::engine::crypto
