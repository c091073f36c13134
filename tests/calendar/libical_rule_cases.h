// libical's recurrence cases (icalrecur_test.txt) read from its text form: a comment, an
// RRULE, a DTSTART, an optional START-AT and the instances libical expects.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace mirl::test {

struct LibicalRuleCase {
  int number = 0;           // from 1, in the order of the file
  std::string comment;      // its "# " lines joined, maybe empty
  std::string rule;         // the value after "RRULE:"
  std::string start;        // the value after "DTSTART:" (a date or a date-time)
  std::string startAt;      // where libical began the walk, when the case says
  std::vector<std::string> instances;
  bool implemented = true;  // false where libical marks the rule as not implemented
};

inline std::vector<LibicalRuleCase> libicalRuleCases(const std::string& text) {
  std::vector<LibicalRuleCase> cases;
  LibicalRuleCase next;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("# ")) {
      next.comment += (next.comment.empty() ? "" : " ") + line.substr(2);
    } else if (line.starts_with("RRULE:")) {
      next.rule = line.substr(6);
    } else if (line.starts_with("DTSTART:")) {
      next.start = line.substr(8);
    } else if (line.starts_with("START-AT:")) {
      next.startAt = line.substr(9);
    } else if (line.starts_with("INSTANCES:")) {
      next.number = static_cast<int>(cases.size()) + 1;
      next.implemented = line.find("UNIMPLEMENTED") == std::string::npos;
      std::istringstream values(line.substr(10));
      for (std::string v; next.implemented && std::getline(values, v, ',');) next.instances.push_back(v);
      cases.push_back(next);
      next = {};
    }
  }
  return cases;
}

}  // namespace mirl::test
