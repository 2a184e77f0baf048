// Reads a data/ CSV for the tests: the header line is skipped, every field
// of the other lines read with strtod (the way the published digits become
// doubles in the program's generated tables).
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::vector<double>> ReadDataCsv(const std::string& RelativePath)
{
    std::ifstream File(std::string(OSTRIVAL_DATA_DIR) + "/" + RelativePath);
    std::string Line;
    std::getline(File, Line);
    std::vector<std::vector<double>> Rows;
    while (std::getline(File, Line)) {
        std::vector<double> Fields;
        std::stringstream Stream(Line);
        for (std::string Field; std::getline(Stream, Field, ',');)
            Fields.push_back(std::strtod(Field.c_str(), nullptr));
        Rows.push_back(Fields);
    }
    return Rows;
}
