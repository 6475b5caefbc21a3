#include "driver/driver.h"

int main(int argc, char** argv) { return zem::run_zem_rd(argc, argv); }
