// The design file: a shells table reads back as the design it lists, with
// solid and void shells kept, and every refusal names the file, the line
// and the fault.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "model/design_file.h"
#include "support/test_support.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// 4 x 2 shells: shell 1 always solid, shell 8 always void.
model::Problem SmallProblem() {
  model::Problem p;
  p.Nx = 4;
  p.Ny = 2;
  // Nine entries for eight shells: labels start at 1, so slot 0 stands for no shell.
  p.Roles.assign(9, model::Role::Design);
  p.Roles[1] = model::Role::Solid;
  p.Roles[8] = model::Role::Void;
  return p;
}

// Character e - 1 of the result is shell e, so 10110100 means that shells 1, 3, 4 and 6 are alive.
std::string AliveOf(const model::Design& d) {
  std::string s;
  for (int e = 1; e <= d.ShellCount(); ++e) s += d.Alive(e) ? '1' : '0';
  return s;
}

}  // namespace

TEST(DesignFile, ReadsTheTablesItShouldAsTheDesignTheyList) {
  const model::Problem p = SmallProblem();
  struct Case {
    const char* what;
    const char* text;
    const char* alive;  // shells 1..8
  };
  // In the reordered table the row 0,1,h,7 has density 0 but alive 1, and shell 7 counts as alive:
  // the alive column decides, found by its header name with the spaces around it ignored. Row 8
  // says alive too, yet ends as 0 because the problem makes that shell void.
  const Case cases[] = {
      {"as the tool writes it",
       "label,alive,mises,ratio\n1,1,2.5,1\n2,0,0,0\n3,1,1,0.4\n4,1,1,0.4\n5,0,0,0\n6,1,1,0.4\n7,0,0,0\n8,0,0,0\n",
       "10110100"},
      // Solid stays alive and void soft whatever their rows say.
      {"solid and void rows overruled",
       "label,alive\n1,0\n2,1\n3,1\n4,1\n5,1\n6,1\n7,1\n8,1\n", "11111110"},
      {"columns reordered, extra ones, rows in any order, CRLF, blank lines",
       "density, alive ,x,label\r\n0.9,1,a,8\r\n\r\n0.1,0,b,2\r\n1,1,c,1\r\n0,0,d,3\r\n1,1,e,4\r\n"
       "0,0,f,5\r\n1,1,g,6\r\n0,1,h,7\r\n\r\n",
       "10010110"},
      {"no final line end", "label,alive\n1,1\n2,1\n3,0\n4,0\n5,0\n6,0\n7,0\n8,0", "11000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const model::Design d = model::ParseDesign(c.text, "shells.csv", p);
    EXPECT_EQ(AliveOf(d), c.alive);
    // The tables carry no roles, so these must come from the problem passed to the parser.
    EXPECT_EQ(d.RoleOf(1), model::Role::Solid);
    EXPECT_EQ(d.RoleOf(8), model::Role::Void);
    EXPECT_EQ(d.RoleOf(2), model::Role::Design);
  }
}

TEST(DesignFile, RefusesTablesThatAreNotTheProblemsDesign) {
  const model::Problem p = SmallProblem();
  // Eight valid rows, so that in the cases using them the header or the added ninth row is the
  // only fault.
  const std::string rows = "1,1\n2,1\n3,1\n4,1\n5,1\n6,1\n7,1\n8,1\n";
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"", "\"shells.csv\": is empty"},
      {"\n\n", "\"shells.csv\": is empty"},
      {"label,mises\n" + rows, "line 1: the header 'label,mises' has no alive column"},
      {"alive,mises\n" + rows, "line 1: the header 'alive,mises' has no label column"},
      {"id,state\n" + rows, "has no label and no alive column"},
      {"label,alive\n1,1\n2,1\n3,1\n", "holds 3 shells, the plate 4 x 2 = 8"},
      {"label,alive\n" + rows + "9,1\n", "line 10: the label '9' is not a shell of the plate (1 .. 8)"},
      {"label,alive\n0,1\n", "line 2: the label '0' is not a shell of the plate"},
      {"label,alive\n2.0,1\n", "line 2: the label '2.0' is not a shell"},
      {"label,alive\n-1,1\n", "line 2: the label '-1' is not a shell"},
      {"label,alive\n 99999999999999999999,1\n", "line 2: the label '99999999999999999999' is not"},
      {"label,alive\n1,1\n2,1\n1,0\n", "line 4: shell 1 is listed twice"},
      {"label,alive\n1,1\n2,0.5\n", "line 3: alive must be 0 or 1, not '0.5'"},
      {"label,alive\n1,yes\n", "line 2: alive must be 0 or 1, not 'yes'"},
      {"label,alive\n1,2\n", "line 2: alive must be 0 or 1, not '2'"},
      {"label,alive,mises\n1,1\n", "line 2: has 2 columns, the header 3"},
      {"label,alive\n1\n", "line 2: has 1 columns, the header 2"},
      {"label,alive\n1,\x1b[2J\n", "not '\\x1B[2J'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string message = ErrorOf([&] { model::ParseDesign(c.text, "shells.csv", p); });
    EXPECT_NE(message.find("The design file \"shells.csv\""), std::string::npos) << message;
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
}

TEST(DesignFile, RefusesWhatIsNotASmallRegularFile) {
  ScratchFolder scratch;
  const model::Problem p = SmallProblem();
  fs::create_directory("folder");
  // Nothing writes to this pipe, so a plain blocking open for reading would hang the test instead
  // of failing it. The assertion keeps a failed mkfifo from turning the case into a second missing
  // file.
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  // Header and line end add 13 bytes to nine times the allowance per shell, which puts the file
  // above the 2304 bytes that the message gives for this plate of 8 shells.
  WriteFile("big.csv", "label,alive\n" + std::string(size_t(model::MaxDesignBytesPerShell) * 9, ' ') + "\n");
  WriteFile("good.csv", "label,alive\n1,1\n2,0\n3,0\n4,0\n5,0\n6,0\n7,0\n8,0\n");
  // An ordinary file must load first, so the refusals below come from what each path is and not
  // from the reader failing throughout.
  EXPECT_EQ(AliveOf(model::ReadDesignFile("good.csv", p)), "10000000");
  struct Case {
    const char* path;
    const char* message;
  };
  // For the missing file and the folder only the name is required in the message; for the other
  // two the reason is fixed as well.
  const Case cases[] = {
      {"missing.csv", "missing.csv"},
      {"folder", "folder"},
      {"pipe", "is not a regular file"},
      {"big.csv", "\"big.csv\" is larger than 2304 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string message = ErrorOf([&] { model::ReadDesignFile(c.path, p); });
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
}
