/*
 * Reads one archive entry's data and checks it. open locates the data through the local header,
 * sets up decryption (WinZip AES or ZipCrypto, trying passwords from a PasswordSource) and a
 * decoder; read hands out uncompressed bytes while counting them and running a CRC. Input streams
 * stack: RawInput is a window of the source, optionally wrapped by a decrypting stream, and fed to
 * a codecs decoder. Small unencrypted deflate entries skip the decoder and are inflated in one
 * libdeflate call into per-thread buffers. At the end read calls finish, which checks the
 * authentication code, the length and the CRC; damaged turns decoder failures into result codes
 * and messages.
 */
#include "entry_data_reader.h"

#include "crypto/winzip_aes.h"
#include "crypto/zip_crypto.h"
#include "zip_format.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace qb::engine {

using zip::le16;
using zip::le32;

// A short read and a wrong signature both become DamagedArchive with the same detail; any other
// read error passes through with detail untouched.
ResultCode readLocalHeader(ByteSource& source, const CentralEntry& entry, LocalHeaderInfo& out, std::string& detail) {
    unsigned char h[zip::kLocalHeaderSize];
    out.headerPosition = entry.localHeaderPosition;
    ResultCode rc = readExactly(source, entry.localHeaderPosition, h, sizeof h);
    if (rc == ResultCode::DamagedArchive || (rc == ResultCode::Success && le32(h) != zip::kLocalHeaderSig)) {
        detail = "the local header of " + entry.name + " is missing";
        return ResultCode::DamagedArchive;
    }
    if (rc != ResultCode::Success)
        return rc;
    out.flags = le16(h + 6);
    out.dosTime = le16(h + 10);
    out.dataPosition = entry.localHeaderPosition + zip::kLocalHeaderSize + le16(h + 26) + le16(h + 28);
    // Written as a subtraction so that a huge compressedSize cannot overflow a sum; data that does
    // not fit is TruncatedEntry.
    if (out.dataPosition > source.size() || source.size() - out.dataPosition < entry.compressedSize) {
        detail = "the data of " + entry.name + " runs past the end of the archive";
        return ResultCode::TruncatedEntry;
    }
    return ResultCode::Success;
}

// Bytes read ahead from a source, answering for the same offsets (and
// reporting the real source's size, so range checks agree).
class EntryDataReader::OffsetMemorySource final : public ByteSource {
public:
    // bytes is held by reference (the reader's m_prefetch), so it must outlive this source; start
    // is the source offset of bytes[0].
    OffsetMemorySource(const std::vector<std::uint8_t>& bytes, std::uint64_t start, std::uint64_t size)
        : m_bytes(bytes), m_start(start), m_size(size) {}
    // The whole source's size, so readLocalHeader's range check judges against the real archive,
    // not the prefetched slice.
    std::uint64_t size() const override { return m_size; }
    ReadResult readAt(std::uint64_t offset, void* buffer, std::size_t length) override {
        // Offsets outside the prefetched bytes yield an empty result, which is why open returns to
        // the full source when the data reaches past the prefetch.
        if (offset < m_start || offset - m_start >= m_bytes.size())
            return {};
        const std::size_t at = static_cast<std::size_t>(offset - m_start);
        const std::size_t n = std::min(length, m_bytes.size() - at);
        std::memcpy(buffer, m_bytes.data() + at, n);
        return {n, ResultCode::Success};
    }

private:
    const std::vector<std::uint8_t>& m_bytes;
    std::uint64_t m_start;
    std::uint64_t m_size;
};

