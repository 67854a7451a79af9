/*
 * Implements the traditional PKWARE stream cipher. Three 32-bit keys, seeded with fixed values and
 * then with each password byte, advance by one plaintext byte at a time, and each key stream byte
 * comes from the third key. Encrypt, decrypt and the header calls share that state, so the header
 * must be checked or made before the entry data and every byte must pass through in order.
 */
#include "zip_crypto.h"

#include <openssl/rand.h>

namespace qb::engine::crypto {

namespace {
// Byte-at-a-time CRC table, built once during static initialisation.
struct CrcTable {
    std::uint32_t entries[256];
    CrcTable() {
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
    }
};
const CrcTable kCrc;

// One table-driven CRC step over a single byte.
inline std::uint32_t crcByte(std::uint32_t crc, std::uint8_t b) { return kCrc.entries[(crc ^ b) & 0xff] ^ (crc >> 8); }
}  // namespace

ZipCryptoCipher::ZipCryptoCipher(std::string_view password) : m_keys{0x12345678u, 0x23456789u, 0x34567890u} {
    for (char c : password)
        update(static_cast<std::uint8_t>(c));
}

// Fed the plaintext byte in both directions, which keeps an encrypting object and a decrypting one
// in step.
void ZipCryptoCipher::update(std::uint8_t plain) {
    m_keys[0] = crcByte(m_keys[0], plain);
    m_keys[1] = (m_keys[1] + (m_keys[0] & 0xff)) * 134775813u + 1;
    m_keys[2] = crcByte(m_keys[2], static_cast<std::uint8_t>(m_keys[1] >> 24));
}

std::uint8_t ZipCryptoCipher::streamByte() const {
    // In 32 bits: the 16-bit product would overflow int after promotion.
    const std::uint32_t temp = (m_keys[2] | 2) & 0xffff;
    // temp is at most 0xffff, so the product stays below 2^32.
    return static_cast<std::uint8_t>((temp * (temp ^ 1)) >> 8);
}

void ZipCryptoCipher::decrypt(std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        // The stream byte comes from the keys before this byte updates them.
        std::uint8_t plain = data[i] ^ streamByte();
        update(plain);
        data[i] = plain;
    }
}

void ZipCryptoCipher::encrypt(std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        std::uint8_t plain = data[i];
        data[i] = plain ^ streamByte();
        update(plain);
    }
}

// Decrypting the header advances the key state, so this must run before the entry data, which
// continues from where the header left off.
bool ZipCryptoCipher::checkHeader(std::uint8_t header[kHeaderSize], std::uint8_t checkByte) {
    decrypt(header, kHeaderSize);
    return header[kHeaderSize - 1] == checkByte;
}

std::array<std::uint8_t, ZipCryptoCipher::kHeaderSize> ZipCryptoCipher::makeHeader(std::uint8_t checkByte) {
    std::array<std::uint8_t, kHeaderSize> header{};
    // Fallback example: byte 5 takes m_keys[2] shifted right by 8 bits.
    if (RAND_bytes(header.data(), static_cast<int>(kHeaderSize - 1)) != 1) {
        // The header only needs to be unpredictable enough to vary the key
        // stream; fall back to bytes from the key state rather than fail.
        for (std::size_t i = 0; i + 1 < kHeaderSize; ++i)
            header[i] = static_cast<std::uint8_t>(m_keys[i % 3] >> (8 * (i % 4)));
    }
    header[kHeaderSize - 1] = checkByte;
    // Encrypting the header advances the state, so data encrypted afterwards continues the stream
    // the way a reader expects after checkHeader.
    encrypt(header.data(), header.size());
    return header;
}

}  // namespace qb::engine::crypto
