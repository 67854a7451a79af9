#pragma once
// The configuration block of a self-extractor: what WriteArchiveAs writes
// between the stub program and the archive, and what the stub reads back.
//
// Layout, immediately before the archive's first local header:
//   records ... | u32 length of the records | "QBSFXCF1"
// Each record: u8 kind, u32 index, u32 length, then length bytes (all
// little-endian). Kinds: 1 a text of SetSfxString, 2 a text of SetSfxMessage,
// 3 the default folder, 4 the password check (16-byte salt, then
// PBKDF2-HMAC-SHA256 of the password over 100,000 rounds, 32 bytes). The
// password itself is never stored: the stub asks for it, checks it against
// the block and uses it to decrypt the entries.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace qb::engine {

struct SfxConfig {
    std::map<int, std::string> strings;   // SetSfxString: 1 the intro caption
    std::map<int, std::string> messages;  // SetSfxMessage: 3 the intro message
    std::string defaultFolder;            // may hold %t %p %w %d
    std::string passwordCheck;            // empty: no password was set
};

// Index of the intro caption among the strings and of the intro message among the messages.
constexpr int kSfxIntroCaption = 1;
constexpr int kSfxIntroMessage = 3;

constexpr std::string_view kSfxConfigMagic = "QBSFXCF1";
constexpr std::size_t kSfxConfigTrailerSize = 12;  // length + magic

// Serialises config, trailer included.
std::string encodeSfxConfig(const SfxConfig& config);

// Parses a block (records, length and magic) that ends at the end of bytes.
// False when there is no valid block there.
bool decodeSfxConfig(std::string_view bytes, SfxConfig& out);

// The password check for password with a fresh salt; empty on a libcrypto failure.
std::string makePasswordCheck(std::string_view password);

// True when password matches check.
bool passwordMatches(std::string_view password, std::string_view check);

}  // namespace qb::engine
