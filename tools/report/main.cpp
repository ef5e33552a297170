// vexareport [--folder FOLDER] [--all | --at "YYYY-MM-DD HH:MM[:SS]"] [--json]
// vexareport --codes
//
// Tells what vexabldn.exe did in its last run (or in every run the log and
// its backup hold, or in the run that started at the given time) from the
// log EventLog\vexabldn.log, its backup and the result files the run left in
// the program folder: in words for people, or with --json as one JSON object
// per run and line for a log collector (docs/run-report.schema.json). The
// folder is the one this program lies in unless --folder names another.
// --codes prints the table of every code (docs/codes.md).
//
// It only reads: no file is created, changed or deleted. Exit code 0 when it
// printed a report, 1 when the folder has no log or no such run, 2 for a
// command line it does not take.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "report/codes_markdown.h"
#include "report/folder_files.h"
#include "report/program_folder.h"
#include "report/report_time.h"
#include "report/run_log.h"
#include "report/run_story.h"
#include "report/story_json.h"
#include "report/story_text.h"
#include "report/utf8_text.h"

namespace {

const char kUsage[] =
    "usage: vexareport [--folder FOLDER] [--all | --at \"YYYY-MM-DD HH:MM[:SS]\"] [--json]\n"
    "       vexareport --codes\n";

struct Options {
  std::wstring folder;
  bool all = false;
  bool json = false;
  bool codes = false;
  bool at = false;
  long long atMs = 0;
  long long atPrecisionMs = 0;
};

bool ReadOptions(int argc, wchar_t** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    std::wstring argument = argv[i];
    if (argument == L"--all") {
      options->all = true;
    } else if (argument == L"--json") {
      options->json = true;
    } else if (argument == L"--codes") {
      options->codes = true;
    } else if (argument == L"--folder" && i + 1 < argc) {
      options->folder = argv[++i];
    } else if (argument == L"--at" && i + 1 < argc) {
      options->at = ParseRunTime(argv[++i], &options->atMs, &options->atPrecisionMs);
      if (!options->at) return false;
    } else {
      return false;
    }
  }
  return !(options->all && options->at) &&
         !(options->codes && (options->all || options->at || options->json));
}

void Print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Why there is no report goes to standard error, so that standard output
// holds nothing but reports (JSON lines with --json).
void PrintError(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); }

// The runs the command line asks for, as indexes into runs.
std::vector<size_t> ChosenRuns(const std::vector<RunLog>& runs,
                               const std::vector<RunStory>& stories, const Options& options) {
  std::vector<size_t> chosen;
  for (size_t i = 0; i < runs.size(); ++i) {
    if (options.all) {
      chosen.push_back(i);
    } else if (options.at) {
      long long start = stories[i].startMs;
      if (runs[i].startSeen && start >= options.atMs &&
          start < options.atMs + options.atPrecisionMs) {
        chosen.push_back(i);
      }
    }
  }
  if (!options.all && !options.at && !runs.empty()) chosen.push_back(runs.size() - 1);
  return chosen;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  Options options;
  if (!ReadOptions(argc, argv, &options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (options.codes) {
    Print(CodesMarkdown());
    return 0;
  }
  std::wstring folder = options.folder.empty() ? OwnFolder() : options.folder;
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  std::vector<RunLog> runs;
  std::wstring error;
  if (!ReadRuns(folder, &runs, &error)) {
    PrintError("vexareport: " + ToUtf8(error) + "\n");
    return 1;
  }
  FolderFiles files = ReadFolderFiles(folder);
  std::vector<RunStory> stories;
  for (size_t i = 0; i < runs.size(); ++i) {
    stories.push_back(BuildRunStory(runs[i], files, i + 1 == runs.size()));
  }
  std::vector<size_t> chosen = ChosenRuns(runs, stories, options);
  if (chosen.empty()) {
    PrintError(runs.empty() ? "vexareport: the log holds no run.\n"
                            : "vexareport: no run started at that time.\n");
    return 1;
  }
  for (size_t n = 0; n < chosen.size(); ++n) {
    size_t i = chosen[n];
    if (options.json) {
      Print(StoryJsonLine(stories[i], runs[i]) + "\n");
    } else {
      if (n > 0) Print("\n==========\n\n");
      Print(ToUtf8(StoryText(stories[i], runs[i])));
    }
  }
  return 0;
}
