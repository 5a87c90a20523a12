// Whose results a folder holds. Beside "CO.TCL" and its result files the
// tool keeps a small stamp: the SHA-256 of the script, and whether its
// analysis has ended well ("complete") or not yet ("pending"). It is set
// pending before an analysis starts and complete only once the analysis
// program has exited 0, or together with the files a run saves, so results
// of a stopped, killed or failed analysis, or of an earlier script, are
// never read as the script's. A folder without a stamp (results brought by
// hand, older folders) is read as it is. A problem of several load cases
// keeps each further case's script and results in a case folder, and the
// stamp holds their hashes too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace esoplate {
class FileSet;
}

namespace analysis {

/// The stamp's file name in a plate's folder.
inline constexpr const char* ResultsStampFileName = ".esoplate-results.json";

/// The stamp's hash of a script: SHA-256 in hex.
std::string ScriptHash(std::string_view script);
/// The same of the file `path`; throws "Cannot open file ..." with the reason.
std::string ScriptHashOfFile(const std::string& path);

/// The stamp's text for the script of hash `hash`.
std::string ResultsStampText(const std::string& hash, bool complete);

/// True when `folder` has a stamp (of any kind).
bool HasResultsStamp(const std::string& folder);

/// Marks the results in `folder` pending for its "CO.TCL" as it is now:
/// called before its analysis starts. Throws when the stamp cannot be written.
void MarkResultsPending(const std::string& folder);

/// Marks them complete once the analysis has exited 0: only when the stamp
/// is pending for the "CO.TCL" now there (a script changed since stays
/// pending). Returns whether it did.
bool MarkResultsComplete(const std::string& folder);

/// Throws, saying what to do, when the stamp of `folder` says its results
/// are not those of its "CO.TCL" (or a further case's results not those of
/// its case folder's): pending, of another script, no script, or a stamp
/// that cannot be read. Nothing when there is no stamp.
void CheckResultsOfScript(const std::string& folder);

/// Where the files of load case `c` (0-based) lie in a results folder: the
/// first case's in the folder itself (""), as for a problem of one case;
/// each further case's in a folder of its own, "case2", "case3" ..., with
/// the same names ("CO.TCL", "ele<k>.out", "disp.out").
std::string CaseFolderName(int c);

/// A further load case's script in a set of result files: the case's name
/// and the hash of its "CO.TCL" (in the folder CaseFolderName gives it).
struct CaseScript {
  std::string Name;
  std::string Hash;
};

/// Puts a set of result files in place in `folder`: `set` holds the new
/// "CO.TCL" (added first) and its result files, and those of the further
/// cases `more` (case 2, 3 ...) in their case folders, which must exist;
/// result files ele<k>.out for k >= resultFiles go with it, and so do the
/// files of case folders beyond the set's cases. The stamp marking the set
/// complete for the script of hash `hash`, and the further cases' names and
/// script hashes, comes last. Should anything fail, the earlier set and
/// stamp stay whole; should the process die half-way, the stamp refuses
/// the mix.
void CommitResults(esoplate::FileSet& set, const std::string& folder, const std::string& hash, int resultFiles,
                   const std::vector<CaseScript>& more = {});

}  // namespace analysis
