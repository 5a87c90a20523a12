// A run's settings as a file that replays it: every run writes DIR/study.json
// (the program and its version, the plate, the palette's name and every
// option of optimize with the value the run used, defaults included), and
// `optimize --study FILE` starts from one, options on the command line
// overriding it. The same study gives the same history (apart from timings).
//
//   {"program": "esoplate-batch", "version": "0.1", "command": "optimize",
//    "plate": {"nx": 40, "ny": 80, "supports": [1, 2, 40, 39],
//              "loads": [3200, 3199, 0, 0], "direction": "UX"},
//    "palette": "COLOR.BMP",
//    "options": {"method": "beso", "er": 0.023, ..., "out": "run",
//                "paraview": "every"}}
//
// A run of a problem (--problem) records the problem instead of "plate":
// "problem" holds the problem file's own JSON (model/problem_file.h), read
// back by the problem file's reader, so a replay solves the same problem.
//
// Option keys are the command line's option names without the dashes (the
// methods' own keys come from their descriptions, optimization/registry.h);
// the flag --no-keep is "keep": false; null leaves a value to the method's
// default (a run writes the default it used). The palette is recorded, not
// restored: a replay takes "COLOR.BMP" from its own folder as any run does.
//
// A study is data, never a command: the results folder ("out") and the
// analysis program ("analysis-program") it records are for information, and
// a replay takes both from its command line only. A study is read only from
// a regular file of at most MaxStudyBytes, nested at most MaxStudyDepth
// deep; every key must be known and every number in range, and complaints
// quote values cut short, with control characters escaped.
#pragma once

#include <cstddef>
#include <string>

#include "run/optimize.h"

namespace run {

inline constexpr size_t MaxStudyBytes = 1 << 20;
inline constexpr int MaxStudyDepth = 32;

/// The program's version, as --version and the study file give it.
std::string ProgramVersion();

/// The study file of a run with `settings` (its fields already checked, its
/// picture setting resolved) coloured by the palette `palette`.
std::string StudyJson(const OptimizeSettings& settings, const std::string& palette);

/// A study as read.
struct Study {
  /// Its settings; Out and Program stay at their defaults.
  OptimizeSettings Settings;
  /// The results folder and analysis program it records (empty when it
  /// records none), which a replay does not use.
  std::string Out, Program;
};

/// The study in a study file's text; `name` names the file in messages.
/// Throws esoplate::Error for text that is not a study, an unknown key, a
/// study of a newer version or a value of the wrong kind or out of range.
/// Keys left out keep their defaults.
Study ParseStudy(const std::string& text, const std::string& name);

/// ParseStudy of the regular file at `path`; throws esoplate::Error when it
/// cannot be read, is no regular file or is larger than MaxStudyBytes.
Study ReadStudy(const std::string& path);

/// Every method's description as JSON (`optimize --describe`): the default
/// method and, for each method, its name, step label, description and
/// options with their kind, default, range, label and help.
std::string DescribeMethods();

}  // namespace run
