#pragma once
// Turning the bytes of stored names and comments into UTF-8 text.
//
// Rules (docs/engine.md): text that is valid UTF-8 is taken as UTF-8, whether
// or not the entry sets flag bit 11 (Linux tools write UTF-8 without the
// flag); anything else is code page 437, the historical ZIP encoding, which
// maps every byte to one character, so distinct names stay distinct. A name
// from an Info-ZIP Unicode Path extra field is chosen by the reader before it
// gets here. Names are never normalised.

#include <string>
#include <string_view>

namespace qb::engine {

// True when every byte is below 0x80.
bool isAscii(std::string_view bytes);

// True for well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view bytes);

// Appends bytes read as code page 437 to out, in UTF-8. Bytes below 0x80 are ASCII.
void appendCp437AsUtf8(std::string_view bytes, std::string& out);

// Replaces out with the UTF-8 text of a stored name or comment.
void decodeStoredText(std::string_view bytes, std::string& out);

}  // namespace qb::engine
