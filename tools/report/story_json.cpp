/*
 * Builds the single-line JSON report of one run from the RunStory the rules filled and the RunLog
 * it came from. Each section has its own helper in the anonymous namespace, and StoryJsonLine
 * joins them in a fixed key order under schema_version. Facts the run did not reveal are written
 * as JSON null rather than left out, so the top-level keys are always present. Times are written
 * as ISO text and codes through CodeJson. The writer has no indentation, so the result is one
 * compact line.
 */
#include "report/story_json.h"

#include <json/json.h>

#include <memory>
#include <sstream>

#include "report/code_words.h"
#include "report/report_time.h"
#include "report/story_phases.h"
#include "report/utf8_text.h"

namespace {

// The layout's version, written at the top of every line.
constexpr int kSchemaVersion = 1;

Json::Value Text(const std::wstring& text) { return Json::Value(ToUtf8(text)); }

Json::Value Time(long long timeMs) { return Json::Value(LogTimeIso(timeMs)); }

Json::Value Texts(const std::vector<std::wstring>& texts) {
  Json::Value list(Json::arrayValue);
  for (const std::wstring& text : texts) list.append(Text(text));
  return list;
}

Json::Value Job(const RunStory& story) {
  Json::Value job(Json::objectValue);
  // A negative installId means none was seen and is written as null.
  job["install_id"] = story.installId >= 0 ? Json::Value(story.installId) : Json::Value();
  job["switch"] = Text(story.jobSwitch);
  job["name"] = Text(story.jobName);
  job["urls"] = Texts(story.urls);
  return job;
}

Json::Value Downloads(const RunStory& story) {
  Json::Value list(Json::arrayValue);
  for (const DownloadAttempt& attempt : story.downloads) {
    Json::Value item(Json::objectValue);
    item["time"] = Time(attempt.startMs);
    item["url"] = Text(attempt.url);
    item["file"] = Text(attempt.localFile);
    item["proxy"] = attempt.viaProxy;
    // status stays null for an attempt whose end was never logged.
    item["status"] =
        attempt.statusKnown ? CodeJson(CodeKind::DownloadStatus, attempt.status) : Json::Value();
    // fetched follows the same rule as the builder's note: true only for status 101, null while
    // the status is unknown.
    item["fetched"] = attempt.statusKnown ? Json::Value(attempt.status == 101) : Json::Value();
    item["bytes"] =
        attempt.bytes >= 0 ? Json::Value(static_cast<Json::Int64>(attempt.bytes)) : Json::Value();
    // A duration is given only when the attempt ended and its end is not before its start. For
    // example, start 10000 and end 12500 give 2.5 seconds, and 5,000,000 bytes over that give
    // 2,000,000 bytes per second.
    bool timed = attempt.statusKnown && attempt.endMs >= attempt.startMs;
    double seconds = static_cast<double>(attempt.endMs - attempt.startMs) / 1000.0;
    item["seconds"] = timed ? Json::Value(seconds) : Json::Value();
    // A zero-second attempt gets a null rate, which avoids dividing by zero.
    item["bytes_per_second"] = timed && attempt.bytes >= 0 && seconds > 0
                                   ? Json::Value(static_cast<double>(attempt.bytes) / seconds)
                                   : Json::Value();
    list.append(item);
  }
  return list;
}

Json::Value Manifest(const RunStory& story) {
  // A run with neither a manifest file nor manifest names gets null, not an empty object.
  if (story.manifestFile.empty() && story.manifestNames.empty()) return Json::Value();
  Json::Value manifest(Json::objectValue);
  manifest["file"] = Text(story.manifestFile);
  manifest["names"] = Texts(story.manifestNames);
  return manifest;
}

Json::Value Checks(const RunStory& story) {
  Json::Value list(Json::arrayValue);
  for (const FileCheck& check : story.checks) {
    Json::Value item(Json::objectValue);
    item["time"] = Time(check.timeMs);
    item["file"] = Text(check.file);
    item["kind"] = Text(check.kind);
    item["passed"] = check.passed;
    item["detail"] = Text(check.detail);
    list.append(item);
  }
  return list;
}

Json::Value Installer(const RunStory& story) {
  const InstallerRun& installer = story.installer;
  // The installer section is null unless the installer started or its command line was logged.
  if (!installer.started && installer.commandLine.empty()) return Json::Value();
  Json::Value item(Json::objectValue);
  item["command_line"] = Text(installer.commandLine);
  item["exit_code"] = installer.exitCodeKnown
                          ? Json::Value(static_cast<Json::UInt>(installer.exitCode))
                          : Json::Value();
  item["result"] =
      installer.resultKnown ? CodeJson(CodeKind::InstallResult, installer.result) : Json::Value();
  return item;
}

Json::Value Events(const std::vector<StoryEvent>& events, bool withPhase) {
  Json::Value list(Json::arrayValue);
  for (const StoryEvent& event : events) {
    Json::Value item(Json::objectValue);
    item["time"] = Time(event.timeMs);
    // The actions list is written without the phase key; the events list carries it.
    if (withPhase) item["phase"] = PhaseName(event.phase);
    item["text"] = Text(event.text);
    list.append(item);
  }
  return list;
}

Json::Value Reports(const RunStory& story) {
  Json::Value list(Json::arrayValue);
  for (const ReportedItem& report : story.reports) {
    Json::Value item(Json::objectValue);
    // An item read from the files the run left has no time of its own.
    item["time"] = Time(report.timeMs > 0 ? report.timeMs : story.endMs);
    item["kind"] = Text(report.kind);
    item["text"] = Text(report.text);
    list.append(item);
  }
  return list;
}

Json::Value Phases(const RunStory& story) {
  Json::Value list(Json::arrayValue);
  std::array<long long, kPhaseCount> durations = PhaseDurations(story);
  // There is one item per phase in the enum's order, including phases with 0 ms, so the list
  // always has kPhaseCount entries.
  for (size_t i = 0; i < kPhaseCount; ++i) {
    Json::Value item(Json::objectValue);
    item["name"] = PhaseName(static_cast<Phase>(i));
    item["duration_ms"] = static_cast<Json::Int64>(durations[i]);
    list.append(item);
  }
  return list;
}

Json::Value Log(const RunLog& run) {
  Json::Value log(Json::objectValue);
  Json::Value files(Json::arrayValue);
  for (const LogLine& line : run.lines) {
    std::string name = ToUtf8(line.logFile);
    // A name is added only when the log file changes from the line before, so lines from a, a, b,
    // a give ["a", "b", "a"].
    if (files.empty() || files[files.size() - 1].asString() != name) files.append(name);
  }
  log["files"] = files;
  log["lines"] = static_cast<Json::UInt64>(run.lines.size());
  return log;
}

}  // namespace

