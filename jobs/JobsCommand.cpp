/*
 * Carries out the job tool's command line: the arguments become a TArguments, which leads to
 * listing the jobs, producing one of them, or taking the whole printout. Except for ALL, the job
 * index is read first and the job looked up in it. Job bytes and the list go to the out sink or a
 * file, while messages are appended to errors, so the two do not mix. List, WriteOne and WriteAll
 * return the exit code; a std::exception from them becomes a message and kJobsFailed in
 * RunJobsCommand.
 */
#include "jobs/JobsCommand.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>

#include "common/OrvelNames.h"
#include "common/OrvelServerLog.h"
#include "common/BytePipe.h"
#include "jobs/JobRendering.h"
#include "platform/Files.h"
#include "platform/SharedReadFile.h"

namespace orvel {
namespace {

// Shown when Parse fails without a reason of its own. It repeats values set in JobRendering.cpp,
// the 1200 of kMaxDpi and the 150 of RenderJobBytes, so they change together.
constexpr std::string_view kUsage =
    "Usage: OrvelServerJobs <printout>\n"
    "         lists the printout's jobs, one line each: the job index's columns and\n"
    "         whether the job comes back exactly as it was sent\n"
    "       OrvelServerJobs <printout> <job> [<file>] [-RECORDED | -CRLF] [-FORCE]\n"
    "         writes one job as it was sent\n"
    "       OrvelServerJobs <printout> <job> <file> -PDF | -PNG | -PBM [-DPI=<dpi>]\n"
    "                       [-EMULATION=TEXT|PCL|ESCP] [-PAPER=A4|LETTER]\n"
    "                       [-TABLE=437|850|852|8859-2|1250] [-RECORDED | -CRLF] [-FORCE]\n"
    "         renders the job as the printer would print it: to one PDF, or to one\n"
    "         image per page, <file>-1.png, <file>-2.png, ...\n"
    "  <printout>  a port's printout (06000.mon); its job index (06000.jobs) lies beside it\n"
    "  <job>       the job's number in the list, from 1, or LAST; or ALL, the whole\n"
    "              printout with every CR LF taken as an LF, which needs no job index\n"
    "  <file>      where the job goes; standard output when left out or \"-\"\n"
    "  -RECORDED   the job as the printout holds it\n"
    "  -CRLF       the job with every CR LF taken as an LF\n"
    "  -FORCE      a job that cannot be proved as sent is written with every CR LF\n"
    "              taken as an LF, instead of refused\n"
    "  -PDF        a PDF, its text searchable; -PNG grey images, -PBM black and white\n"
    "  -DPI        the images' resolution, 1 to 1200 dots per inch (150 when left out),\n"
    "              or one across and one down as 240x72\n"
    "  -EMULATION  the printer's language, when not the one the job's first bytes name\n"
    "  -PAPER      the paper when the job chooses none (A4 when left out)\n"
    "  -TABLE      the character table when the job chooses none (437 when left out)\n"
    "Exit codes: 0 done, 1 wrong use or a file that cannot be read or written,\n"
    "2 the job cannot be proved as sent and was refused.\n";

// Job has no value when the jobs are to be listed; the default File "-" stands for the out sink.
struct TArguments {
  std::string Printout;
  std::optional<std::string> Job;
  std::string File = "-";
  TJobForm Form = TJobForm::AsSent;
  bool Force = false;
  TRenderChoice Pages;
};

bool SameWord(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return (x | 0x20) == (y | 0x20); });
}

