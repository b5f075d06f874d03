#include "manager/win32/WideText.h"

#include <windows.h>

#include "manager/DisplayText.h"

namespace orvel {
namespace {

std::wstring Decoded(UINT codePage, DWORD flags, const std::string& bytes) {
  const int length = static_cast<int>(bytes.size());
  const int count = MultiByteToWideChar(codePage, flags, bytes.data(), length, nullptr, 0);
  if (count <= 0) return {};
  std::wstring text(static_cast<std::size_t>(count), L'\0');
  MultiByteToWideChar(codePage, flags, bytes.data(), length, text.data(), count);
  return text;
}

std::string EncodedText(UINT codePage, const std::wstring& text) {
  const int length = static_cast<int>(text.size());
  const int count = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (count <= 0) return {};
  std::string bytes(static_cast<std::size_t>(count), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), length, bytes.data(), count, nullptr, nullptr);
  return bytes;
}

}  // namespace

std::wstring DisplayTextOf(const std::string& bytes) {
  const std::u16string text = DisplayTextUtf16(bytes);
  return std::wstring(text.begin(), text.end());
}

std::wstring WideAnsiText(const std::string& bytes) { return Decoded(CP_ACP, 0, bytes); }

std::string AnsiTextOf(const std::wstring& text) { return EncodedText(CP_ACP, text); }

std::string Utf8Of(const std::wstring& text) { return EncodedText(CP_UTF8, text); }

std::wstring WideOfUtf8(const std::string& text) { return Decoded(CP_UTF8, 0, text); }

}  // namespace orvel
