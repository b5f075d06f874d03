#include "jobs/JobsCommand.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>

#include "common/OrvelNames.h"
#include "common/OrvelServerLog.h"
#include "platform/Files.h"

namespace orvel {
namespace {

constexpr std::string_view kUsage =
    "Usage: OrvelServerJobs <printout>\n"
    "         lists the printout's jobs, one line each: the job index's columns and\n"
    "         whether the job comes back exactly as it was sent\n"
    "       OrvelServerJobs <printout> <job> [<file>] [-RECORDED | -CRLF] [-FORCE]\n"
    "         writes one job as it was sent\n"
    "  <printout>  a port's printout (06000.mon); its job index (06000.jobs) lies beside it\n"
    "  <job>       the job's number in the list, from 1, or LAST\n"
    "  <file>      where the job goes; standard output when left out or \"-\"\n"
    "  -RECORDED   the job as the printout holds it\n"
    "  -CRLF       the job with every CR LF taken as an LF\n"
    "  -FORCE      a job that cannot be proved as sent is written with every CR LF\n"
    "              taken as an LF, instead of refused\n"
    "Exit codes: 0 done, 1 wrong use or a file that cannot be read or written,\n"
    "2 the job cannot be proved as sent and was refused.\n";

struct TArguments {
  std::string Printout;
  std::optional<std::string> Job;
  std::string File = "-";
  TJobForm Form = TJobForm::AsSent;
  bool Force = false;
};

bool SameWord(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return (x | 0x20) == (y | 0x20); });
}

std::optional<TArguments> Parse(const std::vector<std::string>& arguments) {
  TArguments parsed;
  std::vector<std::string> plain;
  for (const std::string& argument : arguments) {
    if (SameWord(argument, "-RECORDED")) parsed.Form = TJobForm::AsRecorded;
    else if (SameWord(argument, "-CRLF")) parsed.Form = TJobForm::EveryCrLf;
    else if (SameWord(argument, "-FORCE")) parsed.Force = true;
    else if (argument.size() > 1 && argument[0] == '-') return std::nullopt;
    else plain.push_back(argument);
  }
  if (plain.empty() || plain.size() > 3) return std::nullopt;
  parsed.Printout = plain[0];
  if (plain.size() > 1) parsed.Job = plain[1];
  if (plain.size() > 2) parsed.File = plain[2];
  return parsed;
}

// "06000.mon" -> "06000.jobs", also with a directory before it.
std::string IndexFileOf(const std::string& printout) {
  const std::size_t dot = printout.rfind('.');
  const std::size_t separator = printout.find_last_of("/\\");
  const bool hasExtension = dot != std::string::npos && (separator == std::string::npos || dot > separator);
  return printout.substr(0, hasExtension ? dot : printout.size()) + std::string(kJobIndexExtension);
}

// The job's place in jobs, from its number or LAST.
std::optional<std::size_t> JobNumber(const std::string& text, std::size_t count) {
  if (SameWord(text, "LAST")) return count > 0 ? std::optional(count - 1) : std::nullopt;
  std::size_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || number == 0 || number > count)
    return std::nullopt;
  return number - 1;
}

std::string ListLine(std::size_t number, const TIndexedJob& job, const std::optional<std::string>& problem) {
  std::string line = std::to_string(number) + "\t" + FormatJobLine(job.Line);
  line.resize(line.rfind('\t'));  // the record's size means nothing to a reader
  return line + "\t" + (problem ? "no: " + *problem : std::string("exact")) + "\n";
}

int List(const std::string& printout, const std::string& index, const std::vector<TIndexedJob>& jobs,
         const TByteSink& out) {
  out("#job\tstart\tend\treceived\tstarted\tended\tpeer\tending\txxh3-128\tas-sent\n");
  for (std::size_t i = 0; i < jobs.size(); ++i) out(ListLine(i + 1, jobs[i], CheckJobAsSent(printout, index, jobs[i])));
  return kJobsDone;
}

// The job written to a file, or to out for "-".
void WriteTo(const std::string& file, const TByteSink& out, const std::function<void(const TByteSink&)>& write) {
  if (file == "-") {
    write(out);
    return;
  }
  auto target = platform::ExclusiveWriteFile::Open(file, false);
  write([&target](std::string_view bytes) { target.WriteAll(std::span(&bytes, 1)); });
  target.Close();
}

int WriteOne(const TArguments& arguments, const std::string& index, const TIndexedJob& job, std::size_t number,
             const TByteSink& out, std::string& errors) {
  TJobForm form = arguments.Form;
  if (form == TJobForm::AsSent) {
    if (const auto problem = CheckJobAsSent(arguments.Printout, index, job)) {
      errors += "OrvelServerJobs: job " + std::to_string(number) + " cannot be proved as sent: " + *problem + "\n";
      if (!arguments.Force) return kJobsRefused;
      errors += "OrvelServerJobs: written with every CR LF taken as an LF (-FORCE)\n";
      form = TJobForm::EveryCrLf;
    }
  }
  std::optional<std::string> changed;
  WriteTo(arguments.File, out, [&](const TByteSink& sink) {
    changed = WriteJob(arguments.Printout, index, job, form, sink);
  });
  if (changed) {
    errors += "OrvelServerJobs: job " + std::to_string(number) + " changed while it was written: " + *changed + "\n";
    return kJobsRefused;
  }
  return kJobsDone;
}

}  // namespace

int RunJobsCommand(const std::vector<std::string>& arguments, const TByteSink& out, std::string& errors) {
  const auto parsed = Parse(arguments);
  if (!parsed) {
    errors += kUsage;
    return kJobsFailed;
  }
  const std::string index = IndexFileOf(parsed->Printout);
  try {
    const std::string indexText = LoadFileShared(index);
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
    return WriteOne(*parsed, index, jobs[*job], *job + 1, out, errors);
  } catch (const std::exception& e) {
    errors += "OrvelServerJobs: " + std::string(e.what()) + "\n";
    return kJobsFailed;
  }
}

}  // namespace orvel