// The arguments, or none with problem telling why when it can say more
// than the usage.
std::optional<TArguments> Parse(const std::vector<std::string>& arguments, std::string& problem) {
  TArguments parsed;
  std::vector<std::string> plain;
  for (const std::string& argument : arguments) {
    if (SameWord(argument, "-RECORDED")) parsed.Form = TJobForm::AsRecorded;
    else if (SameWord(argument, "-CRLF")) parsed.Form = TJobForm::EveryCrLf;
    else if (SameWord(argument, "-FORCE")) parsed.Force = true;
    else if (TakeRenderOption(argument, parsed.Pages, problem)) {
      if (!problem.empty()) return std::nullopt;
    } else if (argument.size() > 1 && argument[0] == '-') {
      // A lone "-" does not get here: it is a plain argument, the name for standard output.
      problem = argument + ": no such option";
      return std::nullopt;
    } else {
      plain.push_back(argument);
    }
  }
  // problem stays empty here, so the caller shows the usage instead.
  if (plain.empty() || plain.size() > 3) return std::nullopt;
  parsed.Printout = plain[0];
  if (plain.size() > 1) parsed.Job = plain[1];
  if (plain.size() > 2) parsed.File = plain[2];
  // Waits until all arguments are taken, as it needs the final File: with "-" still in place, -PNG
  // is refused, while -PDF may go to standard output.
  if (auto wrong = RenderChoiceProblem(parsed.Pages, parsed.File)) {
    problem = std::move(*wrong);
    return std::nullopt;
  }
  if (parsed.Pages.Format != TPageFormat::None && !parsed.Job) {
    problem = "-PDF, -PNG and -PBM render a job; name one, or ALL";
    return std::nullopt;
  }
  return parsed;
}

// The job's place in jobs, from its number or LAST.
std::optional<std::size_t> JobNumber(const std::string& text, std::size_t count) {
  if (SameWord(text, "LAST")) return count > 0 ? std::optional(count - 1) : std::nullopt;
  std::size_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // With 5 jobs, "1" gives 0 and "5" gives 4, while "0", "6", "2x" and a number too large for
  // size_t give none.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || number == 0 || number > count)
    return std::nullopt;
  return number - 1;
}

std::string ListLine(std::size_t number, const TIndexedJob& job, const std::optional<std::string>& problem) {
  std::string line = std::to_string(number) + "\t" + FormatJobLine(job.Line);
  // Cuts the last column off together with its tab. The tab put after the number guarantees that
  // rfind finds one.
  line.resize(line.rfind('\t'));  // the record's size means nothing to a reader
  return line + "\t" + (problem ? "no: " + *problem : std::string("exact")) + "\n";
}

int List(const std::string& printout, const std::string& index, const std::vector<TIndexedJob>& jobs,
         const TByteSink& out) {
  out("#job\tstart\tend\treceived\tstarted\tended\tpeer\tending\txxh3-128\tas-sent\n");
  // Each line goes out once its job has been checked. A job that is not exact is told in its line
  // and leaves the exit code at kJobsDone.
  for (std::size_t i = 0; i < jobs.size(); ++i) out(ListLine(i + 1, jobs[i], CheckJobAsSent(printout, index, jobs[i])));
  return kJobsDone;
}

// The job written to a file, or to out for "-".
void WriteTo(const std::string& file, const TByteSink& out, const std::function<void(const TByteSink&)>& write) {
  if (file == "-") {
    write(out);
    return;
  }
  auto target = OpenOutputFile(file);
  write([&target](std::string_view bytes) { target.WriteAll(std::span(&bytes, 1)); });
  // Closed here and not left to destruction, so that a failure to close can be thrown to the
  // caller.
  target.Close();
}

// The job's bytes in form to file, or rendered there when pages are asked
// for; what WriteJob returns.
std::optional<std::string> Produce(const TArguments& arguments, const std::string& index, const TIndexedJob& job,
                                   TJobForm form, const TByteSink& out, std::string& errors) {
  // Carries WriteJob's result out, since write itself returns nothing. When rendering, the pipe's
  // writer thread sets it; it is read only after PipeBytes has joined that thread, so it needs no
  // lock.
  std::optional<std::string> changed;
  const auto write = [&](const TByteSink& sink) { changed = WriteJob(arguments.Printout, index, job, form, sink); };
  if (arguments.Pages.Format == TPageFormat::None) {
    WriteTo(arguments.File, out, write);
    return changed;
  }
  std::string rendered;
  PipeBytes(write, [&](const TByteSource& source) { rendered = RenderJobBytes(source, arguments.Pages, arguments.File, out); });
  // Puts the program's name before each line. The messages must end with LF, as RenderJobBytes
  // makes them: otherwise find gives npos, npos + 1 is 0, and the loop starts over.
  for (std::size_t start = 0; start < rendered.size();) {
    const std::size_t end = rendered.find('\n', start) + 1;
    errors += "OrvelServerJobs: " + rendered.substr(start, end - start);
    start = end;
  }
  return changed;
}

