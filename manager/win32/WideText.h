#pragma once
// The programs' 8-bit texts in the wide characters of the Windows API.

#include <string>

namespace orvel {

// The bytes shown as the windows show every text; see manager/DisplayText.h.
std::wstring DisplayTextOf(const std::string& bytes);

// A window's text as UTF-8, as the logic takes the texts typed in.
std::string Utf8Of(const std::wstring& text);
// The logic's UTF-8 text as a window shows it.
std::wstring WideOfUtf8(const std::string& text);

// In the system's ANSI code page, as the file functions take paths.
std::string AnsiTextOf(const std::wstring& text);
// A path of the file functions, in the system's ANSI code page, widened.
std::wstring WideAnsiText(const std::string& bytes);

}  // namespace orvel
