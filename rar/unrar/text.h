#pragma once
// UTF-8 <-> wchar_t (UTF-32 on Linux) for the wide fields of the interface.
// Invalid UTF-8 bytes become the code points of the same value, so no name is
// ever lost or cut short by a conversion.

#include <cstddef>
#include <string>

namespace qb::unrar {

std::wstring utf8ToWide(const std::string& text);
std::string wideToUtf8(const wchar_t* text, std::size_t maxLength);

// Copies `text` into a fixed field of `size` elements, always zero-terminated,
// never splitting a UTF-8 sequence.
void copyNarrow(char* field, std::size_t size, const std::string& text);
void copyWide(wchar_t* field, std::size_t size, const std::wstring& text);

}  // namespace qb::unrar
