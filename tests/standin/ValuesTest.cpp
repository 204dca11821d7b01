/*
 * Pins down how SDK values convert, how text crosses between UTF-8 and wide strings, how a
 * transform maps a point, and how a vector array lies in memory. The tests share no state and can
 * run in any order. The two table tests loop over rows of inputs with their expected results, so a
 * new case is one more row.
 */
#include <gtest/gtest.h>
#include <xsi/sdk.h>

#include <cmath>

using namespace XSI;

TEST(CValueConversions, NumbersTextAndBooleansConvert) {
  struct Case {
    CValue value;
    double asDouble;
    int asInt;
    bool asBool;
    const char* text;
  };
  const Case cases[] = {
      {CValue(2.5), 2.5, 3, true, "2.5"},  // double to int rounds to nearest, halves away
      {CValue(-2.5), -2.5, -3, true, "-2.5"},
      {CValue(2.4999), 2.4999, 2, true, "2.4999"},
      {CValue(0.1), 0.1, 0, true, "0.1"},  // shortest round trip, not 0.10000000000000001
      {CValue(1e300), 1e300, 2147483647, true, "1e+300"},
      {CValue(7), 7.0, 7, true, "7"},
      {CValue(true), 1.0, 1, true, "true"},
      {CValue(false), 0.0, 0, false, "false"},
      {CValue(L" 12.5 "), 12.5, 13, true, " 12.5 "},
      {CValue(L"false"), 0.0, 0, false, "false"},
      {CValue(L"abc"), 0.0, 0, false, "abc"},
      {CValue(), 0.0, 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Compared exactly, with no tolerance: the text " 12.5 " must parse to the very double 12.5
    // despite its spaces.
    EXPECT_EQ(static_cast<double>(c.value), c.asDouble);
    EXPECT_EQ(static_cast<int>(c.value), c.asInt);
    // Truth follows the value before rounding: 0.1 is true although its int is 0.
    EXPECT_EQ(static_cast<bool>(c.value), c.asBool);
    EXPECT_EQ(ToUtf8(c.value.GetAsText()), c.text);
  }
}

TEST(CValueConversions, NestedArraysPointersAndRefs) {
  int target = 0;
  CValueArray inner(2);
  inner[0] = L"label";
  inner[1] = 4;
  CValueArray outer;
  outer.Add(CValue(inner));
  outer.Add(CValue(static_cast<void*>(&target)));
  const CValue value(outer);
  // Fatal on failure, as is the count check below, because the indexing after them relies on both.
  ASSERT_EQ(value.GetType(), CValue::siArray);
  const CValueArray back = value;
  ASSERT_EQ(back.GetCount(), 2);
  EXPECT_EQ(static_cast<int>(static_cast<CValueArray>(back[0])[1]), 4);
  EXPECT_EQ(static_cast<void*>(back[1]), &target);
  EXPECT_EQ(static_cast<void*>(CValue(3.0)), nullptr);  // only a pointer converts to one
  EXPECT_FALSE(static_cast<CRef>(CValue(3.0)).IsValid());
}

TEST(CStringText, Utf8RoundTripsAndBadBytesBecomeReplacement) {
  const std::string text = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";  // é € and a non-BMP emoji
  const CString wide(text.c_str());
  EXPECT_EQ(ToUtf8(wide), text);
  // The text has 8 code points. With a 16-bit wchar_t the emoji takes a surrogate pair, which
  // makes 9 units.
  EXPECT_EQ(wide.Length(), sizeof(wchar_t) == 2 ? 9u : 8u);
  // The literal is split because "\xFFb" would read the b as a further hex digit.
  EXPECT_EQ(ToUtf8(CString("a\xFF"
                           "b")),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(ToUtf8(CString("\xC0\xAF")), "\xEF\xBF\xBD");  // overlong '/' is refused
  EXPECT_STREQ(CString().GetWideString(), L"");
}

TEST(MapObjectPositionToWorldSpace, ScalesThenRotatesThenTranslates) {
  struct Case {
    MATH::CVector3 t, r, s, in, out;
  };
  const Case cases[] = {
      {{10, 20, 30}, {0, 0, 0}, {1, 1, 1}, {1, 2, 3}, {11, 22, 33}},
      {{0, 0, 0}, {0, 0, 0}, {2, 3, 4}, {1, 1, 1}, {2, 3, 4}},
      {{0, 0, 0}, {90, 0, 0}, {1, 1, 1}, {0, 1, 0}, {0, 0, 1}},   // about X: y to z
      {{0, 0, 0}, {0, 90, 0}, {1, 1, 1}, {0, 0, 1}, {1, 0, 0}},   // about Y: z to x
      {{0, 0, 0}, {0, 0, 90}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0}},   // about Z: x to y
      {{0, 0, 0}, {90, 90, 0}, {1, 1, 1}, {0, 1, 0}, {1, 0, 0}},  // X first, then Y
      {{5, 0, 0}, {0, 0, 90}, {2, 1, 1}, {1, 0, 0}, {5, 2, 0}},   // scale before rotate
  };
  // The last row shows the order: (1, 0, 0) scales to (2, 0, 0), turns to (0, 2, 0) and moves to
  // (5, 2, 0). Rotating before scaling would give (5, 1, 0).
  for (const Case& c : cases) {
    MATH::CTransformation transform;
    transform.SetTranslation(c.t);
    transform.SetRotationFromXYZAngles(c.r);
    transform.SetScaling(c.s);
    const MATH::CVector3 got = MATH::MapObjectPositionToWorldSpace(transform, c.in);
    // A tolerance is needed because the cosine of 90 degrees does not come out as exactly zero in
    // doubles.
    EXPECT_NEAR(got.GetX(), c.out.GetX(), 1e-12);
    EXPECT_NEAR(got.GetY(), c.out.GetY(), 1e-12);
    EXPECT_NEAR(got.GetZ(), c.out.GetZ(), 1e-12);
  }
}

TEST(CVector3Array, IsOneContiguousBlockOfDoubles) {
  MATH::CVector3Array points(3);
  points[2].Set(7, 8, 9);
  // Point 2 starts at double 2 * 3 = 6, so raw[6] is its x and raw[8] its z. This holds only while
  // the vector has no padding or extra member.
  const double* raw = reinterpret_cast<const double*>(points.GetArray());
  EXPECT_EQ(sizeof(MATH::CVector3), 3 * sizeof(double));
  EXPECT_EQ(raw[6], 7);
  EXPECT_EQ(raw[8], 9);
}
