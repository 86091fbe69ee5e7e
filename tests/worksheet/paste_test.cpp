// Pasting into cells that typing does not reach, and the refusal text.
#include "worksheet/paste.h"

#include <gtest/gtest.h>

#include <string>

#include "worksheet/model_fixture.h"

namespace qu {
namespace {

using testing_model::ModelTest;

class PasteTest : public ModelTest {
 protected:
  static void At(int field) {
    const FieldDef& f = Field(field);
    currentBlock = f.block;
    currentField = field;
    Con().SetCursor(Block(f.block).topRow + 1, f.startCol);
  }
};

TEST_F(PasteTest, CellsThatTakeNoTypingTakeNoPasteAndSaySo) {
  // The SIMPLE/COMPOUND toggle and an output-only balance.
  for (int field : {16, 47}) {
    SCOPED_TRACE(field);
    ASSERT_TRUE(EnsureLines(Field(field).block, 1));
    At(field);
    const std::string before = CellOnScreen(field, 1);
    const uint8_t status = CellStatusOf(1, field);
    // Both fields share one recorder; without this the second pass would also count the first
    // one's message.
    rec.shown.clear();
    PasteIntoCell(" 12 \r");
    ASSERT_EQ(rec.shown.size(), 1u);
    EXPECT_EQ(rec.shown[0], "Not pasted: \"12\" - this cell takes no typing.");
    EXPECT_EQ(CellOnScreen(field, 1), before);
    EXPECT_EQ(CellStatusOf(1, field), status);
    EXPECT_FALSE(TypeIntoCell('1'));
  }
}

// The fixture fills the screen with dots, so even a paste that wrote only blanks would show as a
// change.
TEST_F(PasteTest, BlanksAndLineEndsAloneAreNoPaste) {
  At(50);
  PasteIntoCell(" \r\t\r ");
  EXPECT_TRUE(rec.shown.empty());
  EXPECT_EQ(CellOnScreen(50, 1), std::string(size_t(Field(50).width()), '.'));
}

// A line end inside the text is quoted as a space, and a long text is cut with dots inside the
// quotes to keep the message within 79 characters.
TEST_F(PasteTest, RefusalQuotesAShortenedPrintableRest) {
  EXPECT_EQ(PasteRefusal("ab\rc", "why"), "Not pasted: \"ab c\" - why.");
  const std::string m =
      PasteRefusal(std::string(500, 'x'), "this cell takes 1, 2, 3, 4, 6, 12, 24, 26 or 52");
  EXPECT_LE(m.size(), 79u) << m;
  EXPECT_NE(m.find("xxx...\""), std::string::npos) << m;
}

}  // namespace
}  // namespace qu
