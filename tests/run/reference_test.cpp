// The fields' problem gives the same scripts and designs it always gave:
// the outputs of tests/fixtures/reference, byte for byte (the history's
// seconds column left out), through the whole command line.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "batch/batch.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

const std::vector<std::string> kSmall = {"--nx", "8", "--ny", "6", "--supports", "1,2,8,7",
                                         "--loads", "48,0,0,0", "--direction", "UX+UZ"};

std::vector<std::string> Args(std::vector<std::string> head, const std::string& plate,
                              std::vector<std::string> tail = {}) {
  if (plate == "small") head.insert(head.end(), kSmall.begin(), kSmall.end());
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// history.csv without its sixth column (seconds).
std::string WithoutSeconds(const std::string& csv) {
  std::istringstream in(csv);
  std::string line, result;
  while (std::getline(in, line)) {
    size_t start = 0;
    for (int comma = 0; comma < 5; ++comma) start = line.find(',', start) + 1;
    const size_t end = line.find(',', start);
    result += line.substr(0, start) + line.substr(end + 1) + "\n";
  }
  return result;
}

// The digests of the default plate's larger outputs, by file name.
std::map<std::string, std::string> Digests() {
  std::istringstream in(ReadFile(Fixtures() / "reference" / "default.sha256"));
  std::map<std::string, std::string> digests;
  std::string digest, name;
  while (in >> digest >> name) digests[name] = digest;
  return digests;
}

std::string Sha256(const std::string& bytes) {
  return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString();
}

// A number as a history or shells file prints it; false for other text.
bool Number(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

// Each line and field as stored: text and whole numbers exactly, other
// numbers to 1e-8 relative. The solver's dense kernels are the BLAS
// library's, whose rounding differs between processor kinds; the last
// printed digit may move with it, the design may not.
void ExpectSameNumbers(const std::string& name, const std::string& actual, const std::string& stored) {
  std::istringstream a(actual), s(stored);
  std::string la, ls;
  for (int line = 1;; ++line) {
    const bool moreA = bool(std::getline(a, la)), moreS = bool(std::getline(s, ls));
    ASSERT_EQ(moreA, moreS) << name << ": line " << line << " is missing in one of the two";
    if (!moreA) return;
    std::istringstream fa(la), fs(ls);
    std::string xa, xs;
    for (int field = 1;; ++field) {
      const bool ma = bool(std::getline(fa, xa, ',')), ms = bool(std::getline(fs, xs, ','));
      ASSERT_EQ(ma, ms) << name << ": line " << line << " has another number of fields";
      if (!ma) break;
      double va = 0, vs = 0;
      const bool whole = xs.find_first_of(".eE") == std::string::npos;
      if (whole || !Number(xa, va) || !Number(xs, vs)) {
        ASSERT_EQ(xa, xs) << name << ": line " << line << ", field " << field;
      } else {
        ASSERT_LE(std::abs(va - vs), 1e-8 * std::max(std::abs(va), std::abs(vs)))
            << name << ": line " << line << ", field " << field << ": " << xa << " against " << xs;
      }
    }
  }
}

// The stored output (results compared by ExpectSameNumbers), or for the
// default plate's script its digest.
void ExpectSame(const std::string& name, const std::string& actual) {
  const fs::path stored = Fixtures() / "reference" / name;
  if (fs::exists(stored)) {
    if (name.ends_with(".csv")) ExpectSameNumbers(name, actual, ReadFile(stored));
    else EXPECT_TRUE(actual == ReadFile(stored)) << name << " differs from the stored output";
    return;
  }
  const auto digests = Digests();
  ASSERT_TRUE(digests.count(name)) << "no reference for " << name;
  EXPECT_EQ(Sha256(actual), digests.at(name)) << name;
}

}  // namespace

TEST(Reference, ScriptsOfGenModelAndTestingAreTheSame) {
  for (const std::string plate : {"default", "small"}) {
    SCOPED_TRACE(plate);
    ScratchFolder dir;
    std::ostringstream out, err;
    ASSERT_EQ(batch::Main(Args({"gen-model"}, plate), out, err), 0) << err.str();
    if (plate == "default") EXPECT_EQ(ReadFile("CO.TCL"), ReadFile(Fixtures() / "golden/default/CO.TCL"));
    else ExpectSame(plate + "-gen-model.tcl", ReadFile("CO.TCL"));
    ASSERT_EQ(batch::Main(Args({"testing"}, plate, {"--rr", "0.1", "--no-analysis"}), out, err), 0) << err.str();
    ExpectSame(plate + "-testing.tcl", ReadFile("CO.TCL"));
  }
}

TEST(Reference, OptimizedDesignsAndHistoriesAreTheSame) {
  for (const std::string plate : {"default", "small"})
    for (const std::string method : {"eso", "beso"}) {
      SCOPED_TRACE(plate + " " + method);
      ScratchFolder dir;
      std::ostringstream out, err;
      ASSERT_EQ(batch::Main(Args({"optimize"}, plate,
                                 {"--method", method, "--pictures", "none", "--paraview", "none", "--out", "run"}),
                            out, err),
                0)
          << err.str();
      ExpectSame(plate + "-" + method + "-history.csv", WithoutSeconds(ReadFile("run/history.csv")));
      ExpectSame(plate + "-" + method + "-shells.csv", ReadFile("run/shells.csv"));
    }
}
