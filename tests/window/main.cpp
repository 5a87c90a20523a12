// The window tests need the application object that catches the handlers'
// exceptions; listing the tests needs no display at all.
#include <gtest/gtest.h>

#include "window/application.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  window::Application app(argc, argv);
  return RUN_ALL_TESTS();
}
