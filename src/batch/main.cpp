#include <iostream>

#include "batch/batch.h"

int main(int argc, char** argv) {
  return batch::Main(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