// The entry's stored bytes, a window of the source.
class EntryDataReader::RawInput final : public codecs::InputStream {
public:
    RawInput(ByteSource& source, std::uint64_t position, std::uint64_t length, const std::atomic<bool>* abort)
        : m_source(source), m_position(position), m_left(length), m_abort(abort) {}
    ResultCode read(std::uint8_t* buffer, std::size_t cap, std::size_t& got) override {
        got = 0;
        // Abort is checked once per call, before any byte is read.
        if (m_abort && m_abort->load(std::memory_order_relaxed))
            return ResultCode::Aborted;
        // Capped by what is left of the window, so at its end a call returns Success with got 0.
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(cap, m_left));
        while (got < want) {
            ReadResult r = m_source.readAt(m_position, buffer + got, want - got);
            if (r.error != ResultCode::Success)
                return r.error;
            if (r.bytes == 0)
                return ResultCode::TruncatedEntry;  // the file ends inside the entry
            got += r.bytes;
            m_position += r.bytes;
            m_left -= r.bytes;
        }
        // Counts only bytes from successful calls, including those take pulls for an encryption
        // header.
        m_consumed += got;
        return ResultCode::Success;
    }
    // Reads exactly length bytes from where the window now stands.
    ResultCode take(std::uint8_t* buffer, std::size_t length) {
        // Checking m_left first makes read's cap equal length, so Success means exactly length
        // bytes arrived.
        if (m_left < length)
            return ResultCode::TruncatedEntry;
        std::size_t got = 0;
        ResultCode rc = read(buffer, length, got);
        return rc;
    }
    // Hides the last bytes of the window (the AES authentication code) from read without moving
    // position, so after a full read position points at them.
    void shrink(std::uint64_t bytes) { m_left -= std::min(m_left, bytes); }
    std::uint64_t position() const { return m_position; }
    std::uint64_t left() const { return m_left; }
    std::uint64_t consumed() const { return m_consumed; }

private:
    ByteSource& m_source;
    std::uint64_t m_position;
    std::uint64_t m_left;
    std::uint64_t m_consumed = 0;
    const std::atomic<bool>* m_abort;
};

