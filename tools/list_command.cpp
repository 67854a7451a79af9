// quillbark-zip l [--json] ARCHIVE [PATTERN...]: one line (or JSON object) per entry.

#include "commands.h"
#include "output_buffer.h"

#include "engine/entry_info.h"
#include "engine/zip_engine.h"

#include <cstring>
#include <string_view>

namespace qb::tool {

namespace {
using engine::EntryInfo;

// nEncryptionStrength is 0 for none, 1 for ZipCrypto or the AES key size in bits; any other value
// prints as "unsupported".
const char* encryptionName(const EntryInfo& e) {
    switch (e.nEncryptionStrength) {
    case 0: return "none";
    case 1: return "ZipCrypto";
    case 128: return "AES-128";
    case 192: return "AES-192";
    case 256: return "AES-256";
    default: return "unsupported";
    }
}

const char* typeName(const EntryInfo& e) {
    // A symlink is named "link" even if it is also flagged as a folder, because that flag is
    // checked first.
    if (e.bSymlink)
        return "link";
    return e.bFolder ? "folder" : "file";
}

// "yyyy-mm-dd hh:mm:ss"; false when the entry has no valid time.
bool appendTime(OutputBuffer& out, const engine::DateTime& t) {
    // An invalid time appends nothing, so the caller can write "-" in its place.
    if (!t.isValid())
        return false;
    // The year is written without padding; the other fields always take two digits.
    out.appendUnsigned(static_cast<std::uint64_t>(t.year));
    out.append('-');
    out.appendTwoDigits(t.month);
    out.append('-');
    out.appendTwoDigits(t.day);
    out.append(' ');
    out.appendTwoDigits(t.hour);
    out.append(':');
    out.appendTwoDigits(t.minute);
    out.append(':');
    out.appendTwoDigits(t.second);
    return true;
}

// The dashes give each field's width, the same widths appendTextLine uses: 10, 10, 5, 8, 9, 11,
// 19, 6 and 6.
constexpr std::string_view kHeader =
    "      Size     Packed Ratio CRC-32   Method    Encryption  Modified            Mode   Type   Name\n"
    "---------- ---------- ----- -------- --------- ----------- ------------------- ------ ------ ----\n";
constexpr std::size_t kNameColumn = 85;

void appendTextLine(OutputBuffer& out, const EntryInfo& e) {
    char scratch[16];
    out.appendSigned(e.lSize, 10);
    out.append(' ');
    out.appendSigned(e.lCompressedSize, 10);
    out.append(' ');
    // Four digits plus the '%' fill the five-character Ratio column.
    out.appendUnsigned(static_cast<std::uint64_t>(e.nCompressionRatio), 4);
    out.append("% ");
    out.appendHex32(e.lCRC);
    out.append(' ');
    // scratch outlives the call, and the returned name is written before scratch goes out of
    // scope.
    out.appendLeft(engine::methodName(e.xMethod, scratch), 9);
    out.append(' ');
    out.appendLeft(encryptionName(e), 11);
    out.append(' ');
    if (!appendTime(out, e.dtLastModified))
        out.appendLeft("-", 19);
    out.append(' ');
    // A mode of 0 is shown as "-" here and as null in JSON.
    if (e.nUnixMode != 0)
        out.appendOctal(e.nUnixMode, 6);
    else
        out.appendLeft("-", 6);
    out.append(' ');
    out.appendLeft(typeName(e), 6);
    out.append(' ');
    out.appendShown(e.sFilename);
    // A comment is added after "  # " only when the entry has one.
    if (!e.sComment.empty()) {
        out.append("  # ");
        out.appendShown(e.sComment);
    }
    out.append('\n');
}

void appendJsonObject(OutputBuffer& out, const EntryInfo& e, bool first) {
    char scratch[16];
    // Only the first object lacks a leading comma; each object begins on a new line after the
    // opening '['.
    out.append(first ? "\n{\"name\":\"" : ",\n{\"name\":\"");
    out.appendJsonEscaped(e.sFilename);
    out.append("\",\"size\":");
    out.appendSigned(e.lSize);
    out.append(",\"packed\":");
    out.appendSigned(e.lCompressedSize);
    out.append(",\"ratio\":");
    out.appendUnsigned(static_cast<std::uint64_t>(e.nCompressionRatio));
    out.append(",\"crc\":\"");
    out.appendHex32(e.lCRC);
    out.append("\",\"method\":\"");
    out.append(engine::methodName(e.xMethod, scratch));
    out.append("\",\"method_id\":");
    out.appendUnsigned(static_cast<std::uint64_t>(e.xMethod));
    out.append(",\"encryption\":\"");
    out.append(encryptionName(e));
    out.append("\",\"modified\":");
    out.append('"');
    // An invalid time still gives a string, "-", so "modified" is always a string.
    if (!appendTime(out, e.dtLastModified))
        out.append('-');
    out.append('"');
    out.append(",\"mode\":");
    if (e.nUnixMode != 0) {
        out.append('"');
        out.appendOctal(e.nUnixMode);
        out.append('"');
    } else {
        out.append("null");
    }
    out.append(",\"type\":\"");
    out.append(typeName(e));
    out.append("\",\"comment\":\"");
    out.appendJsonEscaped(e.sComment);
    out.append("\"}");
}
}  // namespace

int listCommand(CommandLine& line) {
    bool json = false;
    std::size_t i = 0;
    for (; i < line.args.size(); ++i) {
        std::string_view arg = line.args[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "--json") {
            json = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            *line.detail = "unknown option '" + std::string(arg) + "'";
            return static_cast<int>(engine::ResultCode::InvalidArgument);
        } else {
            break;
        }
    }
    if (i >= line.args.size()) {
        *line.detail = "no archive given";
        return static_cast<int>(engine::ResultCode::InvalidArgument);
    }

    engine::ZipEngine zip;
    zip.ZipFilename = line.args[i];
    // FilesToProcess starts empty and then gets one entry per pattern given.
    zip.FilesToProcess.clear();
    for (++i; i < line.args.size(); ++i)
        zip.AddFilesToProcess(line.args[i]);

    OutputBuffer out(stdout);
    bool first = true;
    std::int64_t totalSize = 0;
    std::int64_t totalPacked = 0;
    std::uint64_t count = 0;
    // The table's header waits for the first entry, so an archive that cannot
    // be opened prints nothing on standard output.
    bool headerDone = json;
    zip.ListingFile = [&](engine::ListingFileArgs& e) {
        if (!headerDone) {
            out.append(kHeader);
            headerDone = true;
        }
        if (json)
            appendJsonObject(out, e, first);
        else
            appendTextLine(out, e);
        // first is cleared after the first object, so every later object is preceded by a comma.
        first = false;
        totalSize += e.lSize;
        totalPacked += e.lCompressedSize;
        ++count;
        out.maybeFlush();
    };

    // The brackets enclose whatever the listing produced, so JSON output is an array even when
    // listing fails, "[\n]\n" with no entries.
    if (json)
        out.append('[');
    const int code = zip.ListArchive();
    if (json) {
        out.append("\n]\n");
    } else if (headerDone || engine::isSuccess(code)) {
        if (!headerDone)
            out.append(kHeader);
        out.append("---------- ---------- -----\n");
        out.appendSigned(totalSize, 10);
        out.append(' ');
        out.appendSigned(totalPacked, 10);
        out.append(' ');
        out.appendUnsigned(static_cast<std::uint64_t>(engine::compressionRatio(totalSize, totalPacked)), 4);
        out.append('%');
        // The totals so far take 27 characters (10, space, 10, space, 4 digits, '%'), so the entry
        // count starts at column 85.
        out.appendSpaces(kNameColumn - 27);
        out.appendUnsigned(count);
        // A count of 1 reads "1 entry", any other count "N entries".
        out.append(count == 1 ? " entry\n" : " entries\n");
    }
    out.flush();
    *line.detail = zip.lastResultDetail();
    // A failed write replaces only a successful code with WriteError; an engine error is returned
    // as it is.
    if (!out.ok() && engine::isSuccess(code)) {
        *line.detail = "the listing could not be written";
        return static_cast<int>(engine::ResultCode::WriteError);
    }
    return code;
}

}  // namespace qb::tool
