#include "render/LanguageDetect.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace orvel::render {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string Upper(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return upper;
}

Language FromPjl(std::string_view text) {
  const std::string upper = Upper(text);
  const auto enter = upper.find("ENTER LANGUAGE");
  if (enter == std::string::npos) return Language::Unknown;
  const auto end = upper.find('\n', enter);
  const std::string line = upper.substr(enter, end == std::string::npos ? std::string::npos : end - enter);
  if (line.find("PCLXL") != std::string::npos) return Language::PclXl;
  if (line.find("PCL") != std::string::npos) return Language::Pcl;
  if (line.find("POSTSCRIPT") != std::string::npos) return Language::PostScript;
  if (line.find("PDF") != std::string::npos) return Language::Pdf;
  if (line.find("ESCP") != std::string::npos) return Language::Escp;
  return Language::Unknown;
}

bool IsDigitOrSign(char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-'; }

// PCL's parameterised commands go on with a group letter in lower case and a
// value (ESC & l 26 A, ESC * t 300 R), its font commands with a digit or 's'
// (ESC ( 10U, ESC ( s 12H), its language switches with a number (ESC % -12345X,
// ESC % 1 B). The same first two bytes in ESC/P take a binary value.
bool IsPclParameterised(std::string_view text, size_t escape) {
  const char command = text[escape + 1];
  const char first = escape + 2 < text.size() ? text[escape + 2] : 0;
  const char second = escape + 3 < text.size() ? text[escape + 3] : 0;
  switch (command) {
    case '(':
    case ')': return std::isdigit(static_cast<unsigned char>(first)) || first == 's';
    case '&':
    case '*': return first >= '`' && first <= '~' && IsDigitOrSign(second);
    case '%': return IsDigitOrSign(first);
    default: return false;
  }
}

// Decides between PCL and ESC/P by the commands that follow escapes. ESC E
// (PCL's reset, ESC/P's bold) and ESC 9 say nothing unless nothing else does.
Language FromEscapes(std::string_view text) {
  int pcl = 0;
  int escp = 0;
  int either = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '\x1b') continue;
    const char next = text[i + 1];
    if (next == 'E' || next == '9') {
      ++either;
    } else if (next == '&' || next == '*' || next == '%' || next == '(' || next == ')') {
      IsPclParameterised(text, i) ? ++pcl : ++escp;
    } else {
      ++escp;
    }
  }
  if (pcl == 0 && escp == 0) return either > 0 ? Language::Pcl : Language::Text;
  return pcl >= escp ? Language::Pcl : Language::Escp;
}

}  // namespace

Language DetectLanguage(std::span<const uint8_t> head) {
  const std::string_view text(reinterpret_cast<const char*>(head.data()), std::min<size_t>(head.size(), 4096));
  if (StartsWith(text, "%!") || StartsWith(text, "\x04%!")) return Language::PostScript;
  if (StartsWith(text, "%PDF-")) return Language::Pdf;
  if (StartsWith(text, ") HP-PCL XL")) return Language::PclXl;
  if (StartsWith(text, "\x1b%-12345X")) {
    const Language named = FromPjl(text);
    if (named != Language::Unknown) return named;
    const auto exitEnd = text.find('X') + 1;
    std::string_view rest = text.substr(exitEnd);
    while (StartsWith(rest, "@PJL") || StartsWith(rest, "\r") || StartsWith(rest, "\n")) {
      const auto end = rest.find('\n');
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    if (StartsWith(rest, "%!")) return Language::PostScript;
    if (StartsWith(rest, ") HP-PCL XL")) return Language::PclXl;
    return FromEscapes(rest) == Language::Text ? Language::Pcl : FromEscapes(rest);
  }
  if (StartsWith(text, "IN;") || StartsWith(text, "\x1b%-1B") || StartsWith(text, "\x1b%0B")) return Language::HpGl2;
  return FromEscapes(text);
}

std::string LanguageName(Language language) {
  switch (language) {
    case Language::Text: return "plain text";
    case Language::Pcl: return "PCL 5";
    case Language::Escp: return "ESC/P";
    case Language::PostScript: return "PostScript";
    case Language::Pdf: return "PDF";
    case Language::PclXl: return "PCL XL";
    case Language::HpGl2: return "HP-GL/2";
    case Language::Unknown: return "an unknown language";
  }
  return "";
}

bool IsRendered(Language language) {
  return language == Language::Text || language == Language::Pcl || language == Language::Escp;
}

}  // namespace orvel::render