// Bytes in memory as an input stream: the packed data of a small deflate
// entry that libdeflate refused, handed to the streaming decoder so that the
// damage is told apart the same way for entries of every size.
class EntryDataReader::MemoryInput final : public codecs::InputStream {
public:
    explicit MemoryInput(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    ResultCode read(std::uint8_t* buffer, std::size_t cap, std::size_t& got) override {
        // Once every byte is handed out, each call returns Success with got 0.
        got = std::min(cap, m_bytes.size() - m_pos);
        if (got > 0)
            std::memcpy(buffer, m_bytes.data() + m_pos, got);
        m_pos += got;
        return ResultCode::Success;
    }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
};

// The stored bytes, decrypted on the way by `Cipher` (anything with decrypt(bytes, n)).
template <class Cipher>
class EntryDataReader::DecryptingInput final : public codecs::InputStream {
public:
    template <class... Args>
    explicit DecryptingInput(RawInput& raw, Args&&... cipherArgs) : m_raw(raw), m_cipher(std::forward<Args>(cipherArgs)...) {}
    Cipher& cipher() { return m_cipher; }
    ResultCode read(std::uint8_t* buffer, std::size_t cap, std::size_t& got) override {
        ResultCode rc = m_raw.read(buffer, cap, got);
        // Only bytes that arrived successfully are decrypted, in stream order, so the cipher state
        // follows the stored bytes.
        if (rc == ResultCode::Success)
            m_cipher.decrypt(buffer, got);
        return rc;
    }

private:
    RawInput& m_raw;
    Cipher m_cipher;
};

EntryDataReader::EntryDataReader(ByteSource& source, const std::atomic<bool>* abort) : m_source(source), m_abort(abort) {}
EntryDataReader::~EntryDataReader() = default;

// Stored bytes taken through RawInput since open, encryption header included; 0 before the first
// open.
std::uint64_t EntryDataReader::compressedBytesRead() const { return m_raw ? m_raw->consumed() : 0; }

ResultCode EntryDataReader::open(const CentralEntry& entry, PasswordSource* passwords) {
    // Every per-entry field is reset, so one reader can be opened for entry after entry.
    m_name = entry.name;
    m_expectedSize = entry.uncompressedSize;
    m_expectedCrc = entry.crc;
    m_checkCrc = true;
    m_produced = 0;
    m_crc = 0;
    m_finished = false;
    m_aes = nullptr;
    m_detail.clear();

    std::uint16_t method = entry.method;
    const bool encrypted = (entry.flags & zip::kFlagEncrypted) != 0;
    if (encrypted && (entry.flags & zip::kFlagStrongEncryption) != 0) {
        m_detail = entry.name + " uses PKWARE strong encryption";
        return ResultCode::UnsupportedEncryption;
    }
    int aesBits = 0;
    if (method == zip::kMethodAes) {
        if (!encrypted || !entry.extra.hasAes || entry.extra.aesStrength < 1 || entry.extra.aesStrength > 3) {
            m_detail = entry.name + " has no valid WinZip AES field";
            return ResultCode::UnsupportedEncryption;
        }
        // Strength 1, 2, 3 gives 128, 192, 256 bits; the real compression method then comes from
        // the AES field.
        aesBits = 64 + 64 * entry.extra.aesStrength;
        method = entry.extra.aesMethod;
        // AE-2 leaves the CRC out; the authentication code protects the data instead.
        m_checkCrc = entry.extra.aesVersion != 2;
    }
    if (!codecs::isSupportedMethod(method)) {
        m_detail = entry.name + " uses compression method " + std::to_string(method);
        return ResultCode::UnsupportedMethod;
    }

    // A small entry is read with its local header in one go: one read
    // instead of two counts when an archive holds many small files.
    ByteSource* data = &m_source;
    // Uses the central name and extra lengths plus 64 bytes of slack, since the local header's own
    // lengths are unknown until it is read.
    const std::uint64_t guess = zip::kLocalHeaderSize + entry.rawName.size() + entry.rawExtra.size() + 64 + entry.compressedSize;
    if (guess <= kPrefetchSize && entry.localHeaderPosition < m_source.size()) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(guess, m_source.size() - entry.localHeaderPosition));
        m_prefetch.resize(n);
        // A failed prefetch is not an error: data stays the full source.
        if (readExactly(m_source, entry.localHeaderPosition, m_prefetch.data(), n) == ResultCode::Success) {
            m_prefetchSource = std::make_unique<OffsetMemorySource>(m_prefetch, entry.localHeaderPosition, m_source.size());
            data = m_prefetchSource.get();
        }
    }
    LocalHeaderInfo local;
    if (ResultCode rc = readLocalHeader(*data, entry, local, m_detail); rc != ResultCode::Success)
        return rc;
    if (data != &m_source && local.dataPosition + entry.compressedSize > entry.localHeaderPosition + m_prefetch.size())
        data = &m_source;  // the local header was longer than guessed
    // Kept so the AES authentication code is later read from the same source as the data.
    m_dataSource = data;
    m_raw = std::make_unique<RawInput>(*data, local.dataPosition, entry.compressedSize, m_abort);

    codecs::InputStream* input = m_raw.get();
    if (encrypted) {
        static const std::string kNone;
        // Without a PasswordSource there is one try, with an empty password, which both branches
        // skip, so the result is WrongPassword. With one, the first try takes its current password
        // and each later try needs retry to return true.
        auto nextPassword = [&](bool first) -> const std::string* {
            if (!passwords)
                return first ? &kNone : nullptr;
            if (first)
                return &passwords->password();
            return passwords->retry(entry.name) ? &passwords->password() : nullptr;
        };
        if (aesBits != 0) {
            const std::size_t saltSize = crypto::WinZipAes::saltSize(aesBits);
            const std::size_t overhead = saltSize + crypto::WinZipAes::kVerifierSize + crypto::WinZipAes::kAuthCodeSize;
            // Salt, verifier and authentication code must fit inside the compressed size before
            // any is read.
            if (entry.compressedSize < overhead) {
                m_detail = "the encrypted data of " + entry.name + " is too short";
                return ResultCode::TruncatedEntry;
            }
            std::uint8_t header[16 + crypto::WinZipAes::kVerifierSize];
            if (ResultCode rc = m_raw->take(header, saltSize + crypto::WinZipAes::kVerifierSize); rc != ResultCode::Success)
                return rc;
            // The authentication code is cut off the window so the decoder never sees it.
            m_raw->shrink(crypto::WinZipAes::kAuthCodeSize);
            auto aes = std::make_unique<AesInput>(*m_raw);
            for (bool first = true;; first = false) {
                const std::string* pw = nextPassword(first);
                if (!pw) {
                    m_detail = entry.name + ": wrong or missing password";
                    return ResultCode::WrongPassword;
                }
                if (m_abort && m_abort->load())
                    return ResultCode::Aborted;
                // An empty password is never tried; initForDecryption gets the salt and stored
                // verifier, and false moves on to the next password.
                if (!pw->empty() && aes->cipher().initForDecryption(*pw, aesBits, header, header + saltSize))
                    break;
            }
            // A non-owning pointer to the stream m_decrypted owns, kept for its cipher's
            // authentication code.
            m_aes = aes.get();
            m_decrypted = std::move(aes);
        } else {
            if (entry.compressedSize < crypto::ZipCryptoCipher::kHeaderSize) {
                m_detail = "the encrypted data of " + entry.name + " is too short";
                return ResultCode::TruncatedEntry;
            }
            std::uint8_t stored[crypto::ZipCryptoCipher::kHeaderSize];
            if (ResultCode rc = m_raw->take(stored, sizeof stored); rc != ResultCode::Success)
                return rc;
            // With a data descriptor the CRC was not known when the header was
            // made, so the check byte is the high byte of the DOS time instead.
            const std::uint8_t check = (local.flags & zip::kFlagDataDescriptor)
                                           ? static_cast<std::uint8_t>(local.dosTime >> 8)
                                           : static_cast<std::uint8_t>(entry.crc >> 24);
            for (bool first = true;; first = false) {
                const std::string* pw = nextPassword(first);
                if (!pw) {
                    m_detail = entry.name + ": wrong or missing password";
                    return ResultCode::WrongPassword;
                }
                if (m_abort && m_abort->load())
                    return ResultCode::Aborted;
                if (pw->empty())
                    continue;
                crypto::ZipCryptoCipher cipher(*pw);
                std::uint8_t header[sizeof stored];
                // The stored header is copied for each try, so a failed check leaves the original
                // bytes for the next password.
                std::memcpy(header, stored, sizeof stored);
                if (cipher.checkHeader(header, check)) {
                    // The cipher is copied into the stream in the state checkHeader left it.
                    m_decrypted = std::make_unique<DecryptingInput<crypto::ZipCryptoCipher>>(*m_raw, cipher);
                    break;
                }
            }
        }
        input = m_decrypted.get();
    }

    // These entries are inflated in one call on the first read, so no decoder is made now.
    m_wholeDeflate = method == zip::kMethodDeflate && !encrypted && entry.uncompressedSize <= kWholeEntryCap &&
                     entry.compressedSize <= kWholeEntryCap;
    m_whole = nullptr;
    m_wholeSize = m_wholePos = 0;
    // The decoder goes before m_memoryInput, since a decoder made in inflateWhole reads from it.
    m_decoder.reset();
    m_memoryInput.reset();
    if (m_wholeDeflate)
        return ResultCode::Success;
    m_decoder = codecs::makeDecoder(method, *input, entry.uncompressedSize, entry.flags);
    if (!m_decoder) {
        m_detail = entry.name + " uses compression method " + std::to_string(method);
        return ResultCode::UnsupportedMethod;
    }
    return ResultCode::Success;
}

