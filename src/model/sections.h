// The two plate sections of every model: alive shells get the stiff one,
// rejected shells the soft one, both of the same thickness. The script's
// lines and the tool's own energy sums both take their values from here.
#pragma once

namespace model {

struct PlateSectionSpec {
  int MaterialTag;        ///< nDMaterial ElasticIsotropic tag
  int FibreTag;           ///< nDMaterial PlateFiber tag
  int SectionTag;         ///< section PlateFiber tag
  double Modulus;         ///< Young's modulus
  const char* ModulusText;  ///< the modulus as the script writes it
};

inline constexpr PlateSectionSpec StiffSection{2, 601, 701, 2.482e4, "2.482E+004"};
inline constexpr PlateSectionSpec SoftSection{3, 602, 702, 0.01, "0.01"};
inline constexpr double Poisson = 0.3;

/// Densities strictly between 0 and 1 (a method that grades material) are
/// analysed in this process on one of these levels of density, each with
/// the modulus soft + level^3 (stiff - soft): the penalised stiffness that
/// makes intermediate densities uneconomic.
inline constexpr int DensityLevels = 64;
/// The level (1 .. DensityLevels - 1) of a density strictly between 0 and 1.
inline int DensityLevel(double density) {
  const int level = int(density * DensityLevels + 0.5);
  return level < 1 ? 1 : level > DensityLevels - 1 ? DensityLevels - 1 : level;
}
/// The modulus of a level, for the stiff and soft moduli given.
inline double LevelModulus(int level, double stiff, double soft) {
  const double x = double(level) / DensityLevels;
  return soft + x * x * x * (stiff - soft);
}
inline constexpr const char* PoissonText = "0.3";
inline constexpr double Thickness = 100.0;
inline constexpr const char* ThicknessText = "100.00";

}  // namespace model
