// SPDX-License-Identifier: GPL-3.0-or-later
// zorvane-demo-catalogue [COUNT [SEED]]: writes generated demo ed2k links to standard
// output (data/demo-catalogue.ed2k is made with the defaults).

#include <cstdlib>
#include <iostream>
#include <string>

#include "server/demo/DemoCatalogue.h"

int main(int argc, char** argv)
{
    const long long count = argc > 1 ? std::atoll(argv[1]) : 3000;
    const unsigned long long seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20240601;
    if (count <= 0) {
        std::cerr << "usage: zorvane-demo-catalogue [COUNT [SEED]]\n";
        return 2;
    }
    zorvane::server::DemoCatalogue::write(std::cout, count, seed);
    return std::cout ? 0 : 1;
}
