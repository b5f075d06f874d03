#pragma once
// Which printer language a job is in, told from its first bytes.

#include <cstdint>
#include <span>
#include <string>

namespace orvel::render {

enum class Language : uint8_t { Text, Pcl, Escp, PostScript, Pdf, PclXl, HpGl2, Unknown };

// Looks at up to the first 4 KiB; a job that names its language through
// PJL is taken at its word.
Language DetectLanguage(std::span<const uint8_t> head);
std::string LanguageName(Language language);
// Whether pages of the language can be shown.
bool IsRendered(Language language);

}  // namespace orvel::render