int WriteOne(const TArguments& arguments, const std::string& index, const TIndexedJob& job, std::size_t number,
             const TByteSink& out, std::string& errors) {
  TJobForm form = arguments.Form;
  // Only the as-sent form needs proof, so -FORCE has no effect beside -RECORDED or -CRLF. The
  // check comes before the output is opened: a refused job leaves an existing file as it was.
  if (form == TJobForm::AsSent) {
    if (const auto problem = CheckJobAsSent(arguments.Printout, index, job)) {
      errors += "OrvelServerJobs: job " + std::to_string(number) + " cannot be proved as sent: " + *problem + "\n";
      if (!arguments.Force) return kJobsRefused;
      errors += "OrvelServerJobs: written with every CR LF taken as an LF (-FORCE)\n";
      form = TJobForm::EveryCrLf;
    }
  }
  // A change found only while the bytes were passing: some may already be in the output, and the
  // exit code tells that they are not to be relied on.
  if (const auto changed = Produce(arguments, index, job, form, out, errors)) {
    errors += "OrvelServerJobs: job " + std::to_string(number) + " changed while it was written: " + *changed + "\n";
    return kJobsRefused;
  }
  return kJobsDone;
}

// The whole printout, read as one job, with every CR LF taken as an LF
// unless it is asked for as recorded; no job index is read.
int WriteAll(const TArguments& arguments, const TByteSink& out, std::string& errors) {
  TIndexedJob whole;
  try {
    whole.Line.End = platform::SharedReadFile::Open(arguments.Printout).Size();
  } catch (const platform::FileError& error) {
    throw EFOpenError("Cannot open file \"" + arguments.Printout + "\". " + SystemErrorText(error.Code()));
  }
  // Without a job index there is nothing to prove the as-sent form by, so that default becomes
  // EveryCrLf.
  const TJobForm form = arguments.Form == TJobForm::AsRecorded ? TJobForm::AsRecorded : TJobForm::EveryCrLf;
  Produce(arguments, {}, whole, form, out, errors);
  return kJobsDone;
}

}  // namespace

int RunJobsCommand(const std::vector<std::string>& arguments, const TByteSink& out, std::string& errors) {
  std::string wrongUse;
  const auto parsed = Parse(arguments, wrongUse);
  if (!parsed) {
    errors += wrongUse.empty() ? std::string(kUsage) : "OrvelServerJobs: " + wrongUse + "\n";
    return kJobsFailed;
  }
  const std::string index = JobIndexFileName(parsed->Printout);
  try {
    // Comes before the index is loaded, so that ALL works for a printout that has none.
    if (parsed->Job && SameWord(*parsed->Job, "ALL")) return WriteAll(*parsed, out, errors);
    const std::string indexText = LoadFileShared(index);
    // Only the first line is judged, before IndexedJobs reads the rest. In a text without LF, find
    // gives npos and substr takes it all as the header.
    if (const auto problem = JobIndexHeaderProblem(indexText.substr(0, indexText.find('\n')))) {
      errors += "OrvelServerJobs: the job index " + index + " cannot be read: " + *problem + "\n";
      return kJobsFailed;
    }
    const std::vector<TIndexedJob> jobs = IndexedJobs(indexText);
    if (!parsed->Job) return List(parsed->Printout, index, jobs, out);
    const auto job = JobNumber(*parsed->Job, jobs.size());
    if (!job) {
      errors += "OrvelServerJobs: no job " + *parsed->Job + " in " + index + " (" + std::to_string(jobs.size()) +
                " jobs)\n";
      return kJobsFailed;
    }
    // JobNumber counts from 0, the messages from 1 as the list does.
    return WriteOne(*parsed, index, jobs[*job], *job + 1, out, errors);
  } catch (const std::exception& e) {
    errors += "OrvelServerJobs: " + std::string(e.what()) + "\n";
    return kJobsFailed;
  }
}

}  // namespace orvel