ResultCode EntryDataReader::finish() {
    m_finished = true;
    // The authentication code comes first: when it does not match, the data
    // was changed, and whatever else is wrong with it follows from that.
    if (m_aes)
        if (ResultCode rc = checkAuthentication(); rc != ResultCode::Success)
            return rc;
    // Data longer than stated is caught in read, so only a shortfall remains to check here.
    if (m_produced < m_expectedSize) {
        m_detail = m_name + ": the data is shorter than its stated size";
        return ResultCode::TruncatedEntry;
    }
    if (m_checkCrc && m_crc != m_expectedCrc) {
        m_detail = m_name + ": CRC error";
        return ResultCode::CrcError;
    }
    return ResultCode::Success;
}

ResultCode EntryDataReader::checkAuthentication() {
    // The code covers every encrypted byte, also those the decoder left unread.
    std::uint8_t scratch[4096];
    // Drains through the decrypting stream until got is 0, which is where the shrunk window ends,
    // so position then stands at the stored code.
    for (;;) {
        std::size_t got = 0;
        if (ResultCode rc = m_decrypted->read(scratch, sizeof scratch, got); rc != ResultCode::Success)
            return rc;
        if (got == 0)
            break;
    }
    std::uint8_t stored[crypto::WinZipAes::kAuthCodeSize];
    if (ResultCode rc = readExactly(*m_dataSource, m_raw->position(), stored, sizeof stored); rc != ResultCode::Success)
        return rc == ResultCode::DamagedArchive ? ResultCode::TruncatedEntry : rc;
    auto code = m_aes->cipher().authCode();
    if (std::memcmp(code.data(), stored, sizeof stored) != 0) {
        m_detail = m_name + ": the authentication code does not match";
        return ResultCode::AuthenticationFailed;
    }
    return ResultCode::Success;
}

