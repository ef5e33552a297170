#include "report/run_story.h"

#include "report/failure_cause.h"
#include "report/format_match.h"
#include "report/story_builder.h"
#include "report/story_notes.h"

namespace {

bool RuleApplies(const StoryRule& rule, const LogLine& line) {
  if (rule.where == nullptr) return true;
  return line.function == rule.where || line.sourceFile == rule.where;
}

struct CompiledRule {
  const StoryRule* rule;
  FormatPattern pattern;
};

// Every rule with its format read once, in the order they are tried.
const std::vector<CompiledRule>& CompiledRules() {
  static const std::vector<CompiledRule> kRules = [] {
    std::vector<CompiledRule> rules;
    for (const std::vector<StoryRule>* table :
         {&StartUpRules(), &DownloadRules(), &CheckRules(), &InstallRules(), &ActionRules(),
          &ReportRules(), &AgentJobRules()}) {
      for (const StoryRule& rule : *table) rules.push_back({&rule, FormatPattern(rule.format)});
    }
    return rules;
  }();
  return kRules;
}

// Offers the line to the rules in turn; the first whose format matches
// takes it.
void ReadLine(StoryBuilder& builder, const LogLine& line) {
  StoryArgs arguments;
  for (const CompiledRule& compiled : CompiledRules()) {
    if (!RuleApplies(*compiled.rule, line)) continue;
    if (!compiled.pattern.Match(line.message, &arguments)) continue;
    compiled.rule->handler(builder, line, arguments);
    return;
  }
}

// A client-agent job refused before its first line of its own says which
// job it is only by the source file of its lines.
void JobFromSourceFiles(const RunLog& run, RunStory* story) {
  if (story->installId >= 0) return;
  for (const LogLine& line : run.lines) {
    if (line.sourceFile.rfind(L"service_pack_", 0) == 0) {
      story->installId = 1;
      story->jobSwitch = L"-casp";
      story->jobName = L"client-agent service pack";
      return;
    }
    if (line.sourceFile.rfind(L"relay_upgrade", 0) == 0) {
      story->installId = 4;
      story->jobSwitch = L"-carpupg";
      story->jobName = L"relay client upgrade";
      return;
    }
    if (line.sourceFile.rfind(L"agent_download_install", 0) == 0 ||
        line.sourceFile.rfind(L"agent_upgrade_job", 0) == 0) {
      story->installId = 3;
      story->jobSwitch = L"-caupg";
      story->jobName = L"client-agent upgrade";
      return;
    }
  }
}

}  // namespace

RunStory BuildRunStory(const RunLog& run, const FolderFiles& files, bool isLastRun) {
  RunStory story;
  StoryBuilder builder(&story);
  for (const LogLine& line : run.lines) ReadLine(builder, line);
  StoryFacts& facts = builder.facts();

  if (!run.lines.empty()) {
    if (story.startMs == 0) story.startMs = run.lines.front().timeMs;
    if (story.endMs == 0) story.endMs = run.lines.back().timeMs;
  }
  story.complete = run.startSeen && run.lastLineSeen;
  if (facts.commandLineRefused) {
    story.exitCodeKnown = true;
    story.exitCode = 0;
  }
  JobFromSourceFiles(run, &story);
  if (story.installId < 0 &&
      ((facts.productJob && !facts.agentJob) || (facts.argumentCount == 3 && !facts.agentJob))) {
    story.installId = 0;
    story.jobName = L"protection product install";
  } else if (story.installId < 0 && facts.argumentCount == 4 && story.jobName.empty()) {
    story.jobName = L"client-agent job (its switch is not in the log)";
  }
  // The status event is set without a line of its own; its failures are logged.
  if (facts.productJobCodeKnown && facts.productJobCode != 501 && !facts.statusEventFailed &&
      run.lastLineSeen) {
    ReportedItem item;
    item.timeMs = story.endMs;
    item.kind = L"event";
    item.text = L"The agent's installation status event was set (no line reports a failure).";
    story.reports.push_back(item);
  }

  // The client-agent jobs write their result INI and set its event without a
  // line of their own; a failure to do so is logged.
  if (facts.agentJob && story.exitCodeKnown && !facts.resultIniFailed && story.installId > 0 &&
      story.installId != 4) {
    ReportedItem item;
    item.timeMs = story.endMs;
    item.kind = L"ini";
    const DWORD code = story.errorCodeKnown ? story.errorCode : 0;
    item.text = std::wstring(story.installId <= 2 ? L"SPResult.ini" : L"UPResult.ini") +
                L" gets InstallResult " + NumberText(code) +
                L" and its event is set for the agent (no line reports a failure).";
    story.reports.push_back(item);
  }

  story.missing = run.notes;
  NoteMissingLines(run, facts, &story);
  if (isLastRun) AddFolderFiles(files, &story);
  if (RunFailed(run, facts, story)) {
    DescribeFailure(run, facts, builder.doing(), builder.phase(), &story);
  }
  return story;
}
