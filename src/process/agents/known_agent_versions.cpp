/*
 * Holds the table of known agent versions and prints a version as major.minor.
 */
#include "process/agents/known_agent_versions.h"

#include "platform/wide_format.h"

const AgentVersion KnownAgentVersions[kKnownAgentVersionCount + 1] = {
    {3, 50}, {4, 0},  {4, 1},  {4, 2},   {4, 5},   {4, 6},   {5, 0},   {5, 1},  {5, 2},  {5, 3},
    {6, 0},  {6, 1},  {6, 2},  {6, 3},   {6, 4},   {7, 0},   {7, 1},   {7, 2},  {7, 3},  {7, 4},
    {7, 5},  {7, 6},  {7, 60}, {10, 0},  {10, 1},  {10, 2},  {10, 3},  {10, 4}, {10, 5}, {10, 6},
    {10, 7}, {10, 8}, {10, 9}, {10, 10}, {10, 11}, {10, 12}, {10, 13}, {0, 0},
};

bool FormatAgentVersion(const AgentVersion& version, wchar_t* buffer, size_t capacity) {
  // A negative FormatWide result counts as failure. 7.60 prints "7.60" and 7.6 prints "7.6", so
  // the two rows stay distinct.
  return FormatWide(buffer, capacity, L"%d.%d", static_cast<int>(version.major),
                    static_cast<int>(version.minor)) >= 0;
}
