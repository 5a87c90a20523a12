// Whose results a folder holds. Beside "CO.TCL" and its result files the
// tool keeps a small stamp: the SHA-256 of the script, and whether its
// analysis has ended well ("complete") or not yet ("pending"). It is set
// pending before an analysis starts and complete only once the analysis
// program has exited 0, or together with the files a run saves, so results
// of a stopped, killed or failed analysis, or of an earlier script, are
// never read as the script's. A folder without a stamp (results brought by
// hand, older folders) is read as it is.
#pragma once

#include <string>
#include <string_view>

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
/// are not those of its "CO.TCL": pending, of another script, no script,
/// or a stamp that cannot be read. Nothing when there is no stamp.
void CheckResultsOfScript(const std::string& folder);

/// Puts a set of result files in place in `folder`: `set` holds the new
/// "CO.TCL" (added first) and its result files; result files ele<k>.out
/// for k >= resultFiles go with it, and the stamp marking the set complete
/// for the script of hash `hash` comes last. Should anything fail, the
/// earlier set and stamp stay whole; should the process die half-way, the
/// stamp refuses the mix.
void CommitResults(esoplate::FileSet& set, const std::string& folder, const std::string& hash, int resultFiles);

}  // namespace analysis