ResultCode EntryDataReader::damaged(ResultCode rc) {
    // A short read of the source counts as cut data.
    if (rc == ResultCode::DamagedArchive)
        rc = ResultCode::TruncatedEntry;
    if (rc != ResultCode::BrokenStream && rc != ResultCode::TruncatedEntry && rc != ResultCode::CrcError)
        return rc;  // not the data's fault: a read error, a missing part, an abort
    // Encrypted data that was changed decodes to garbage: say so when the
    // authentication code can tell.
    if (m_aes) {
        const std::string before = m_detail;
        if (ResultCode auth = checkAuthentication(); auth != ResultCode::Success)
            return auth;
        m_detail = before;
    }
    // A detail set earlier, such as read's longer-than-stated message, is kept.
    if (m_detail.empty()) {
        if (rc == ResultCode::BrokenStream)
            m_detail = m_name + ": the compressed data is damaged";
        else if (rc == ResultCode::TruncatedEntry)
            m_detail = m_name + ": the compressed data ends before the stream does";
        else
            m_detail = m_name + ": CRC error";
    }
    return rc;
}

namespace {
// Per-thread state of the whole-entry path.
struct WholeBuffers {
    // Grown to the largest entry seen on this thread and reused; the decompressor is made on first
    // use and freed when the thread ends.
    std::vector<std::uint8_t> packed;
    std::vector<std::uint8_t> plain;
    libdeflate_decompressor* decompressor = nullptr;
    ~WholeBuffers() {
        if (decompressor)
            libdeflate_free_decompressor(decompressor);
    }
};
thread_local WholeBuffers t_whole;
}  // namespace

void EntryDataReader::releaseThreadBuffers() {
    // Swapping with empty vectors gives the memory back; the decompressor is kept.
    std::vector<std::uint8_t>().swap(t_whole.packed);
    std::vector<std::uint8_t>().swap(t_whole.plain);
}

