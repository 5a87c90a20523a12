// Twice the membrane strain energy of a shell from its stress resultants.
#include "optimization/compliance.h"

#include <gtest/gtest.h>

#include "model/convert.h"
#include "model/sections.h"
#include "support/test_support.h"

namespace {

void SetUniform(model::TShell& s, double n11, double n22, double n12) {
  for (auto& p : s.PointStress) {
    p[0] = n11;
    p[1] = n22;
    p[2] = n12;
  }
}

}  // namespace

// By hand: area 100 x 100, N = (200, -100, 50), E h = 2.482e6, nu = 0.3:
// N . C^-1 N = (200^2 + 100^2 + 2 * 0.3 * 200 * 100 + 2 * 1.3 * 50^2) / E h
//            = 68500 / 2.482e6, times the area 1e4 = 275.98710717...
TEST(Compliance, OneShellAgainstAHandWorkedValue) {
  model::Grid g = testing_support::MakeGrid(1, 1);
  SetUniform(g.Shells[1], 200, -100, 50);
  EXPECT_NEAR(optimization::ShellCompliance(g, g.Shells[1], model::StiffSection.Modulus),
              275.9871071716358, 1e-9);
  // The same resultants in a soft shell store as much more energy as it is softer.
  EXPECT_NEAR(optimization::ShellCompliance(g, g.Shells[1], model::SoftSection.Modulus),
              275.9871071716358 * model::StiffSection.Modulus / model::SoftSection.Modulus, 1e-3);
}

TEST(Compliance, SumsEveryShellWithTheSectionItHad) {
  model::Grid g = testing_support::MakeGrid(2, 1);
  SetUniform(g.Shells[1], 200, -100, 50);
  SetUniform(g.Shells[2], 1e-3, 0, 0);
  g.Shells[2].Alive = false;
  const double soft = 1e4 * 1e-6 / (model::SoftSection.Modulus * model::Thickness);
  EXPECT_NEAR(optimization::Compliance(g), 275.9871071716358 + soft, 1e-9);
}

// The script's text for each section and the numbers the tool computes with
// are the same values.
TEST(Sections, ScriptTextAndNumbersAgree) {
  for (const model::PlateSectionSpec& s : {model::StiffSection, model::SoftSection})
    EXPECT_EQ(esoplate::StrToFloat(s.ModulusText), s.Modulus) << s.SectionTag;
  EXPECT_EQ(esoplate::StrToFloat(model::PoissonText), model::Poisson);
  EXPECT_EQ(esoplate::StrToFloat(model::ThicknessText), model::Thickness);
}
