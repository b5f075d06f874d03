#pragma once
// The programs' 8-bit texts in the wide characters of the Windows API.

#include <string>

namespace orvel {

// Texts of the programs and of the system arrive as bytes: UTF-8 where they
// are valid UTF-8 (the logic's own texts, file names), else 8-bit text of
// the system's ANSI code page (the system's messages, the file helpers'
// texts).
std::wstring DisplayTextOf(const std::string& bytes);

// In the system's ANSI code page, as the file functions take paths.
std::string AnsiTextOf(const std::wstring& text);
// A path of the file functions, in the system's ANSI code page, widened.
std::wstring WideAnsiText(const std::string& bytes);

}  // namespace orvel
