/*
 * Derives a live run's command line from the ordinary optimize one, with the problem file standing
 * in for the field options, and picks the design file it may start from. The two meet in
 * `startDesign`: no value there leaves the option out.
 */
#include "window/live.h"

#include <filesystem>

#include "base/files.h"

namespace window {

QStringList LiveArguments(const OptimizeChoices& choices, const BatchOffer& offer, const std::string& out,
                          const std::string& program, const std::string& problemFile,
                          const std::optional<std::string>& startDesign) {
  OptimizeChoices c = choices;
  c.Out = QString::fromStdString(out);
  // The fields' options are dropped: the problem file says all of that.
  const QStringList all = OptimizeArguments(commands::Fields{}, c, offer, out, program);
  const QStringList fieldOptions{QStringLiteral("--nx"), QStringLiteral("--ny"), QStringLiteral("--supports"),
                                 QStringLiteral("--loads"), QStringLiteral("--direction")};
  QStringList a;
  for (qsizetype i = 0; i < all.size(); ++i) {
    if (fieldOptions.contains(all[i])) {
      // Steps over the option's value too, so "--nx" and "40" go together; this relies on each
      // field option having exactly one value after it.
      ++i;
      continue;
    }
    a << all[i];
  }
  a << QStringLiteral("--problem") << QString::fromStdString(problemFile);
  if (startDesign) a << QStringLiteral("--start-design") << QString::fromStdString(*startDesign);
  a << QStringLiteral("--pictures") << QStringLiteral("none") << QStringLiteral("--paraview") << QStringLiteral("none");
  return a;
}

std::optional<std::string> LiveStartDesign(const std::string& drawnFolder, MeshSize drawn, MeshSize edited) {
  if (drawnFolder.empty() || drawn != edited) return std::nullopt;
  const std::string shells = esoplate::JoinPath(drawnFolder, "shells.csv");
  // With an error code the test answers false on a file system error instead of throwing.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(shells, ec)) return std::nullopt;
  return shells;
}

}  // namespace window
