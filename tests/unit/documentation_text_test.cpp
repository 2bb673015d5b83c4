/*
 * Checks the layout of the documentation text: the indent of its two headings, and the line
 * counts, indent, width and trailing blanks of its prose blocks.
 */
#include "drill/documentation_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(DocumentationText, HeadingsAreIndentedBy30And33) {
    const drill::DocumentationText& doc = drill::documentationText();
    struct Case {
        const std::string& line;
        std::size_t indent;
    } cases[] = {{doc.heading, 30}, {doc.subheading, 33}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.line.find_first_not_of(' '), c.indent) << c.line;
        EXPECT_NE(c.line.back(), ' ') << c.line;
        EXPECT_LE(c.line.size(), 80u) << c.line;
    }
}

TEST(DocumentationText, ProseLinesKeepTheirIndentAndWidth) {
    const drill::DocumentationText& doc = drill::documentationText();
    // Expected lines of each block, by index; a block that grows or shrinks needs its number
    // changed here.
    const std::size_t lineCounts[] = {4, 11, 5, 7};
    for (std::size_t b = 0; b < doc.blocks.size(); ++b) {
        const std::vector<std::string>& block = doc.blocks[b];
        ASSERT_EQ(block.size(), lineCounts[b]) << "block " << b + 1;
        for (std::size_t i = 0; i < block.size(); ++i) {
            const std::string& line = block[i];
            SCOPED_TRACE("block " + std::to_string(b + 1) + " line " + std::to_string(i + 1) +
                         ": \"" + line + "\"");
            // Nine blanks, so the text begins in the tenth column.
            EXPECT_EQ(line.find_first_not_of(' '), 9u);
            for (unsigned char c : line) EXPECT_TRUE(c >= 32 && c < 127) << int(c);
            const bool last = i + 1 == block.size();
            // The ninth line of the second block: prose ends at index 52, blanks fill 53 and 54,
            // and the 15 characters from 55 on make up the 70.
            if (b == 1 && i == 8) {
                // Built from its pieces: prose ending in two blanks, then the quoted name.
                ASSERT_EQ(line.size(), 70u);
                EXPECT_EQ(line.substr(53, 2), "  ");
                EXPECT_NE(line[52], ' ');
                EXPECT_EQ(line.substr(55), "\"TALO.DTA\"  for");
            } else if (last) {
                EXPECT_LE(line.size(), 71u);
                EXPECT_NE(line.back(), ' ');
            } else {
                // Every other line but the last is 71 characters with exactly one blank at its
                // end, at index 70.
                ASSERT_EQ(line.size(), 71u);
                EXPECT_EQ(line[70], ' ');
                EXPECT_NE(line[69], ' ');
            }
        }
    }
}
