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
//    "options": {"method": "beso", "rr": 0.01, "er": 0.023, ..., "out": "run",
//                "paraview": "every"}}
//
// Option keys are the command line's option names without the dashes; the
// flag --no-keep is "keep": false; null leaves a value to the method's
// default (a run writes the default it used). The palette is recorded, not restored: a
// replay takes "COLOR.BMP" from its own folder as any run does.
#pragma once

#include <string>

#include "run/optimize.h"

namespace run {

/// The program's version, as --version and the study file give it.
std::string ProgramVersion();

/// The study file of a run with `settings` (its fields already checked, its
/// picture setting resolved) coloured by the palette `palette`.
std::string StudyJson(const OptimizeSettings& settings, const std::string& palette);

/// Settings from a study file's text; `name` names the file in messages.
/// Throws esoplate::Error for text that is not a study or values of the
/// wrong kind. Keys left out keep their defaults.
OptimizeSettings ParseStudy(const std::string& text, const std::string& name);

/// ParseStudy of the file at `path`; throws esoplate::Error when it cannot be read.
OptimizeSettings ReadStudy(const std::string& path);

}  // namespace run