std::string StoryJsonLine(const RunStory& story, const RunLog& run) {
  Json::Value json(Json::objectValue);
  // With no lines there are no times at all; started and duration also need the run's start line
  // to have been seen.
  bool timed = !run.lines.empty();
  json["schema_version"] = kSchemaVersion;
  json["started"] = timed && run.startSeen ? Time(story.startMs) : Json::Value();
  json["ended"] = timed ? Time(story.endMs) : Json::Value();
  json["duration_ms"] = timed && run.startSeen
                            ? Json::Value(static_cast<Json::Int64>(story.endMs - story.startMs))
                            : Json::Value();
  json["complete"] = story.complete;
  json["missing"] = Texts(story.missing);  // the reader's notes on the run included
  json["job"] = Job(story);
  // Exit code 1 counts as success, any other known code as failure, and an unlogged code as
  // unknown.
  json["outcome"] = !story.exitCodeKnown ? "unknown" : story.exitCode == 1 ? "success" : "failure";
  json["exit_code"] = story.exitCodeKnown ? Json::Value(story.exitCode) : Json::Value();
  json["error_code"] =
      story.errorCodeKnown ? CodeJson(CodeKind::ErrorCode, story.errorCode) : Json::Value();
  if (story.cause.known) {
    Json::Value cause(Json::objectValue);
    cause["text"] = Text(story.cause.text);
    // 0 is a code too when the job reported it (a failure the agent is told
    // as 0); a run that ended before its code has none.
    bool codeKnown = story.cause.code != 0 || story.errorCodeKnown;
    // A cause with code 0 is written as 0 when the error code was known, and as null otherwise.
    cause["code"] = codeKnown ? CodeJson(CodeKind::ErrorCode, story.cause.code) : Json::Value();
    cause["first_check"] = Text(story.cause.firstCheck);
    json["cause"] = cause;
  } else {
    json["cause"] = Json::Value();
  }
  json["downloads"] = Downloads(story);
  json["manifest"] = Manifest(story);
  json["checks"] = Checks(story);
  json["installer"] = Installer(story);
  json["actions"] = Events(story.actions, false);
  Json::Value restart(Json::objectValue);
  restart["pending"] = story.restartPending;
  restart["requested"] = story.restartRequested;
  restart["text"] = Text(story.restartText);
  json["restart"] = restart;
  json["reports"] = Reports(story);
  json["phases"] = Phases(story);
  json["events"] = Events(story.events, true);
  json["log"] = Log(run);
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, json);
}
