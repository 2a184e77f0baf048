// The numbers behind a diagram as JSON: whatever bytes the user's file
// names, labels and profile descriptions hold, the text is valid UTF-8 and
// each string reads back as the name with its stray bytes as U+FFFD; the
// caption is named.
#include "diagram/DiagramData.h"

#include "base/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

bool Holds(const std::string& Text, const std::string& Piece) { return Text.find(Piece) != std::string::npos; }

TEST(DiagramData, IsValidUtf8WhateverBytesTheNamesHold)
{
    diagram::Diagram What;
    diagram::PointLayer Layer;
    Layer.Name = "p\xFF.csv";
    Layer.Points.push_back({{0.3127, 0.3290}, "D65 \xE9t\xE9", 0});
    Layer.Points.push_back({{0.4476, 0.4074}, "A \"tungsten\"\t\xF0\x9F\x92\xA1", 0});
    What.Data.Points.push_back(Layer);

    std::vector<diagram::InputSummary> Inputs(2);
    Inputs[0].What = diagram::InputSummary::Kind::Points;
    Inputs[0].File = "dir/p\xFF.csv";
    Inputs[0].Layer = 0;
    Inputs[1].What = diagram::InputSummary::Kind::Icc;
    Inputs[1].File = "caf\xC3\xA9\\\x80.icc";
    Inputs[1].Description = "Pro\xC0\xAF" "file\x01 \xED\xA0\x80";
    Inputs[1].Outline = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};

    const std::string Json = diagram::DiagramData(What, Inputs);
    EXPECT_TRUE(IsUtf8(Json));
    EXPECT_TRUE(Holds(Json, "\"file\": \"dir/p" + R + ".csv\"")) << Json;
    EXPECT_TRUE(Holds(Json, "\"label\": \"D65 " + R + "t" + R + "\"")) << Json;
    EXPECT_TRUE(Holds(Json, "\"label\": \"A \\\"tungsten\\\"\\u0009\xF0\x9F\x92\xA1\"")) << Json;
    EXPECT_TRUE(Holds(Json, "\"file\": \"caf\xC3\xA9\\\\" + R + ".icc\"")) << Json;
    EXPECT_TRUE(Holds(Json, "\"description\": \"Pro" + R + R + "file\\u0001 " + R + R + R + "\"")) << Json;
}

TEST(DiagramData, ReportLabelIsValidUtf8)
{
    ChromaticityReport Report{};
    Report.xy = {0.3, 0.3};
    const std::string Label = "\xFEmark\"";
    const std::string Json = diagram::ReportJson(Report, &Label);
    EXPECT_TRUE(Json.starts_with("{\"label\": \"" + R + "mark\\\"\", \"x\": 0.3, ")) << Json;
    EXPECT_TRUE(IsUtf8(Json));
}

// The figure's caption as drawn, quoted as every string, or null.
TEST(DiagramData, NamesTheCaption)
{
    diagram::Diagram What;
    EXPECT_TRUE(Holds(diagram::DiagramData(What, {}), "\"caption\": null,")) << diagram::DiagramData(What, {});
    What.Caption = "CIE 1976 u\u2032v\u2032 \"Figure\" \xFF";
    const std::string Json = diagram::DiagramData(What, {});
    EXPECT_TRUE(Holds(Json, "\"caption\": \"CIE 1976 u\u2032v\u2032 \\\"Figure\\\" " + R + "\",")) << Json;
}

} // namespace
