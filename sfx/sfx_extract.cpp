/*
 * Extracts every central-directory entry of a self-extracting archive under one destination
 * folder, refusing any entry that would escape it. extractAll opens the destination once and
 * reaches each entry's folder through openFolders, using descriptor-relative calls that never
 * follow links. safeComponents and safeLinkTarget vet names and link targets beforehand.
 * decodeInto reads the local header, sets up ZipCrypto or WinZip AES decryption inside RangeInput,
 * streams the decoder's output to a sink, and checks the size, the CRC and the AES authentication
 * code. Problems are counted per entry in ExtractOutcome, and extraction continues with the next
 * entry.
 */
#include "sfx_extract.h"

#include "engine/codecs/decoder.h"
#include "engine/crypto/winzip_aes.h"
#include "engine/crypto/zip_crypto.h"
#include "engine/date_time.h"
#include "engine/entry_info.h"
#include "engine/zip_format.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace qb::sfx {

namespace zip = engine::zip;
using engine::ResultCode;

namespace {

// Splits a stored name into safe components; false for a name that must be refused.
bool safeComponents(std::string name, std::vector<std::string>& parts) {
    // Backslashes become separators so that a name written on Windows cannot hide a .. component.
    for (char& c : name)
        if (c == '\\')
            c = '/';
    if (name.empty() || name[0] == '/')
        return false;
    std::size_t start = 0;
    while (start < name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        std::string part = name.substr(start, end - start);
        // Any .. is refused outright, even one that would stay inside, such as a/../b; empty and .
        // parts are skipped, so a//./b gives a and b.
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    // A name made only of slashes and dots has no parts and is refused.
    return !parts.empty();
}

// Opens (creating as needed) the folders of parts[0..count) under root without
// following any symbolic link. Returns a descriptor or -1.
int openFolders(int root, const std::vector<std::string>& parts, std::size_t count) {
    // Works on a duplicate so the caller's root descriptor stays open; each step closes the parent
    // after opening the child.
    int fd = dup(root);
    for (std::size_t i = 0; i < count && fd >= 0; ++i) {
        // The result of mkdirat is ignored, because an existing folder is fine; a real problem
        // shows up as a failed openat, whose -1 also ends the loop.
        mkdirat(fd, parts[i].c_str(), 0755);
        // O_NOFOLLOW makes the open fail when a link stands in place of a folder, so an earlier
        // link entry cannot redirect later files.
        int next = openat(fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(fd);
        fd = next;
    }
    return fd;
}

// A link target that stays inside the destination from the link's folder.
bool safeLinkTarget(const std::string& target, std::size_t depth) {
    if (target.empty() || target[0] == '/')
        return false;
    // The level starts at the link's depth below the destination: for a link in a/b, ../../x
    // reaches 0 and is allowed, while ../../../x drops to -1 and is refused.
    long level = static_cast<long>(depth);
    std::size_t start = 0;
    while (start <= target.size()) {
        std::size_t end = target.find('/', start);
        if (end == std::string::npos)
            end = target.size();
        std::string part = target.substr(start, end - start);
        if (part == "..")
            --level;
        else if (!part.empty() && part != ".")
            ++level;
        // The level is checked after each part, so a path that goes out and back in, such as ../a
        // at depth 0, is still refused.
        if (level < 0)
            return false;
        start = end + 1;
    }
    return true;
}

class RangeInput final : public engine::codecs::InputStream {
public:
    RangeInput(engine::ByteSource& source, std::uint64_t start, std::uint64_t length)
        : m_source(source), m_pos(start), m_end(start + length) {}
    ResultCode read(std::uint8_t* buffer, std::size_t cap, std::size_t& got) override {
        got = 0;
        // The request is clamped to what remains of the range, so the decoder can never read past
        // the entry's data.
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(cap, m_end - m_pos));
        if (want == 0)
            return ResultCode::Success;
        engine::ReadResult r = m_source.readAt(m_pos, buffer, want);
        if (r.error != ResultCode::Success)
            return r.error;
        // A source that returns no bytes inside the range means a truncated archive, which is
        // reported rather than looped on.
        if (r.bytes == 0)
            return ResultCode::DamagedArchive;
        // Each chunk is decrypted in place as it is read; decodeInto sets at most one of the two
        // ciphers.
        if (m_zipCrypto)
            m_zipCrypto->decrypt(buffer, r.bytes);
        if (m_aes)
            m_aes->decrypt(buffer, r.bytes);
        m_pos += r.bytes;
        got = r.bytes;
        return ResultCode::Success;
    }
    engine::crypto::ZipCryptoCipher* m_zipCrypto = nullptr;
    engine::crypto::WinZipAes* m_aes = nullptr;

private:
    engine::ByteSource& m_source;
    std::uint64_t m_pos;
    std::uint64_t m_end;
};

// Decodes one entry into fd. Success, CrcError, WrongPassword, UnsupportedMethod, ...
using Sink = std::function<bool(const std::uint8_t*, std::size_t)>;

ResultCode decodeInto(engine::ByteSource& source, const engine::CentralEntry& entry, const std::string& password,
                      const Sink& sink) {
    unsigned char h[zip::kLocalHeaderSize];
    if (ResultCode rc = engine::readExactly(source, entry.localHeaderPosition, h, sizeof h); rc != ResultCode::Success)
        return rc;
    if (zip::le32(h) != zip::kLocalHeaderSig)
        return ResultCode::DamagedArchive;
    // The data begins after the fixed local header plus the header's own name and extra-field
    // lengths, stored at offsets 26 and 28, which can differ from the central directory's.
    std::uint64_t start = entry.localHeaderPosition + zip::kLocalHeaderSize + zip::le16(h + 26) + zip::le16(h + 28);
    std::uint64_t length = entry.compressedSize;
    std::uint16_t method = entry.method;
    std::unique_ptr<engine::crypto::ZipCryptoCipher> zipCrypto;
    std::unique_ptr<engine::crypto::WinZipAes> aes;
    std::uint64_t authAt = 0;
    if (entry.flags & zip::kFlagEncrypted) {
        if (entry.method == zip::kMethodAes) {
            if (!entry.extra.hasAes)
                return ResultCode::UnsupportedEncryption;
            // The strength code maps to key bits: 1 gives 128, 2 gives 192 and 3 gives 256.
            const int bits = entry.extra.aesStrength * 64 + 64;
            const std::size_t saltSize = engine::crypto::WinZipAes::saltSize(bits);
            // The stored size includes the salt, the two-byte password verifier and the trailing
            // authentication code; these are removed from length, leaving only the encrypted data.
            const std::size_t overhead = saltSize + 2 + engine::crypto::WinZipAes::kAuthCodeSize;
            if (length < overhead)
                return ResultCode::DamagedArchive;
            std::uint8_t head[16 + 2];
            if (ResultCode rc = engine::readExactly(source, start, head, saltSize + 2); rc != ResultCode::Success)
                return rc;
            aes = std::make_unique<engine::crypto::WinZipAes>();
            if (!aes->initForDecryption(password, bits, head, head + saltSize))
                return ResultCode::WrongPassword;
            start += saltSize + 2;
            length -= overhead;
            // The authentication code follows the encrypted data and is checked only after all of
            // that data has been decoded.
            authAt = start + length;
            method = entry.extra.aesMethod;
        } else {
            if (length < 12)
                return ResultCode::DamagedArchive;
            std::uint8_t head[12];
            if (ResultCode rc = engine::readExactly(source, start, head, 12); rc != ResultCode::Success)
                return rc;
            zipCrypto = std::make_unique<engine::crypto::ZipCryptoCipher>(password);
            // With a data descriptor the CRC is not known when the header is written, so the check
            // byte comes from the high byte of the DOS time instead.
            const std::uint8_t check = (entry.flags & zip::kFlagDataDescriptor) ? static_cast<std::uint8_t>(entry.dosTime >> 8)
                                                                               : static_cast<std::uint8_t>(entry.crc >> 24);
            if (!zipCrypto->checkHeader(head, check))
                return ResultCode::WrongPassword;
            start += 12;
            length -= 12;
        }
    }
    RangeInput input(source, start, length);
    input.m_zipCrypto = zipCrypto.get();
    input.m_aes = aes.get();
    // The decoder sees only this entry's decrypted compressed bytes; a method it does not handle
    // gives null.
    auto decoder = engine::codecs::makeDecoder(method, input, entry.uncompressedSize, entry.flags);
    if (!decoder)
        return ResultCode::UnsupportedMethod;
    std::vector<std::uint8_t> buffer(256 * 1024);
    std::uint64_t total = 0;
    uLong crc = crc32_z(0, nullptr, 0);
    for (;;) {
        std::size_t produced = 0;
        if (ResultCode rc = decoder->read(buffer.data(), buffer.size(), produced); rc != ResultCode::Success)
            return rc;
        if (produced == 0)
            break;
        total += produced;
        crc = crc32_z(crc, buffer.data(), produced);
        // A sink that returns false stops decoding at once and is reported as a write error.
        if (!sink(buffer.data(), produced))
            return ResultCode::WriteError;
    }
    if (aes) {
        std::uint8_t stored[engine::crypto::WinZipAes::kAuthCodeSize];
        if (ResultCode rc = engine::readExactly(source, authAt, stored, sizeof stored); rc != ResultCode::Success)
            return rc;
        auto code = aes->authCode();
        if (std::memcmp(code.data(), stored, sizeof stored) != 0)
            return ResultCode::CrcError;
    }
    // The size is compared before the CRC, and a mismatch in either one reports CrcError.
    if (total != entry.uncompressedSize)
        return ResultCode::CrcError;
    // AE-2 stores no CRC: the authentication code above stands for it.
    const bool crcStored = !(aes && entry.extra.aesVersion == 2);
    if (crcStored && static_cast<std::uint32_t>(crc) != entry.crc)
        return ResultCode::CrcError;
    return ResultCode::Success;
}

void note(ExtractOutcome& outcome, const std::string& text) {
    ++outcome.failed;
    if (outcome.firstProblem.empty())
        outcome.firstProblem = text;
}

}  // namespace

ExtractOutcome extractAll(engine::ByteSource& source, const std::vector<engine::CentralEntry>& entries,
                          const std::string& destination, const std::string& password) {
    ExtractOutcome outcome;
    std::string root = destination;
    // Create the destination itself (it is the person's choice, links allowed).
    for (std::size_t i = 1; i <= root.size(); ++i)
        if (i == root.size() || root[i] == '/')
            mkdir(root.substr(0, i).c_str(), 0755);
    int rootFd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        note(outcome, "cannot create " + root + ": " + std::strerror(errno));
        return outcome;
    }
    for (const engine::CentralEntry& entry : entries) {
        std::vector<std::string> parts;
        if (!safeComponents(entry.name, parts)) {
            note(outcome, entry.name + ": refused, it would land outside " + root);
            continue;
        }
        engine::EntryInfo info;
        engine::describeEntry(entry, info);
        const bool folder = info.bFolder;
        // A folder entry opens all of its parts, while a file or link opens all but the leaf.
        int dir = openFolders(rootFd, parts, folder ? parts.size() : parts.size() - 1);
        if (dir < 0) {
            note(outcome, entry.name + ": refused, its folder cannot be made or passes through a link");
            continue;
        }
        if (folder) {
            close(dir);
            ++outcome.extracted;
            continue;
        }
        const std::string& leaf = parts.back();
        // Removing the old name first lets O_EXCL and symlinkat succeed; unlinkat removes a link
        // placed there earlier rather than following it.
        unlinkat(dir, leaf.c_str(), 0);  // replaces a file (or a link, never its target)
        // Only the permission bits are kept; an entry with no Unix mode gets 0644.
        mode_t mode = info.nUnixMode ? static_cast<mode_t>(info.nUnixMode & 0777) : 0644;
        if (info.bSymlink) {
            std::string target;
            ResultCode rc = decodeInto(source, entry, password, [&](const std::uint8_t* data, std::size_t size) {
                target.append(reinterpret_cast<const char*>(data), size);
                // A target over 4096 bytes stops decoding, so a huge link entry cannot make memory
                // grow without limit.
                return target.size() <= 4096;
            });
            // The depth passed is the number of folders above the leaf, so a link at a/b/l is
            // checked with depth 2.
            if (rc != ResultCode::Success || !safeLinkTarget(target, parts.size() - 1) ||
                symlinkat(target.c_str(), dir, leaf.c_str()) != 0)
                note(outcome, entry.name + ": link refused or unreadable");
            else
                ++outcome.extracted;
            close(dir);
            continue;
        }
        // The file starts as 0600 and receives its real mode only after a complete, verified
        // decode.
        int fd = openat(dir, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            note(outcome, entry.name + ": " + std::strerror(errno));
            close(dir);
            continue;
        }
        ResultCode rc = decodeInto(source, entry, password, [fd](const std::uint8_t* data, std::size_t size) {
            std::size_t done = 0;
            while (done < size) {
                ssize_t n = write(fd, data + done, size - done);
                // Interrupted writes are retried; a zero-byte or failed write ends the entry with
                // a write error.
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return false;
                done += static_cast<std::size_t>(n);
            }
            return true;
        });
        if (rc == ResultCode::Success) {
            fchmod(fd, mode);
            const std::int64_t when = engine::unixFromDateTime(info.dtLastModified);
            // With a negative time, the timestamps are left as the writes set them.
            if (when >= 0) {
                timespec times[2] = {{when, 0}, {when, 0}};
                futimens(fd, times);
            }
            close(fd);
            ++outcome.extracted;
        } else {
            close(fd);
            // A failed or partial file is removed, so a failed entry leaves no file behind.
            unlinkat(dir, leaf.c_str(), 0);
            // The flag is never cleared, so a single wrong-password entry marks the whole run.
            if (rc == ResultCode::WrongPassword)
                outcome.wrongPassword = true;
            note(outcome, entry.name + ": " + engine::describeResult(static_cast<int>(rc)));
        }
        close(dir);
    }
    close(rootFd);
    return outcome;
}

}  // namespace qb::sfx
