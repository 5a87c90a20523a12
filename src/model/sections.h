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
inline constexpr const char* PoissonText = "0.3";
inline constexpr double Thickness = 100.0;
inline constexpr const char* ThicknessText = "100.00";

}  // namespace model