ResultCode EntryDataReader::inflateWhole() {
    // Cleared first so this runs at most once per open, whatever it returns.
    m_wholeDeflate = false;
    WholeBuffers& w = t_whole;
    if (!w.decompressor && !(w.decompressor = libdeflate_alloc_decompressor()))
        return ResultCode::InternalError;
    // Nothing was taken from an unencrypted entry's window, so this is the whole compressed size.
    const std::size_t packedSize = static_cast<std::size_t>(m_raw->left());
    if (w.packed.size() < packedSize + 1)
        w.packed.resize(packedSize + 1);
    std::size_t got = 0;
    if (ResultCode rc = m_raw->read(w.packed.data(), packedSize, got); rc != ResultCode::Success)
        return damaged(rc);
    if (w.plain.size() < m_expectedSize + 1)
        w.plain.resize(static_cast<std::size_t>(m_expectedSize) + 1);
    std::size_t actual = 0;
    std::size_t consumed = 0;
    // The output room is exactly the stated size, so a stream producing more fails with
    // insufficient space instead of overrunning.
    libdeflate_result r = libdeflate_deflate_decompress_ex(w.decompressor, w.packed.data(), got, w.plain.data(),
                                                           static_cast<std::size_t>(m_expectedSize), &consumed, &actual);
    if (r == LIBDEFLATE_INSUFFICIENT_SPACE) {
        m_detail = m_name + ": the data is longer than its stated size";
        // Reported like the streaming path's overlong data, as CrcError.
        return ResultCode::CrcError;
    }
    if (r != LIBDEFLATE_SUCCESS) {
        // libdeflate does not say whether the stream is broken or cut short:
        // the streaming decoder reads it again and tells.
        m_memoryInput = std::make_unique<MemoryInput>(std::vector<std::uint8_t>(w.packed.data(), w.packed.data() + got));
        m_decoder = codecs::makeInflateDecoder(*m_memoryInput);
        return ResultCode::Success;
    }
    // Points into this thread's plain buffer, valid only until this thread inflates another entry
    // whole or calls releaseThreadBuffers. Output shorter than stated is left for finish to
    // report.
    m_whole = w.plain.data();
    m_wholeSize = actual;
    m_wholePos = 0;
    return ResultCode::Success;
}

ResultCode EntryDataReader::read(std::uint8_t* out, std::size_t cap, std::size_t& produced) {
    produced = 0;
    // Once finished, each call returns Success with nothing produced, so finish's verdict comes
    // back from one call only.
    if (m_finished || (!m_decoder && !m_wholeDeflate && !m_whole))
        return ResultCode::Success;
    if (m_abort && m_abort->load(std::memory_order_relaxed))
        return ResultCode::Aborted;
    if (m_wholeDeflate) {
        if (ResultCode rc = inflateWhole(); rc != ResultCode::Success)
            return rc;
        // inflateWhole fell back to a decoder; with m_wholeDeflate now false the recursion takes
        // the decoder path.
        if (m_decoder)
            return read(out, cap, produced);
    }
    if (m_whole) {
        produced = std::min(cap, m_wholeSize - m_wholePos);
        std::memcpy(out, m_whole + m_wholePos, produced);
        m_wholePos += produced;
        // An empty copy means the buffer is spent: this call returns finish's result with produced
        // 0.
        if (produced == 0) {
            m_whole = nullptr;
            return finish();
        }
        m_produced += produced;
        m_crc = libdeflate_crc32(m_crc, out, produced);
        return ResultCode::Success;
    }
    // Ask for one byte more than can still be valid, so a stream that runs on is caught.
    const std::uint64_t room = m_expectedSize - std::min(m_expectedSize, m_produced) + 1;
    cap = static_cast<std::size_t>(std::min<std::uint64_t>(cap, room));
    ResultCode rc = m_decoder->read(out, cap, produced);
    if (rc != ResultCode::Success) {
        // Zeroed so a failing call never hands out bytes.
        produced = 0;
        return damaged(rc);
    }
    if (produced == 0)
        return finish();
    m_produced += produced;
    if (m_produced > m_expectedSize) {
        m_detail = m_name + ": the data is longer than its stated size";
        produced = 0;
        // Passed through damaged so an AES entry first has its authentication code checked; the
        // detail set above is kept.
        return damaged(ResultCode::CrcError);
    }
    m_crc = libdeflate_crc32(m_crc, out, produced);
    return ResultCode::Success;
}

}  // namespace qb::engine
