#pragma once
// OrvelServerJobs' pages: a job's bytes rendered as the printer would print
// them, to one PDF or to an image per page, with the emulation, paper and
// character table chosen on the command line.

#include <optional>
#include <string>
#include <string_view>

#include "common/OrvelJobBytes.h"
#include "platform/Files.h"
#include "render/PageRenderer.h"
#include "render/RenderJob.h"

namespace orvel {

enum class TPageFormat { None, Pdf, Png, Pbm };

struct TRenderChoice {
  TPageFormat Format = TPageFormat::None;
  int DpiX = 0;  // 0: not chosen
  int DpiY = 0;
  render::RenderOptions Options;
  bool Adjusted = false;  // -DPI, -EMULATION, -PAPER or -TABLE given
};

// Takes one option of the rendering (-PDF, -PNG, -PBM, -DPI=, -EMULATION=,
// -PAPER=, -TABLE=) into choice. Returns false for an argument that is none
// of them; problem tells what is wrong with one that is.
bool TakeRenderOption(std::string_view argument, TRenderChoice& choice, std::string& problem);
// What is wrong with the options together and with file, once all are taken.
std::optional<std::string> RenderChoiceProblem(const TRenderChoice& choice, const std::string& file);

// The output file opened (emptied) for writing; fails with "Cannot open
// file "<file>". <the system's text>".
platform::ExclusiveWriteFile OpenOutputFile(const std::string& file);

// The page files' names: "job.png" gives "job-1.png", "job-2.png", ...
std::string PageFileName(const std::string& file, int page, TPageFormat format);

// Renders the bytes source gives to file (or out for a PDF to "-"); returns
// the messages: the emulation and page count, then what was not shown.
std::string RenderJobBytes(const TByteSource& source, const TRenderChoice& choice, const std::string& file,
                           const TByteSink& out);

}  // namespace orvel
