// Writes a long-used history into a data folder: history_generator FOLDER ENTRIES
#include <cstdio>
#include <cstdlib>

#include "HistoryGenerator.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: history_generator FOLDER ENTRIES\n", stderr);
        return 2;
    }
    const int count = std::atoi(argv[2]);
    vellumor::bench::writeHistory(argv[1], count, std::chrono::system_clock::now());
    std::printf("wrote %d entries into %s\n", count, argv[1]);
    return 0;
}
